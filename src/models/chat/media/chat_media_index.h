#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

enum class ChatMediaType
{
    image,
    video,
};

// "ChatMediaType.image", "ChatMediaType.video".
inline QString chatMediaTypeText(ChatMediaType type)
{
    return type == ChatMediaType::video ? QStringLiteral("ChatMediaType.video") : QStringLiteral("ChatMediaType.image");
}

// One item the full-screen media viewer pages through.
struct ChatMediaItem
{
    QString messageId;
    QString roomId;
    QString url;
    ChatMediaType type = ChatMediaType::image;
    std::optional<QString> caption;
    QString senderName;
    bool isMine = false;
    std::optional<Instant> sentAt;
    bool isStarred = false; // the viewer's own flag; the chat state leaves it false

    // Items are the same item when their message ids are.
    bool operator==(const ChatMediaItem& other) const { return messageId == other.messageId; }
};

// The items and the position to start at.
struct ChatMediaIndex
{
    QList<ChatMediaItem> items;
    int initialIndex = 0;

    // The start position brought into the list (0 for an empty one).
    int safeCurrentIndex() const
    {
        if (items.isEmpty() || initialIndex < 0)
            return 0;
        return initialIndex >= items.size() ? int(items.size()) - 1 : initialIndex;
    }

    bool operator==(const ChatMediaIndex&) const = default;
};

} // namespace tolvik
