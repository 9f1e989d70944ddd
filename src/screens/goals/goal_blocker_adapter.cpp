#include "screens/goals/goal_blocker_adapter.h"

#include "providers/blockers/blocker_writes.h"
#include "providers/state/state_container.h"

#include <QPointer>

namespace tolvik::goal_blockers {

MakeTask makeTaskFor(StateContainer& state, QWidget*)
{
    QPointer<StateContainer> guard(&state);
    return [guard](Blocker blocker) -> QCoro::Task<std::optional<QString>> {
        if (!guard)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> made = blockerWritesOf(*guard).makeTask(std::move(blocker));
        co_return co_await std::move(made);
    };
}

} // namespace tolvik::goal_blockers
