#include "providers/presence/account_switch.h"

#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"

#include <QPointer>

#include <memory>

namespace tolvik {

void followSignedInUser(StateContainer& container, QObject* context,
                        std::function<void(const std::optional<QString>& before, const std::optional<QString>& now)>
                            changed)
{
    auto& userId = container.read(ownUserIdProvider);
    QPointer<StateNotifierBase> guard(&userId);
    auto previous = std::make_shared<std::optional<QString>>(userId.state());
    QObject::connect(&userId, &StateNotifierBase::changed, context,
                     [guard, &userId, previous, changed = std::move(changed)] {
        if (!guard || guard->isDisposed())
            return;
        const std::optional<QString> now = userId.state();
        const std::optional<QString> before = *previous;
        *previous = now;
        if (before != now)
            changed(before, now);
    });
}

} // namespace tolvik
