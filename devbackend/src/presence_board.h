#pragma once

#include "json_util.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QString>

#include <map>

namespace tolvik::devbackend {

class EventHub;

// Each user's presence as others see it, derived from the presence frames of
// the user's connected devices and the chosen status; every change of the
// derived report goes out as "presence.changed" on "presence:<id>".
class PresenceBoard
{
public:
    explicit PresenceBoard(EventHub& hub) : _hub(hub) {}

    void deviceFrame(const QString& userId, const void* device, const Json& frame);
    void deviceGone(const QString& userId, const void* device);
    void setChosen(const QString& userId, const Json& status);
    Json chosen(const QString& userId) const { return _chosen.value(userId, Json()); }

    // {"online", "chosen_status", "in_call", "away", "last_seen_at"?}
    Json report(const QString& userId) const;
    // When the user's last device went away (wire form); empty when never.
    QString lastSeen(const QString& userId) const { return _lastSeen.value(userId); }

private:
    void publishIfChanged(const QString& userId);

    EventHub& _hub;
    QHash<QString, std::map<const void*, Json>> _devices; // user -> device -> last frame
    QHash<QString, Json> _chosen;                         // user -> wire status or null
    QHash<QString, QString> _lastSeen;
    QHash<QString, Json> _published;
};

} // namespace tolvik::devbackend
