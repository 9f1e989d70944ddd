#pragma once

#include "utils/time/instant.h"

#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// The kinds the navigator tracks as opened.
enum class SeenEntityKind { task, document };

// "<kind>:<id>", as in "task:42".
QString seenEntityKey(SeenEntityKind kind, const QString& id);
// "brisko:entity-seen:<user id>", or ":anon" without a user.
QString entitySeenStorageKey(const std::optional<QString>& userId);

// When each task and document was last opened on this device, and the
// baseline before which nothing counts as changed.
struct EntitySeen
{
    static constexpr int kMaxMarks = 500;

    Instant installedAt;
    QMap<QString, Instant> seenAt;

    // The current time as baseline, nothing opened.
    static EntitySeen fresh();

    // Whether an update at `updatedAt` came after the entity was last opened
    // (or after the baseline when it never was); never without an update time.
    bool isUnseen(SeenEntityKind kind, const QString& id, std::optional<Instant> updatedAt) const;
    // Marked as opened at `at`; unchanged when its mark is not before `at`.
    EntitySeen marked(SeenEntityKind kind, const QString& id, Instant at) const;
    // The marks of `other` joined in (the later time wins per key), pruned.
    EntitySeen mergedWith(const QMap<QString, Instant>& other) const;

    // Keeps the 500 most recent marks.
    static QMap<QString, Instant> pruned(QMap<QString, Instant> marks);

    bool operator==(const EntitySeen&) const = default;
};

// The stored JSON text: {"installedAt": local time, "seenAt": {key: local time}}.
QString encodeEntitySeen(const EntitySeen& seen);
// Never fails: what cannot be read gives a fresh state or loses its entry.
EntitySeen decodeEntitySeen(const std::optional<QString>& text);

// Reads and writes one user's state in the preferences store.
class EntitySeenStore
{
public:
    EntitySeenStore(std::optional<QString> userId, Preferences& prefs);

    const std::optional<QString>& userId() const { return _userId; }
    // Never fails; a fresh state when nothing can be read.
    EntitySeen read() const;
    // Stores the state; failures are ignored.
    void write(const EntitySeen& seen) const;

private:
    std::optional<QString> _userId;
    Preferences* _prefs;
};

} // namespace tolvik
