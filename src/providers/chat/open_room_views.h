#pragma once

#include "models/chat/chat_media_index.h"
#include "models/chat/chat_message.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// A request to show one message of a room.
struct JumpToMessageTarget
{
    QString roomId;
    QString messageId;

    bool operator==(const JumpToMessageTarget&) const = default;
};

// The open room's transcript: the room's messages (all when no room is given)
// that are not deleted and not hidden for the viewer, in their order.
QList<ChatMessage> transcriptMessages(const QList<ChatMessage>& messages, const QSet<QString>& hiddenIds,
                                      const std::optional<QString>& roomId = std::nullopt);

// The room's pinned, undeleted messages, most recently pinned first (those
// without a pin time last); at most three.
QList<ChatMessage> pinnedMessagesOf(const QList<ChatMessage>& messages, const QString& roomId);

// A media message's caption: none for empty content and the media placeholder texts.
std::optional<QString> captionOf(const ChatMessage& message);

// The images and videos with a file, oldest first, starting at the initial
// message (the first item when it is not among them).
ChatMediaIndex buildMediaIndex(const QList<ChatMessage>& messages, const QString& roomId,
                               const QString& initialMessageId,
                               const std::optional<QString>& currentUserId = std::nullopt);

// Set by links, thread and meeting rows and search results before opening a
// room; the room screen takes a request for the open room.
extern const Provider<ValueNotifier<std::optional<JumpToMessageTarget>>> jumpToMessageProvider;

} // namespace tolvik
