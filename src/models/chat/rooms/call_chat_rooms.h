#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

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

} // namespace tolvik
