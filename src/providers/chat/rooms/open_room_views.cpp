#include "providers/chat/rooms/open_room_views.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/rooms/seat_floor_rules.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "utils/time/newest_first.h"

#include <algorithm>
#include <iterator>

namespace tolvik {

QList<ChatMessage> transcriptMessages(const QList<ChatMessage>& messages, const QSet<QString>& hiddenIds,
                                      const std::optional<QString>& roomId)
{
    const auto dropped = [&](const ChatMessage& message) {
        return (roomId && message.roomId != *roomId) || message.isDeleted || hiddenIds.contains(message.id);
    };
    // Usually nothing is left out: the list is shared, not copied row by row at every batch of arrivals.
    const auto firstDropped = std::find_if(messages.cbegin(), messages.cend(), dropped);
    if (firstDropped == messages.cend())
        return messages;
    QList<ChatMessage> shown;
    shown.reserve(messages.size() - 1);
    shown.append(messages.cbegin(), firstDropped);
    for (auto it = std::next(firstDropped); it != messages.cend(); ++it) {
        if (!dropped(*it))
            shown.append(*it);
    }
    return shown;
}

QList<ChatMessage> pinnedMessagesOf(const QList<ChatMessage>& messages, const QString& roomId)
{
    return newestFirst(
        messages,
        [&roomId](const ChatMessage& message) {
            return message.roomId == roomId && message.isPinned && !message.isDeleted;
        },
        &ChatMessage::pinnedAt, 3);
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

bool isChatSynced(const ChatState& state)
{
    return !state.selectedChat || state.initialSyncCompletedChatIds.contains(state.selectedChat->id);
}

QList<ChatParticipant> roomRosterOf(const ChatState& state, const QString& roomId,
                                    const QList<ChatParticipant>& draftRoster)
{
    if (isDraftRoomId(roomId))
        return draftRoster;
    return state.participantsByChatId.value(roomId);
}

const Computed<std::optional<ChatRoom>> selectedChatProvider{
    "selectedChatProvider", [](Watch& w) { return w.watch(chatProvider).selectedChat; }};

const Computed<std::optional<QString>> openRoomIdProvider{"openRoomIdProvider", [](Watch& w) {
    const std::optional<ChatRoom>& room = w.watch(selectedChatProvider);
    return room ? std::optional<QString>(room->id) : std::nullopt;
}};

const Computed<MessageList> chatMessagesProvider{"chatMessagesProvider", [](Watch& w) {
    const MessagesState& open = w.watch(messagesNotifierProvider);
    return MessageList{transcriptMessages(open.messages, open.deletedForMeMessageIds, w.watch(openRoomIdProvider))};
}};

const Computed<QList<ChatParticipant>> chatParticipantsProvider{
    "chatParticipantsProvider", [](Watch& w) { return w.watch(chatProvider).participants; }};

// A draft room's roster comes from the draft once drafts keep one here; until
// then a draft room has none, as the chat state has none for it either.
const FamilyProvider<ComputedNotifier<QList<ChatParticipant>>, QString> chatParticipantsByRoomProvider{
    "chatParticipantsByRoomProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<QList<ChatParticipant>>::create(
            c, [roomId](Watch& w) { return roomRosterOf(w.watch(chatProvider), roomId); });
    },
    FamilyOptions{.autoDispose = true}};

const Computed<ChatLoadState> chatLoadStateProvider{
    "chatLoadStateProvider", [](Watch& w) { return w.watch(chatProvider).loadState; }};

const Computed<bool> isChatSyncedProvider{"isChatSyncedProvider",
                                          [](Watch& w) { return isChatSynced(w.watch(chatProvider)); }};

const Computed<std::optional<QString>> chatViewerIdProvider{"chatViewerIdProvider", [](Watch& w) {
    const AppAuthState& auth = w.watch(authProvider);
    return auth.user && !auth.user->id.isEmpty() ? std::optional<QString>(auth.user->id) : std::nullopt;
}};

const FamilyProvider<ComputedNotifier<bool>, QString> viewerIsInternalInRoomProvider{
    "viewerIsInternalInRoomProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<bool>::create(c, [roomId](Watch& w) {
            const std::optional<QString>& viewer = w.watch(chatViewerIdProvider);
            if (!viewer || roomId.isEmpty())
                return false;
            return viewerIsInternalMember(w.watch(chatParticipantsByRoomProvider(roomId)), viewer);
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<std::optional<SeatFloors>>, QString> viewerSeatFloorsInRoomProvider{
    "viewerSeatFloorsInRoomProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<std::optional<SeatFloors>>::create(c, [roomId](Watch& w) {
            const std::optional<QString>& viewer = w.watch(chatViewerIdProvider);
            if (!viewer)
                return std::optional<SeatFloors>{};
            const RoomRosterMap& byRoom = w.watch(chatProvider).participantsByChatId;
            const auto it = byRoom.constFind(roomId);
            if (it == byRoom.cend())
                return std::optional<SeatFloors>{};
            return viewerSeatFloors(std::optional<QList<ChatParticipant>>(*it), viewer);
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<MessageList>, QString> pinnedMessagesProvider{
    "pinnedMessagesProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<MessageList>::create(
            c, [roomId](Watch& w) { return MessageList{pinnedMessagesOf(w.watch(chatMessagesProvider).items, roomId)}; });
    },
    FamilyOptions{.autoDispose = true}};

const Provider<ValueNotifier<std::optional<JumpToMessageTarget>>> jumpToMessageProvider{
    "jumpToMessageProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<JumpToMessageTarget>>>(); }};

} // namespace tolvik
