#pragma once

#include "models/chat/gateway/inbox_event.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Unread and mention counts of one room after a read ("chat.counts").
struct CountsEvent
{
    QString roomId;
    int unread = 0;
    int mention = 0;
    Instant readAt;

    static std::optional<CountsEvent> fromInbox(const InboxEvent& event);
};

// One user's delivery or read receipt for messages of one room ("chat.receipt").
struct ReceiptEvent
{
    QString roomId;
    QString userId;
    QStringList messageIds; // never empty
    bool isRead = false;
    bool roomRead = true;

    // Another user's receipt.
    static std::optional<ReceiptEvent> fromInbox(const InboxEvent& event, const QString& viewerId);
    // The viewer's own read, made on another device.
    static std::optional<ReceiptEvent> ownReadFromInbox(const InboxEvent& event, const QString& viewerId);

    bool coversLatestMessage(const std::optional<QString>& latestMessageId, int unreadCount) const;
};

// The latest read time accepted per room; older or equal ones are refused.
class RoomReadWatermarks
{
public:
    bool accept(const QString& roomId, Instant readAt);
    void clear() { _latest.clear(); }

private:
    QHash<QString, Instant> _latest;
};

} // namespace tolvik
