#include "models/chat/rooms/unread_counter.h"

#include "core/chat/mention_tokens.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_placements.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {
namespace {

bool unreadCounts(const ChatMessage& message, const std::optional<QString>& viewerId)
{
    return (!viewerId || message.senderId != *viewerId) && message.countsUnread();
}

qsizetype unreadIndexOf(const QList<ChatMessage>& messages, const QString& id)
{
    const auto it = std::find_if(messages.cbegin(), messages.cend(), [&](const ChatMessage& m) { return m.id == id; });
    return it == messages.cend() ? -1 : it - messages.cbegin();
}

} // namespace

std::optional<QString> unreadDividerAnchor(const QList<ChatMessage>& messages, const std::optional<QString>& viewerId,
                                           qint64 unreadCount)
{
    std::optional<QString> anchor;
    qint64 remaining = unreadCount;
    for (auto it = messages.crbegin(); it != messages.crend() && remaining > 0; ++it) {
        if (!unreadCounts(*it, viewerId))
            continue;
        anchor = it->id;
        --remaining;
    }
    return anchor;
}

qint64 unreadBelowDivider(const QList<ChatMessage>& messages, const std::optional<QString>& dividerId,
                          const std::optional<QString>& viewerId, qint64 unreadCount)
{
    if (!dividerId || unreadCount <= 0)
        return unreadCount;
    const qsizetype start = unreadIndexOf(messages, *dividerId);
    if (start < 0)
        return unreadCount;
    const qint64 below = std::count_if(messages.cbegin() + start, messages.cend(),
                                       [&](const ChatMessage& m) { return unreadCounts(m, viewerId); });
    return std::max(below, unreadCount);
}

qint64 unreadBelowView(const QList<ChatMessage>& messages, const QString& dividerId,
                       const std::optional<QString>& viewerId,
                       const std::function<bool(const ChatMessage&)>& belowView)
{
    const qsizetype start = std::max<qsizetype>(0, unreadIndexOf(messages, dividerId));
    return std::count_if(messages.cbegin() + start, messages.cend(),
                         [&](const ChatMessage& m) { return unreadCounts(m, viewerId) && belowView(m); });
}

qint64 unreadAfterReadSeq(const QList<ChatMessage>& messages, const std::optional<QString>& viewerId,
                          std::optional<qint64> readSeq, const QString& roomId)
{
    if (!readSeq || *readSeq <= 0)
        return 0;
    return std::count_if(messages.cbegin(), messages.cend(), [&](const ChatMessage& m) {
        const std::optional<qint64> seq = roomSeqOf(m, roomId);
        return seq && *seq > *readSeq && unreadCounts(m, viewerId);
    });
}

std::optional<QStringList> unreadMentionIds(const QList<ChatMessage>& messages, const std::optional<QString>& dividerId,
                                            const std::optional<QString>& viewerId,
                                            const std::optional<QString>& displayName, qint64 unreadCount)
{
    if (!viewerId || messages.isEmpty())
        return std::nullopt;
    if (unreadCount < 1)
        return QStringList();
    if (!dividerId)
        return std::nullopt;
    const qsizetype start = unreadIndexOf(messages, *dividerId);
    if (start < 0)
        return std::nullopt;
    QStringList ids;
    for (auto it = messages.cbegin() + start; it != messages.cend(); ++it) {
        if (it->senderId != *viewerId && !it->isDeleted && messageMentionsUser(*it, *viewerId, displayName))
            ids << it->id;
    }
    return ids;
}

bool messageMentionsUser(const ChatMessage& message, const QString& userId, const std::optional<QString>& displayName)
{
    return ViewerMentions(userId, displayName).mentionedIn(message);
}

ViewerMentions::ViewerMentions(QString userId, std::optional<QString> displayName)
    : _userId(std::move(userId))
    , _displayName(std::move(displayName))
    , _token(QStringLiteral("@[user:") + escapeMentionField(_userId) + QLatin1Char(':'))
{
    if (_displayName && !_displayName->isEmpty()) {
        _byName.emplace(QStringLiteral("@") + QRegularExpression::escape(*_displayName) + QStringLiteral("\\b"),
                        QRegularExpression::CaseInsensitiveOption);
    }
}

bool ViewerMentions::mentionedIn(const ChatMessage& message) const
{
    const bool byRecord = std::any_of(message.mentions.cbegin(), message.mentions.cend(),
                                      [&](const MessageMention& mention) { return mention.userId() == _userId; });
    if (byRecord)
        return true;
    // Every way text names the viewer starts with "@".
    if (!message.content.contains(QLatin1Char('@')))
        return false;
    if (_byName && _byName->match(message.content).hasMatch())
        return true;
    return message.content.contains(_token) || mentionsEveryone(message.content);
}

bool isMessageCacheStale(const QList<ChatMessage>& messages, std::optional<Instant> lastMessageAt)
{
    if (!lastMessageAt)
        return false;
    if (messages.isEmpty())
        return true;
    Instant newest = positionTimeOf(messages.first());
    for (const ChatMessage& message : messages)
        newest = std::max(newest, positionTimeOf(message));
    return *lastMessageAt > newest;
}

} // namespace tolvik
