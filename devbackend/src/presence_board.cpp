#include "presence_board.h"

#include "event_hub.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik::devbackend {

namespace {

bool presenceBoardFlag(const Json& frame, const char* key)
{
    const auto it = frame.find(key);
    return it != frame.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

void PresenceBoard::deviceFrame(const QString& userId, const void* device, const Json& frame)
{
    _devices[userId][device] = frame.is_object() ? frame : Json::object();
    publishIfChanged(userId);
}

void PresenceBoard::deviceGone(const QString& userId, const void* device)
{
    auto it = _devices.find(userId);
    if (it == _devices.end() || it->erase(device) == 0)
        return;
    if (it->empty()) {
        _devices.erase(it);
        _lastSeen.insert(userId, formatWireTime(Clock::instance().now()));
    }
    publishIfChanged(userId);
}

bool PresenceBoard::setChosen(const QString& userId, const Json& status)
{
    _chosen.insert(userId, status);
    return publishIfChanged(userId);
}

Json PresenceBoard::report(const QString& userId) const
{
    const auto devices = _devices.value(userId);
    const bool online = !devices.empty();
    bool inCall = false;
    bool allIdle = online;
    for (const auto& [device, frame] : devices) {
        inCall = inCall || presenceBoardFlag(frame, "in_call");
        allIdle = allIdle && presenceBoardFlag(frame, "idle");
    }
    Json out{{"online", online}, {"chosen_status", chosen(userId)}, {"in_call", online && inCall},
             {"away", online && allIdle}};
    const QString seen = _lastSeen.value(userId);
    if (!seen.isEmpty())
        out["last_seen_at"] = toStd(seen);
    return out;
}

void PresenceBoard::publishViewers()
{
    QHash<QString, QStringList> now;
    for (auto user = _devices.cbegin(); user != _devices.cend(); ++user) {
        for (const auto& [device, frame] : user.value()) {
            const QString document = jsonString(frame, "document_id");
            if (!document.isEmpty() && !now[document].contains(user.key()))
                now[document] << user.key();
        }
    }
    QStringList documents = now.keys();
    for (auto it = _viewers.cbegin(); it != _viewers.cend(); ++it) {
        if (!now.contains(it.key()))
            documents << it.key();
    }
    for (const QString& document : documents) {
        QStringList viewers = now.value(document);
        viewers.sort();
        if (_viewers.value(document) == viewers)
            continue;
        Json list = Json::array();
        for (const QString& viewer : viewers)
            list.push_back(Json{{"user_id", toStd(viewer)}, {"display_name", toStd(_nameOf ? _nameOf(viewer) : viewer)}});
        if (viewers.isEmpty())
            _viewers.remove(document);
        else
            _viewers.insert(document, viewers);
        _hub.publishTopic(QStringLiteral("doc:") + document + QStringLiteral(":viewers"), QStringLiteral("doc.viewers"),
                          QStringLiteral("documents"), Json{{"document_id", toStd(document)}, {"viewers", list}});
    }
}

bool PresenceBoard::publishIfChanged(const QString& userId)
{
    publishViewers();
    const Json now = report(userId);
    if (_published.value(userId) == now)
        return false;
    _published.insert(userId, now);
    _hub.publishTopic(QStringLiteral("presence:") + userId, QStringLiteral("presence.changed"),
                      QStringLiteral("presence"), now);
    return true;
}

} // namespace tolvik::devbackend
