#include "services/notifications/chat_notification_read_guard.h"

#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

struct ReadGuardPanels
{
    QStringList ids;
    std::optional<Instant> allAt;
};

ReadGuardPanels readGuardDecodePanels(const std::optional<QString>& text)
{
    ReadGuardPanels panels;
    if (!text || text->isEmpty())
        return panels;
    const std::optional<Json> json = parseJson(*text);
    if (!json || !json->is_object())
        return panels;
    const auto ids = json->find("ids");
    if (ids != json->end() && ids->is_array()) {
        for (const Json& id : *ids)
            panels.ids << (id.is_string() ? QString::fromStdString(id.get<std::string>()) : displayText(id));
    }
    const auto at = json->find("all_at");
    if (at != json->end() && at->is_string())
        panels.allAt = parseIsoLenient(QString::fromStdString(at->get<std::string>()));
    return panels;
}

qint64 readGuardIndexOf(const ChatNotificationReadGuard::ReadThroughMap& map, const QString& roomId)
{
    for (qsizetype i = 0; i < map.size(); ++i) {
        if (map[i].first == roomId)
            return i;
    }
    return -1;
}

} // namespace

std::optional<qint64> ChatNotificationReadGuard::parseSeq(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        if (!text.isEmpty() && ok)
            return parsed;
    }
    return std::nullopt;
}

ChatNotificationReadGuard::ReadThroughMap ChatNotificationReadGuard::merge(const ReadThroughMap& map,
                                                                           const QString& roomId, qint64 seq)
{
    ReadThroughMap out = map;
    const qint64 at = readGuardIndexOf(out, roomId);
    qint64 value = seq;
    if (at >= 0) {
        value = std::max(value, out[at].second);
        out.removeAt(at);
    }
    out.append({roomId, value});
    while (out.size() > kMaxEntries)
        out.removeFirst();
    return out;
}

ChatNotificationReadGuard::ReadThroughMap ChatNotificationReadGuard::decode(const std::optional<QString>& text)
{
    ReadThroughMap map;
    if (!text || text->isEmpty())
        return map;
    const std::optional<Json> json = parseJson(*text);
    if (!json || !json->is_array())
        return map;
    for (const Json& pair : *json) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string())
            continue;
        const std::optional<qint64> seq = parseSeq(pair[1]);
        if (!seq)
            continue;
        const QString room = QString::fromStdString(pair[0].get<std::string>());
        // A repeated room keeps its first place and takes the later value.
        const qint64 at = readGuardIndexOf(map, room);
        if (at >= 0)
            map[at].second = *seq;
        else
            map.append({room, *seq});
    }
    return map;
}

QString ChatNotificationReadGuard::encode(const ReadThroughMap& map)
{
    Json out = Json::array();
    for (const auto& [room, seq] : map)
        out.push_back(Json::array({room.toStdString(), seq}));
    return toJsonString(out);
}

void ChatNotificationReadGuard::recordReadThrough(Preferences& prefs, const QString& roomId, qint64 seq)
{
    if (roomId.isEmpty())
        return;
    prefs.setString(kReadThroughKey, encode(merge(decode(prefs.getString(kReadThroughKey)), roomId, seq)));
}

std::optional<qint64> ChatNotificationReadGuard::readThroughSeqFor(Preferences& prefs, const QString& roomId)
{
    const ReadThroughMap map = decode(prefs.getString(kReadThroughKey));
    const qint64 at = readGuardIndexOf(map, roomId);
    return at >= 0 ? std::optional<qint64>(map[at].second) : std::nullopt;
}

bool ChatNotificationReadGuard::isPushAlreadyRead(Preferences& prefs, const std::optional<QString>& roomId,
                                                  const Json& seq)
{
    const std::optional<qint64> wanted = parseSeq(seq);
    if (!roomId || roomId->isEmpty() || !wanted)
        return false;
    const std::optional<qint64> readThrough = readThroughSeqFor(prefs, *roomId);
    return readThrough && *readThrough >= *wanted;
}

void ChatNotificationReadGuard::recordPanelRead(Preferences& prefs, const QStringList& panelIds, bool all)
{
    const ReadGuardPanels stored = readGuardDecodePanels(prefs.getString(kPanelReadKey));
    QStringList ids;
    for (const QString& id : stored.ids) {
        if (!panelIds.contains(id))
            ids << id;
    }
    for (const QString& id : panelIds) {
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    if (ids.size() > kMaxEntries)
        ids = ids.mid(ids.size() - kMaxEntries);
    const std::optional<Instant> allAt = all ? std::optional<Instant>(Clock::instance().now()) : stored.allAt;
    Json out = Json::object();
    Json list = Json::array();
    for (const QString& id : ids)
        list.push_back(id.toStdString());
    out["ids"] = list;
    out["all_at"] = allAt ? Json(formatWireTime(*allAt).toStdString()) : Json(nullptr);
    prefs.setString(kPanelReadKey, toJsonString(out));
}

bool ChatNotificationReadGuard::isPanelAlreadyRead(Preferences& prefs, const std::optional<QString>& createdAt,
                                                   const std::optional<QString>& panelId)
{
    if (!panelId || panelId->isEmpty())
        return false;
    const ReadGuardPanels panels = readGuardDecodePanels(prefs.getString(kPanelReadKey));
    if (panels.ids.contains(*panelId))
        return true;
    if (!panels.allAt || !createdAt)
        return false;
    const std::optional<Instant> created = parseIsoLenient(*createdAt);
    return created && *created <= *panels.allAt;
}

void ChatNotificationReadGuard::clearAll(Preferences& prefs)
{
    prefs.remove(kReadThroughKey);
    prefs.remove(kPanelReadKey);
}

} // namespace tolvik
