#include "screens/goals/goal_person_names.h"

#include "models/goals/goal_status_look.h"
#include "models/tasks/records/task_team.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/cached_user.h"
#include "providers/users/person_identity_watch.h"
#include "providers/users/user_cache_notifier.h"

#include <QTimer>

namespace tolvik {

GoalPersonNames::GoalPersonNames(StateContainer& state, QObject* parent) : QObject(parent), _state(&state)
{
    const auto later = [this](const auto&) {
        if (_queued)
            return;
        _queued = true;
        QTimer::singleShot(0, this, [this] {
            _queued = false;
            Q_EMIT changed();
        });
    };
    listen(state.read(authProvider), this, later);
    listen(state.read(userCacheProvider), this, later);
}

GoalNameLookup GoalPersonNames::resolverFor(const Goal& goal)
{
    const QStringList ids = goalPersonIds(goal);
    if (ids.isEmpty() || !_state)
        return [](const QString&) -> std::optional<QString> { return std::nullopt; };
    for (const QString& id : ids) {
        if (_followed.contains(id))
            continue;
        _followed.insert(id);
        listen(_state->read(personIdentityWatchProvider(id)), this, [](const auto&) {});
    }
    QPointer<StateContainer> state = _state;
    const Task task = goal.task;
    return [state, task, ids](const QString& id) -> std::optional<QString> {
        if (!state || !ids.contains(id))
            return std::nullopt;
        const std::optional<User>& signedIn = state->read(authProvider).state().user;
        return taskPersonName(id, task, watchCachedUser(*state, id), signedIn);
    };
}

} // namespace tolvik
