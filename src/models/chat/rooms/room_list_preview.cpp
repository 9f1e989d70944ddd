#include "models/chat/rooms/room_list_preview.h"

#include "core/chat/chat_preview_text.h"
#include "core/text/display_names.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"

namespace tolvik {

QString chatListPreview(const ChatRoom& room, const std::optional<QString>& viewerActorId,
                        const std::optional<QString>& senderLabel)
{
    if (const auto subject = ChatRoomExtensions::mailListPreview(room))
        return *subject;
    if (!room.lastMessageContent || room.lastMessageContent->isEmpty())
        return QStringLiteral("No messages yet");
    const QString preview = chatPreviewText(*room.lastMessageContent);
    if (room.type == ChatRoomType::direct)
        return preview;
    // By id first: the sender name may be the viewer's full name.
    if (viewerActorId && room.lastMessageSenderId == viewerActorId)
        return QStringLiteral("You: ") + preview;
    const QString senderName = room.lastMessageSender.value_or(QString());
    if (senderName == QLatin1String("You") || senderName == QLatin1String("you"))
        return QStringLiteral("You: ") + preview;
    const QString label = senderLabel ? *senderLabel : firstNameOf(senderName);
    if (label.isEmpty())
        return preview;
    return label + QStringLiteral(": ") + preview;
}

QString previewSenderLabel(bool agentSender, bool externalRoom, const std::optional<QString>& cachedPersonName,
                           const std::optional<QString>& senderId, const std::optional<QString>& senderName,
                           const AgentViewer& viewer)
{
    QString name = senderName.value_or(QString()).trimmed();
    if (agentSender && senderId)
        return agentLabelForViewer(*senderId, name, viewer);
    if (senderId && !externalRoom && cachedPersonName)
        name = *cachedPersonName;
    return firstNameOf(name);
}

QString roomPreviewSenderLabel(const ChatRoom& room, const std::optional<QString>& cachedPersonName,
                               bool agentSender, const AgentViewer& viewer)
{
    const bool agent = room.lastMessageSenderId
                       && (agentSender || room.lastMessageSenderKind == QLatin1String("agent"));
    const bool external = room.externalSource && !room.externalSource->isEmpty();
    return previewSenderLabel(agent, external, agent ? std::nullopt : cachedPersonName, room.lastMessageSenderId,
                              room.lastMessageSender, viewer);
}

QString pinnedMessagePreview(const ChatMessage& message)
{
    const bool named = message.fileName && !message.fileName->isEmpty();
    switch (message.messageType) {
    case MessageType::image: {
        const QString text = chatPreviewText(message.content);
        return text.isEmpty() ? QStringLiteral("Photo") : text;
    }
    case MessageType::file:
        if (named)
            return *message.fileName;
        break;
    case MessageType::audio: return QStringLiteral("Voice message");
    case MessageType::video: return named ? *message.fileName : QStringLiteral("Video");
    default: break;
    }
    return chatPreviewText(message.content);
}

} // namespace tolvik
