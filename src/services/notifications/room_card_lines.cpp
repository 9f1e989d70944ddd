#include "services/notifications/room_card_lines.h"

#include "services/notifications/chat_notification_payload_store.h"
#include "services/notifications/chat_notification_read_guard.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <stdexcept>

namespace tolvik {

namespace {

Json roomCardLinesRead(Preferences& prefs, const QString& roomId)
{
    const std::optional<QString> text = prefs.getString(RoomCardLines::kKeyPrefix + roomId);
    if (!text)
        return Json::array();
    std::optional<Json> lines = parseJson(*text);
    return lines && lines->is_array() ? *lines : Json::array();
}

} // namespace

Json RoomCardLines::mergeRoomBuffer(const Json& lines, const Json& line)
{
    Json out = lines.is_array() ? lines : Json::array();
    const std::optional<QString> id = JsonRead::text(line, "id");
    if (id) {
        for (const Json& present : out) {
            if (JsonRead::text(present, "id") == id)
                return out;
        }
    }
    out.push_back(line);
    while (out.size() > std::size_t(kMaxLines))
        out.erase(out.begin());
    return out;
}

Json RoomCardLines::pruneReadFromBuffer(const Json& lines, std::optional<qint64> readThrough)
{
    Json out = Json::array();
    if (!lines.is_array())
        return out;
    for (const Json& line : lines) {
        const Json* seqValue = JsonRead::field(line, "seq");
        const std::optional<qint64> seq = seqValue ? ChatNotificationReadGuard::parseSeq(*seqValue) : std::nullopt;
        if (readThrough && seq && *seq <= *readThrough)
            continue;
        out.push_back(line);
    }
    return out;
}

Json RoomCardLines::appendRoomMessage(Preferences& prefs, const QString& roomId, const QString& lineId, bool notSent,
                                      const std::optional<QString>& recipientId, const QString& text)
{
    Json lines = roomCardLinesRead(prefs, roomId);
    if (!lines.empty())
        lines = pruneReadFromBuffer(lines, ChatNotificationReadGuard::readThroughSeqFor(prefs, roomId));
    Json line = Json::object();
    line["id"] = lineId.toStdString();
    line["senderId"] = "self";
    line["senderName"] = "You";
    line["text"] = text.toStdString();
    line["avatar"] = nullptr;
    if (recipientId)
        line["recipientId"] = recipientId->toStdString();
    if (notSent)
        line["notSent"] = true;
    line["ts"] = Clock::instance().now().millis();
    const Json merged = mergeRoomBuffer(lines, line);
    bool present = false;
    for (const Json& existing : lines)
        present = present || JsonRead::text(existing, "id") == lineId;
    if (!present)
        prefs.setString(kKeyPrefix + roomId, toJsonString(merged));
    return merged;
}

void RoomCardLines::dropLinesOf(Preferences& prefs, const QString& roomId, const std::optional<QString>& recipientId)
{
    const QString key = kKeyPrefix + roomId;
    const std::optional<QString> text = prefs.getString(key);
    if (!text)
        return;
    const std::optional<Json> lines = parseJson(*text);
    if (!lines || !lines->is_array())
        throw std::runtime_error("room card lines are not a list");
    Json kept = Json::array();
    for (const Json& line : *lines) {
        if (JsonRead::text(line, "recipientId") != recipientId)
            kept.push_back(line);
    }
    if (kept.empty())
        prefs.remove(key);
    else
        prefs.setString(key, toJsonString(kept));
}

void RoomCardLines::clearAll(Preferences& prefs)
{
    removePreferencesWithPrefix(prefs, kKeyPrefix);
}

} // namespace tolvik
