#include "models/user/user_presence.h"

#include <nlohmann/json.hpp>

namespace tolvik {

const UserPresence* PresenceSnapshot::find(const QString& userId) const
{
    for (const UserPresence& entry : entries) {
        if (entry.userId == userId)
            return &entry;
    }
    return nullptr;
}

UserPresence presenceFromReport(const QString& userId, const Json& report, Instant lastSeen)
{
    const auto isTrue = [&report](const char* key) {
        const auto it = report.find(key);
        return it != report.end() && it->is_boolean() && it->get<bool>();
    };
    UserPresence presence;
    presence.userId = userId;
    presence.key = userId;
    const bool online = isTrue("online");
    const auto chosen = report.find("chosen_status");
    if (chosen != report.end() && chosen->is_string())
        presence.chosenStatus = chosenStatusFromWire(QString::fromStdString(chosen->get<std::string>()));
    presence.inCall = online && isTrue("in_call");
    presence.away = online && isTrue("away");
    if (!online)
        presence.status = UserStatus::offline;
    else if (presence.chosenStatus)
        presence.status = effectiveStatusOf(presence.chosenStatus);
    else if (presence.inCall)
        presence.status = UserStatus::inCall;
    else if (presence.away)
        presence.status = UserStatus::away;
    else
        presence.status = UserStatus::online;
    presence.lastSeen = lastSeen;
    return presence;
}

} // namespace tolvik
