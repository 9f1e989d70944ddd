#include "services/gateway/inbox_events.h"

#include "utils/time/iso_time.h"

#include <cmath>

namespace tolvik {

namespace {

std::optional<QString> inboxEventText(const Json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString inboxEventRoomId(const InboxEvent& event)
{
    if (!event.roomId.isEmpty())
        return event.roomId;
    return inboxEventText(event.data, "room_id").value_or(QString());
}

QStringList inboxEventMessageIds(const Json& data)
{
    QStringList ids;
    const auto list = data.find("message_ids");
    if (list == data.end() || !list->is_array())
        return ids;
    for (const Json& item : *list) {
        if (item.is_string())
            ids.append(QString::fromStdString(item.get<std::string>()));
    }
    return ids;
}

// Absent or null counts as 0; none for a value that is not a number; a count
// past the int range or below 0 is clamped.
std::optional<int> inboxEventCount(const Json& data, const char* key)
{
    if (!JsonRead::has(data, key))
        return 0;
    const std::optional<qint64> count = JsonRead::count(data, key);
    return count ? std::optional<int>(int(*count)) : std::nullopt;
}

bool inboxEventRoomRead(const Json& data)
{
    const auto it = data.find("room_read");
    return !(it != data.end() && it->is_boolean() && !it->get<bool>());
}

} // namespace

std::optional<CountsEvent> CountsEvent::fromInbox(const InboxEvent& event)
{
    const QString roomId = inboxEventRoomId(event);
    if (roomId.isEmpty())
        return std::nullopt;
    const std::optional<QString> readAtText = inboxEventText(event.data, "read_at");
    const std::optional<Instant> readAt = readAtText ? parseIsoLenient(*readAtText) : std::nullopt;
    if (!readAt)
        return std::nullopt;
    const std::optional<int> unread = inboxEventCount(event.data, "unread");
    const std::optional<int> mention = inboxEventCount(event.data, "mention");
    if (!unread || !mention)
        return std::nullopt;
    return CountsEvent{roomId, *unread, *mention, *readAt};
}

std::optional<ReceiptEvent> ReceiptEvent::fromInbox(const InboxEvent& event, const QString& viewerId)
{
    const std::optional<QString> userId = inboxEventText(event.data, "user_id");
    if (!userId || userId->isEmpty() || *userId == viewerId)
        return std::nullopt;
    const QString roomId = inboxEventRoomId(event);
    const QStringList ids = inboxEventMessageIds(event.data);
    if (roomId.isEmpty() || ids.isEmpty())
        return std::nullopt;
    return ReceiptEvent{roomId, *userId, ids, inboxEventText(event.data, "kind") == QStringLiteral("read"),
                        inboxEventRoomRead(event.data)};
}

std::optional<ReceiptEvent> ReceiptEvent::ownReadFromInbox(const InboxEvent& event, const QString& viewerId)
{
    if (inboxEventText(event.data, "kind") != QStringLiteral("read") || viewerId.isEmpty()
        || inboxEventText(event.data, "user_id") != viewerId)
        return std::nullopt;
    const QString roomId = inboxEventRoomId(event);
    const QStringList ids = inboxEventMessageIds(event.data);
    if (roomId.isEmpty() || ids.isEmpty())
        return std::nullopt;
    return ReceiptEvent{roomId, viewerId, ids, true, inboxEventRoomRead(event.data)};
}

bool ReceiptEvent::coversLatestMessage(const std::optional<QString>& latestMessageId, int unreadCount) const
{
    if (unreadCount == 0)
        return true;
    if (!latestMessageId)
        return false;
    return messageIds.contains(*latestMessageId);
}

bool RoomReadWatermarks::accept(const QString& roomId, Instant readAt)
{
    const auto it = _latest.constFind(roomId);
    if (it != _latest.constEnd() && !(readAt > *it))
        return false;
    _latest.insert(roomId, readAt);
    return true;
}

} // namespace tolvik
