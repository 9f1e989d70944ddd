#pragma once

#include "models/chat/chat_media_index.h"
#include "models/chat/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class MessageListView;

// The room's photos and videos around a tapped bubble; a tapped message the
// room's media does not hold (not loaded yet) pages through the bubble's own.
ChatMediaIndex roomMediaIndexFor(const QList<ChatMessage>& roomMessages, const QList<ChatMessage>& tappedItems,
                                 int tappedIndex, const QString& roomId, const std::optional<QString>& viewerId);

// Opens the full-screen viewer from the list's image bubbles.
void installRoomMediaViewer(MessageListView& list);

} // namespace tolvik
