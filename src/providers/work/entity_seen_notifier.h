#pragma once

#include "models/work/entity_seen.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class Preferences;

// The navigator's memory of what was opened when, for the signed-in user. It
// starts fresh and reads the stored state on the next turn of the event loop;
// marks made before that read are joined with the stored ones (and written
// only then), so the early write cannot wipe the stored marks. When the user
// id changes it starts over with that user's store.
class EntitySeenNotifier final : public StateNotifier<EntitySeen>
{
public:
    EntitySeenNotifier(StateNotifier<std::optional<QString>>& userIds, Preferences& prefs);

    // Marks the entity as opened now; a change is published and written.
    void markSeen(SeenEntityKind kind, const QString& id);

    const EntitySeenStore& store() const { return _store; }
    bool hasRead() const { return _read; }

private:
    void startFor(std::optional<QString> userId);
    void finishRead(int generation);

    Preferences* _prefs;
    EntitySeenStore _store;
    int _generation = 0;
    bool _read = false;
    bool _markedBeforeRead = false;
};

// The signed-in user's id as the seen store needs it (none when signed out).
extern const Computed<std::optional<QString>> entitySeenUserIdProvider;

// Lives while the window does; rebuilt with a new store when the user id changes.
extern const Provider<EntitySeenNotifier> entitySeenProvider;

} // namespace tolvik
