#pragma once

#include "models/chat/messages/chat_enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// The rules that keep a room's last-message preview and the viewer's own
// activity time in step with the messages the device sees.

// "📷 Photo", "🎥 Video", "🎤 Voice message", "📎 Attachment"; none for other kinds.
std::optional<QString> mediaPreviewLabel(MessageType type);
// None when the message must not become a room's preview: deleted, private,
// system, or kept out of unread counts without having been moved.
std::optional<QString> previewOf(const ChatMessage& message);

ChatRoom roomWithMessageActivity(const ChatRoom& room, const ChatMessage& message);
ChatRoom roomWithUpdatedMessage(const ChatRoom& room, const ChatMessage& message);
// `remaining`: the messages the room still holds.
ChatRoom roomWithoutDeletedPreview(const ChatRoom& room, const QString& deletedId, const QList<ChatMessage>& remaining);
// The fetched list, each room keeping what its current copy saw later.
QList<ChatRoom> preserveNewerRoomActivity(const QList<ChatRoom>& fetched, const QList<ChatRoom>& current);

} // namespace tolvik
