#pragma once

#include "models/chat/media/chat_media_index.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "providers/chat/history/message_list.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

enum class ChatLoadState;
struct ChatState;
struct SeatFloors;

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

// Whether the open room's first history load is done; true with no room open.
bool isChatSynced(const ChatState& state);
// A room's roster as the chat state knows it; a draft room's comes from `draftRoster`.
QList<ChatParticipant> roomRosterOf(const ChatState& state, const QString& roomId,
                                    const QList<ChatParticipant>& draftRoster = {});

// Narrow views of the open room: each recomputes only on what it reads.
extern const Computed<std::optional<ChatRoom>> selectedChatProvider;
extern const Computed<std::optional<QString>> openRoomIdProvider;
// The open room's transcript (the open list and its hidden ids, the open room's id).
extern const Computed<MessageList> chatMessagesProvider;
extern const Computed<QList<ChatParticipant>> chatParticipantsProvider;
extern const FamilyProvider<ComputedNotifier<QList<ChatParticipant>>, QString> chatParticipantsByRoomProvider;
extern const Computed<ChatLoadState> chatLoadStateProvider;
extern const Computed<bool> isChatSyncedProvider;
// The signed-in user's id as the sign-in state has it.
extern const Computed<std::optional<QString>> chatViewerIdProvider;
extern const FamilyProvider<ComputedNotifier<bool>, QString> viewerIsInternalInRoomProvider;
extern const FamilyProvider<ComputedNotifier<std::optional<SeatFloors>>, QString> viewerSeatFloorsInRoomProvider;
// Empty for any room but the open one.
extern const FamilyProvider<ComputedNotifier<MessageList>, QString> pinnedMessagesProvider;

// Set by links, thread and meeting rows and search results before opening a
// room; the room screen takes a request for the open room.
extern const Provider<ValueNotifier<std::optional<JumpToMessageTarget>>> jumpToMessageProvider;

} // namespace tolvik
