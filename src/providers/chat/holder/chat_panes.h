#pragma once

#include "core/chat/room_work.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "providers/state/team_load_state.h"

#include <QString>

#include <optional>

namespace tolvik {

class ChatService;

// Where a chat view is shown.
enum class ChatPane
{
    primary,   // the main room pane
    secondary, // the slot beside the main room
    rail,      // the chat rail beside another feature
    column,    // a room's linked-work column
    page,      // a page pushed on narrow windows
};

// The pane of the view that reads it; lanes and node views override it.
extern const Provider<ValueNotifier<ChatPane>> chatPaneProvider;
// The chat node shown beside the main room.
extern const Provider<ValueNotifier<std::optional<ChatRoom>>> secondaryChatNodeProvider;
// The threads directory is docked in the room screen's side slot.
extern const Provider<ValueNotifier<bool>> threadsDirectoryOpenProvider;
// The room whose linked-work column the user hid.
extern const Provider<ValueNotifier<std::optional<QString>>> roomLinkedColumnHiddenProvider;
// The chat rail was called up beside another feature.
extern const Provider<ValueNotifier<bool>> chatRailSummonedProvider;
// The room whose threads are expanded under it in the chat list.
extern const Provider<ValueNotifier<std::optional<QString>>> expandedThreadRootProvider;
// A pending chat node shown in the chat rail.
extern const Provider<ValueNotifier<std::optional<ChatRoom>>> railDraftNodeProvider;
// A one-shot request to open a thread beside the room.
extern const Provider<ValueNotifier<std::optional<ChatRoom>>> autoOpenThreadProvider;

// What the chat state does to the pane holders: a room visit starts with the
// side slot empty, directory closed and linked column shown; the rail is
// summoned by opening a chat from another feature and dismissed by closing
// it; sign-out closes the side and rail nodes.
void resetRoomPanes(StateContainer& container);
void summonChatRail(StateContainer& container);
void dismissChatRail(StateContainer& container);
void clearPanesForSignOut(StateContainer& container);

// Takes the auto-open request, leaving none, so it opens the thread once.
std::optional<ChatRoom> takeAutoOpenThread(StateContainer& container);

// Thread indexes of the room list.
extern const Computed<RoomsByMessage> threadsBySourceMessageProvider;
extern const Computed<ThreadsByParent> threadsByParentRoomProvider;
extern const Computed<RoomsByMessage> asidesByMessageProvider;

// Whether the room's composer holds text or an attachment.
extern const FamilyProvider<ValueNotifier<bool>, QString> typingStatusProvider;

// The work that follows a room; loaded again when the signed-in user changes.
class RoomWorkNotifier final : public TeamLoadNotifier<RoomWork>
{
public:
    // `service`: the account's chat service; none (signed out): every load fails as not signed in.
    RoomWorkNotifier(StateContainer& container, QString roomId, ChatService* service);

protected:
    [[nodiscard]] QCoro::Task<RoomWork> load() override;

private:
    QString _roomId;
    ChatService* _service;
};

// Dropped when nothing watches it.
extern const FamilyProvider<RoomWorkNotifier, QString> roomWorkProvider;

} // namespace tolvik
