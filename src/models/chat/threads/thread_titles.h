#pragma once

#include "models/chat/messages/chat_message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// Titles of threads nobody named: taken from the message the thread grew
// from, cleaned of leading mentions and links, one line of at most 60
// characters (code points, so no emoji is split), or a word for the kind of
// message. Pure.

using MessagesByRoomId = QHash<QString, QList<ChatMessage>>;

// The room's own name unless it is empty or "Thread"; else the title of the
// first message when it is neither deleted nor a system message; else "Thread".
QString threadListTitle(const ChatRoom& thread, const std::optional<ChatMessage>& firstMessage = std::nullopt);
// The title a message gives a thread ("Photo", "Voice message", "Call", ... without text).
QString threadTitle(const ChatMessage& message);
// The text without the mention tokens it starts with; a text of nothing but
// mentions stays as it is.
QString withoutLeadingMentions(const QString& text);
// The message a thread's title comes from among the held messages: its source
// message (in the thread, else in its parent), or the thread's first message.
std::optional<ChatMessage> threadFirstMessage(const ChatRoom& thread, const MessagesByRoomId& messages);
// The title from what this device holds; `head` is a message the caller
// already has (the source message the thread was opened on).
QString heldThreadTitle(const ChatRoom& thread, const MessagesByRoomId& messages,
                        const std::optional<ChatMessage>& head = std::nullopt);

} // namespace tolvik
