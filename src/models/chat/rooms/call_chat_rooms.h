#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>
#include <tuple>

namespace tolvik {

struct ChatRoom;

// The newest agent reply in a call's chat, read from room previews.
struct CallChatReply
{
    std::optional<Instant> at;
    QString id;
    QString roomId;
    std::optional<QString> sender;
    std::optional<QString> senderId;
    QString text;

    bool operator==(const CallChatReply&) const = default;
};

// Which call chat: the call's room and, when the call has one, its thread.
struct CallChatKey
{
    QString roomId;
    std::optional<QString> threadId;

    bool operator==(const CallChatKey&) const = default;
    bool operator<(const CallChatKey& other) const
    {
        return std::tie(roomId, threadId) < std::tie(other.roomId, other.threadId);
    }
    bool operator>(const CallChatKey& other) const { return other < *this; }
    bool operator<=(const CallChatKey& other) const { return !(other < *this); }
    bool operator>=(const CallChatKey& other) const { return !(*this < other); }
};

// What the call page reads of its call's chat.
struct CallChat
{
    bool listed = false; // the call's room itself is listed
    std::optional<CallChatReply> reply;
    qint64 unread = 0;

    bool operator==(const CallChat&) const = default;
};

// Which reply of the call's chat is new to the call page: nothing written before the chat was first
// seen listed, or while another chat was followed, is ever announced.
class CallReplyMark
{
public:
    // The reply to announce, or none; moves the mark.
    std::optional<CallChatReply> take(const CallChatKey& key, const CallChat& value, Instant now);

    const std::optional<Instant>& knownUntil() const { return _knownUntil; }

private:
    std::optional<Instant> _knownUntil;
    std::optional<CallChatKey> _key;
};

// The rooms, in list order, that are the call's room or its thread.
QList<ChatRoom> callChatRooms(const QList<ChatRoom>& rooms, const QString& roomId,
                              const std::optional<QString>& threadId);

// A preview as plain words: mention tokens read as "@label", link brackets,
// HTML tags, "&nbsp;" and Markdown marks gone.
QString callChatPreviewText(const QString& text);

// Unread messages of a call's room and its thread among the listed rooms.
qint64 callChatUnread(const QList<ChatRoom>& rooms, const QString& roomId, const std::optional<QString>& threadId);

// The newest agent reply among the call's room and thread: an agent's last
// message with a non-empty preview, the latest `lastMessageAt` winning (the
// first such room when times are missing); none when no room counts.
std::optional<CallChatReply> latestCallChatReply(const QList<ChatRoom>& rooms, const QString& roomId,
                                                 const std::optional<QString>& threadId);

// A local stand-in room for a call whose chat room is not at hand: a private
// group with no members and zero counts, the assistant allowed, default
// notification settings, created now by `createdBy`, inheriting membership.
ChatRoom callPlaceholderRoom(const QString& id, const std::optional<QString>& name, const QString& createdBy);

} // namespace tolvik
