#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/threads/row_thread.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatMessage;

// Grouping in a room's transcript (oldest first): runs of one sender, where
// only the first message shows who wrote, and albums of photos and videos.

using ThreadRowDrawnOf = std::function<ThreadRowDrawn(const ChatMessage&)>;

// Who a message counts as from: bridged messages of different outside people
// share a sender id, so inbound ones add the sender's name.
QString runSenderKey(const ChatMessage& message);
// Calls, event notes and messages whose row replaces them are drawn on their own.
bool standsAloneInRun(const ChatMessage& message, ThreadRowDrawn drawn);
bool headsRun(const ChatMessage& message, bool dateSeparatorAbove, const ChatMessage* previous,
              const ThreadRowDrawnOf& drawnOf);

struct AlbumAt
{
    bool drawnAbove = false;                     // an earlier member draws the album
    std::optional<QList<ChatMessage>> members;   // two or more, when this message starts one

    bool operator==(const AlbumAt&) const = default;
};

// Members share the "media_group_id" of their AI context; deleted members are
// skipped and any other message ends the album.
AlbumAt albumAt(const QList<ChatMessage>& messages, qsizetype index);

} // namespace tolvik
