#pragma once

#include "models/user/user_status.h"
#include "models/user/chosen_status.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// One person's presence as last reported.
struct UserPresence
{
    QString userId;
    QString key; // the id it was watched under; always the user id
    UserStatus status = UserStatus::offline;
    std::optional<ChosenStatus> chosenStatus; // kept while offline
    bool inCall = false;                      // false whenever offline
    bool away = false;                        // false whenever offline
    // Online: when the report was applied. Offline: the last known last-seen
    // time, or the epoch start when none is known.
    Instant lastSeen;

    bool operator==(const UserPresence&) const = default;
};

// Presences by user id, in the order the ids were first watched.
struct PresenceSnapshot
{
    std::vector<UserPresence> entries;

    const UserPresence* find(const QString& userId) const;
    bool contains(const QString& userId) const { return find(userId) != nullptr; }
    bool operator==(const PresenceSnapshot&) const = default;
};

// A presence from one report ({"online", "chosen_status", "in_call", "away"});
// `lastSeen` is the time to carry.
UserPresence presenceFromReport(const QString& userId, const Json& report, Instant lastSeen);

} // namespace tolvik
