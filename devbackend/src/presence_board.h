#pragma once

#include "json_util.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QString>

#include <functional>
#include <map>

namespace tolvik::devbackend {

class EventHub;

// Each user's presence as others see it, derived from the presence frames of
// the user's connected devices and the chosen status; every change of the
// derived report goes out as "presence.changed" on "presence:<id>". A frame's "document_id" says
// which document the user views; every change of a document's viewers goes out as "doc.viewers"
// on "doc:<id>:viewers".
class PresenceBoard
{
public:
    using NameOf = std::function<QString(const QString& userId)>;
    explicit PresenceBoard(EventHub& hub, NameOf nameOf = {}) : _hub(hub), _nameOf(std::move(nameOf)) {}

    void deviceFrame(const QString& userId, const void* device, const Json& frame);
    void deviceGone(const QString& userId, const void* device);
    // Whether the person's presence changed (and was told).
    bool setChosen(const QString& userId, const Json& status);
    Json chosen(const QString& userId) const { return _chosen.value(userId, Json()); }

    // {"online", "chosen_status", "in_call", "away", "last_seen_at"?}
    Json report(const QString& userId) const;
    // When the user's last device went away (wire form); empty when never.
    QString lastSeen(const QString& userId) const { return _lastSeen.value(userId); }

private:
    bool publishIfChanged(const QString& userId);
    void publishViewers();

    EventHub& _hub;
    NameOf _nameOf;
    QHash<QString, QStringList> _viewers; // document -> viewers last published, in first-seen order
    QHash<QString, std::map<const void*, Json>> _devices; // user -> device -> last frame
    QHash<QString, Json> _chosen;                         // user -> wire status or null
    QHash<QString, QString> _lastSeen;
    QHash<QString, Json> _published;
};

} // namespace tolvik::devbackend
