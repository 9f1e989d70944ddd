#include "providers/chat/open_room_views.h"

#include <algorithm>

namespace tolvik {

QList<ChatMessage> transcriptMessages(const QList<ChatMessage>& messages, const QSet<QString>& hiddenIds,
                                      const std::optional<QString>& roomId)
{
    QList<ChatMessage> shown;
    shown.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        if (roomId && message.roomId != *roomId)
            continue;
        if (message.isDeleted || hiddenIds.contains(message.id))
            continue;
        shown.append(message);
    }
    return shown;
}

QList<ChatMessage> pinnedMessagesOf(const QList<ChatMessage>& messages, const QString& roomId)
{
    QList<ChatMessage> pinned;
    for (const ChatMessage& message : messages) {
        if (message.roomId == roomId && message.isPinned && !message.isDeleted)
            pinned.append(message);
    }
    std::stable_sort(pinned.begin(), pinned.end(), [](const ChatMessage& a, const ChatMessage& b) {
        if (!a.pinnedAt || !b.pinnedAt)
            return a.pinnedAt.has_value() && !b.pinnedAt.has_value();
        return *a.pinnedAt > *b.pinnedAt;
    });
    if (pinned.size() >= 4)
        pinned.resize(3);
    return pinned;
}

std::optional<QString> captionOf(const ChatMessage& message)
{
    const QString& text = message.content;
    if (text.isEmpty() || text == QStringLiteral("📷 Image") || text == QStringLiteral("🎥 Video"))
        return std::nullopt;
    return text;
}

ChatMediaIndex buildMediaIndex(const QList<ChatMessage>& messages, const QString& roomId,
                               const QString& initialMessageId, const std::optional<QString>& currentUserId)
{
    QList<ChatMessage> media;
    for (const ChatMessage& message : messages) {
        if (message.isDeleted)
            continue;
        if (message.messageType != MessageType::image && message.messageType != MessageType::video)
            continue;
        if (!message.fileUrl || message.fileUrl->isEmpty())
            continue;
        media.append(message);
    }
    std::stable_sort(media.begin(), media.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });

    ChatMediaIndex index;
    for (const ChatMessage& message : media) {
        ChatMediaItem item;
        item.messageId = message.id;
        item.roomId = roomId;
        item.url = *message.fileUrl;
        item.type = message.messageType == MessageType::video ? ChatMediaType::video : ChatMediaType::image;
        item.caption = captionOf(message);
        item.senderName = message.senderName;
        item.isMine = currentUserId && message.senderId == *currentUserId;
        item.sentAt = message.createdAt;
        if (message.id == initialMessageId)
            index.initialIndex = static_cast<int>(index.items.size());
        index.items.append(item);
    }
    return index;
}

const Provider<ValueNotifier<std::optional<JumpToMessageTarget>>> jumpToMessageProvider{
    "jumpToMessageProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<JumpToMessageTarget>>>(); }};

} // namespace tolvik
