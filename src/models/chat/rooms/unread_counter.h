#pragma once


#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "utils/time/instant.h"

namespace tolvik {

struct ChatMessage;

// The unread divider and counts of an open room. A message counts when it is
// not the viewer's own (no viewer: none is own) and the model's countsUnread holds.

// Unread counts by room id, kept by the chat state.
class UnreadCounter
{
public:
    qint64 count(const QString& roomId) const { return _counts.value(roomId, 0); }
    void setCount(const QString& roomId, qint64 count) { _counts.insert(roomId, count); }
    void clear() { _counts.clear(); }

private:
    QHash<QString, qint64> _counts;
};

// The n-th counting message from the end (the oldest counting one when fewer count); none when n < 1.
std::optional<QString> unreadDividerAnchor(const QList<ChatMessage>& messages, const std::optional<QString>& viewerId,
                                           qint64 unreadCount);
// The counting messages from the divider to the end, never fewer than n.
qint64 unreadBelowDivider(const QList<ChatMessage>& messages, const std::optional<QString>& dividerId,
                          const std::optional<QString>& viewerId, qint64 unreadCount);
// The counting messages from the divider to the end that `belowView` holds for (the divider
// missing from the list: from its start).
qint64 unreadBelowView(const QList<ChatMessage>& messages, const QString& dividerId,
                       const std::optional<QString>& viewerId,
                       const std::function<bool(const ChatMessage&)>& belowView);
// Counting messages whose sequence in the room is past the read sequence.
qint64 unreadAfterReadSeq(const QList<ChatMessage>& messages, const std::optional<QString>& viewerId,
                          std::optional<qint64> readSeq, const QString& roomId);
// Unread messages from the divider on that mention the viewer; none when that cannot be told.
std::optional<QStringList> unreadMentionIds(const QList<ChatMessage>& messages, const std::optional<QString>& dividerId,
                                            const std::optional<QString>& viewerId,
                                            const std::optional<QString>& displayName, qint64 unreadCount);
// A mention record, "@<display name>" as a word, a user token or an everyone mention.
bool messageMentionsUser(const ChatMessage& message, const QString& userId, const std::optional<QString>& displayName);

// messageMentionsUser for one viewer, its patterns built once: for a caller
// that tests many messages (a burst of arrivals, a room's unread rows).
class ViewerMentions
{
public:
    ViewerMentions(QString userId, std::optional<QString> displayName);
    bool mentionedIn(const ChatMessage& message) const;
    bool isFor(const QString& userId, const std::optional<QString>& displayName) const
    {
        return userId == _userId && displayName == _displayName;
    }

private:
    QString _userId;
    std::optional<QString> _displayName;
    QString _token; // "@[user:<id>:"
    std::optional<QRegularExpression> _byName;
};
// The held messages are older than the room's last message.
bool isMessageCacheStale(const QList<ChatMessage>& messages, std::optional<Instant> lastMessageAt);

} // namespace tolvik
