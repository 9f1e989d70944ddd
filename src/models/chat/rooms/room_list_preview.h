#pragma once

#include "core/assistant/agent_label.h"

#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// The room list's preview line: the mail subject of a mail room, "No
// messages yet", or the last message's preview behind "You: " or its sender's
// label ("Ana: see you"); direct rooms show the preview alone.
QString chatListPreview(const ChatRoom& room, const std::optional<QString>& viewerActorId,
                        const std::optional<QString>& senderLabel = std::nullopt);

// The sender label in front of a preview: an agent under the name the viewer
// knows it by, whole; a person by the first word of the cached name (rooms
// bridged from outside keep the name the message came with) or of the sender name.
QString previewSenderLabel(bool agentSender, bool externalRoom, const std::optional<QString>& cachedPersonName,
                           const std::optional<QString>& senderId, const std::optional<QString>& senderName,
                           const AgentViewer& viewer);

// The same for a room's last message. `agentSender`: the caller knows the
// sender is an agent even when the room does not say so.
QString roomPreviewSenderLabel(const ChatRoom& room, const std::optional<QString>& cachedPersonName,
                               bool agentSender, const AgentViewer& viewer);

// One line for a message in lists outside the transcript (pinned, search):
// media by its kind or file name, the rest by the preview of its text.
QString pinnedMessagePreview(const ChatMessage& message);

} // namespace tolvik
