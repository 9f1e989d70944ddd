#include "providers/work/entity_seen_notifier.h"

#include "providers/auth/auth_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QMetaObject>

namespace tolvik {

EntitySeenNotifier::EntitySeenNotifier(StateNotifier<std::optional<QString>>& userIds, Preferences& prefs)
    : StateNotifier(EntitySeen::fresh()), _prefs(&prefs), _store(userIds.state(), prefs)
{
    startFor(userIds.state());
    listen(userIds, this, [this](const std::optional<QString>& userId) { startFor(userId); });
}

void EntitySeenNotifier::startFor(std::optional<QString> userId)
{
    const int generation = ++_generation;
    if (generation > 1)
        setState(EntitySeen::fresh());
    _store = EntitySeenStore(std::move(userId), *_prefs);
    _read = false;
    _markedBeforeRead = false;
    QMetaObject::invokeMethod(this, [this, generation] { finishRead(generation); }, Qt::QueuedConnection);
}

void EntitySeenNotifier::finishRead(int generation)
{
    if (generation != _generation || _read || isDisposed())
        return;
    _read = true;
    const EntitySeen stored = _store.read();
    if (!_markedBeforeRead) {
        setState(stored);
        return;
    }
    // The stored baseline stays; the early marks join the stored ones.
    const EntitySeen joined = stored.mergedWith(state().seenAt);
    setState(joined);
    _store.write(joined);
}

void EntitySeenNotifier::markSeen(SeenEntityKind kind, const QString& id)
{
    const EntitySeen next = state().marked(kind, id, Clock::instance().now());
    if (next == state())
        return;
    setState(next);
    if (_read)
        _store.write(next);
    else
        _markedBeforeRead = true;
}

const Computed<std::optional<QString>> entitySeenUserIdProvider{
    "entitySeenUserIdProvider", [](Watch& w) -> std::optional<QString> {
        const AppAuthState& auth = w.watch(authProvider);
        return auth.user ? std::optional<QString>(auth.user->id) : std::nullopt;
    }};

const Provider<EntitySeenNotifier> entitySeenProvider{"entitySeenProvider", [](StateContainer& c) {
    return std::make_unique<EntitySeenNotifier>(c.read(entitySeenUserIdProvider), Preferences::instance());
}};

} // namespace tolvik
