#pragma once

#include "core/chat/thread_reference.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/agents/pull_request_row.h"
#include "models/chat/media/shared_item.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/chat/threads/thread_row.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// Whether a message's thread row is drawn, under its bubble or in its place.
enum class ThreadRowDrawn { none, under, instead };

// Which thread a message's row leads to, what else it shows and how it is drawn.
struct RowThread
{
    std::optional<ChatRoom> thread; // the thread the message heads, when listed
    std::optional<QString> threadId;
    std::optional<ThreadReference> reference;
    bool replacesBody = false;
    ThreadRowDrawn drawn = ThreadRowDrawn::none;
    std::optional<SharedItemRef> sharedItem;
    std::optional<PullRequest> pullRequest;
};

// The thread the message heads in the room: its delegation's or reference's
// thread when listed, else the thread started on it; never the room itself.
std::optional<ChatRoom> threadHeadedBy(const ChatMessage& message, const QString& roomId,
                                       const RoomsByMessage& threadsBySourceMessage, const RoomsById& rooms);

// `sharedItemLocked`: the viewer may not see the shared item, which then takes no part.
RowThread rowThread(const ChatMessage& message, const ChatRoom& room, const RoomsByMessage& threadsBySourceMessage,
                    const RoomsById& rooms, bool sharedItemLocked = false);

// A deleted message whose row stands in place of its body shows nothing at all.
bool rowThreadHidesMessage(const ChatMessage& message, const RowThread& row);

// A pointer to a thread whose row the list already shows at its source message.
bool pointerRepeatsRow(const ChatMessage& message, const QSet<QString>& listedMessageIds,
                       const RoomsByMessage& threadsBySourceMessage, const RoomsById& rooms);

} // namespace tolvik
