#include "screens/chat_list/chat_list_room_binding.h"

#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/rooms/seat_floor_rules.h"
#include "models/user/user.h"
#include "providers/agents/agent_activity_provider.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/sends/chat_list_ticks_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_sender_labels.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/time/clock.h"

namespace tolvik {

namespace {

// The room fields the sender label is made from.
bool chatListBindingSameSender(const ChatRoom& a, const ChatRoom& b)
{
    return a.id == b.id && a.lastMessageSenderId == b.lastMessageSenderId && a.lastMessageSender == b.lastMessageSender
           && a.lastMessageSenderKind == b.lastMessageSenderKind && a.externalSource == b.externalSource;
}

// Only these rooms can read under the viewer's assistant's name; the title follows every room, so others skip it.
bool chatListBindingTitledByAssistant(const ChatRoom& room)
{
    return room.type == ChatRoomType::assistant || room.type == ChatRoomType::direct;
}

} // namespace

ChatListRoomBinding::ChatListRoomBinding(StateContainer& state, ChatRoom room, ChatListRoomFacts facts,
                                         std::function<void()> changed, QObject* parent)
    : QObject(parent), _state(&state), _room(std::move(room)), _facts(std::move(facts)), _changed(std::move(changed))
{
    follow();
}

ChatListRoomBinding::~ChatListRoomBinding()
{
    if (_senderLabel)
        _senderLabel->dispose();
}

void ChatListRoomBinding::follow()
{
    StateContainer& state = *_state;
    const QString roomId = _room.id;
    auto again = [this](const auto&) {
        if (_changed)
            _changed();
    };
    // Holders of every room: only this room's part of them counts.
    listen(select(state.read(draftsNotifierProvider),
                  [roomId](const DraftsState& drafts) { return drafts.draftsByChatId.value(roomId); }),
           this, again);
    listen(select(state.read(draftsNotifierProvider),
                  [roomId](const DraftsState& drafts) { return drafts.draftAttachmentsByChatId.value(roomId).size(); }),
           this, again);
    listen(select(state.read(roomsNotifierProvider),
                  [roomId](const auto& rooms) { return rooms.pinnedChatIds.contains(roomId); }),
           this, again);
    listen(state.read(userCacheProvider), this, again);
    listen(state.read(ownUserIdProvider), this, again);
    // This room's own holders.
    listen(state.read(chatListTickForRoomProvider(roomId)), this, again);
    // The room's own copy of its last message: its delivery state is what the row's tick says.
    listen(select(state.read(cachedMessagesForChatProvider(roomId)),
                  [this](const MessageList& held) {
                      return chatListOwnLastStatus(_room, held.items, _state->read(ownUserIdProvider).state());
                  }),
           this, again);
    listen(state.read(typingInRoomProvider(roomId)), this, again);
    listen(state.read(agentActivityProvider(roomId)), this, again);
    listen(state.read(chatParticipantsByRoomProvider(roomId)), this, [this](const auto&) {
        followPeer();
        if (_changed)
            _changed();
    });
    listen(state.read(viewerSeatFloorsInRoomProvider(roomId)), this, again);
    if (chatListBindingTitledByAssistant(_room))
        listen(state.read(ownAssistantRoomTitleProvider(roomId)), this, again);
    followSenderLabel();
    followPeer();
}

void ChatListRoomBinding::followSenderLabel()
{
    if (_senderLabel)
        _senderLabel->dispose();
    _senderLabel = ComputedNotifier<QString>::create(*_state, [room = _room](Watch& w) {
        return roomSenderLabel(w, room, w.watch(chatParticipantsByRoomProvider(room.id)));
    });
    listen(*_senderLabel, this, [this](const QString&) {
        if (_changed)
            _changed();
    });
}

QString ChatListRoomBinding::peerId() const
{
    if (_room.type != ChatRoomType::direct)
        return {};
    return ChatRoomExtensions::resolvePeerId(_room, _state->read(ownUserIdProvider).state(),
                                             _state->read(chatParticipantsByRoomProvider(_room.id)).state());
}

// A direct room shows its person's presence and follows it.
void ChatListRoomBinding::followPeer()
{
    const QString peer = peerId();
    if (peer == _followedPeer && (_peerScope || peer.isEmpty()))
        return;
    _followedPeer = peer;
    _peerScope.reset();
    if (peer.isEmpty())
        return;
    _peerScope = std::make_unique<QObject>();
    listen(_state->read(userStatusProvider(peer)), _peerScope.get(), [this](const auto&) {
        if (_changed)
            _changed();
    });
}

void ChatListRoomBinding::setRoom(const ChatRoom& room, const ChatListRoomFacts& facts)
{
    _facts = facts;
    if (room == _room)
        return;
    const bool sameSender = chatListBindingSameSender(room, _room);
    _room = room;
    if (!sameSender)
        followSenderLabel();
    followPeer();
}

ChatListItemValue ChatListRoomBinding::value() const
{
    StateContainer& state = *_state;
    const ChatRoom& room = _room;
    ChatListItemInputs in;
    in.room = room;
    in.viewerId = state.read(ownUserIdProvider).state();
    in.participants = state.read(chatParticipantsByRoomProvider(room.id)).state();
    in.typing = state.read(typingInRoomProvider(room.id)).state();
    // The row looks up the peer and whoever types, no one else.
    QHash<QString, User> users;
    const UserCacheState& known = state.read(userCacheProvider).state();
    QStringList wanted = in.typing;
    wanted << peerId();
    for (const QString& id : std::as_const(wanted))
        if (!id.isEmpty() && !users.contains(id))
            if (std::optional<User> user = known.find(id))
                users.insert(id, std::move(*user));
    in.users = &users;
    if (chatListBindingTitledByAssistant(room))
        in.ownAssistantTitle = state.read(ownAssistantRoomTitleProvider(room.id)).state();
    const DraftsState& drafts = state.read(draftsNotifierProvider).state();
    in.draftText = drafts.draftsByChatId.value(room.id);
    in.draftAttachments = drafts.draftAttachmentsByChatId.value(room.id);
    in.previewHidden = isPreviewHidden(room, state.read(viewerSeatFloorsInRoomProvider(room.id)).state());
    in.senderLabel = _senderLabel ? _senderLabel->state() : QString();
    in.tick = state.read(chatListTickForRoomProvider(room.id)).state();
    in.ownLastStatus = chatListOwnLastStatus(room, state.read(cachedMessagesForChatProvider(room.id)).state().items,
                                             in.viewerId);
    in.agents = state.read(agentActivityProvider(room.id)).state();
    in.pinned = state.read(roomsNotifierProvider).state().pinnedChatIds.contains(room.id);
    in.active = !_facts.archived && _facts.active;
    in.archived = _facts.archived;
    if (!_followedPeer.isEmpty())
        in.status = state.read(userStatusProvider(_followedPeer)).state().value_or(UserStatus::offline);
    in.threadToggle = _facts.threadToggle;
    in.now = Clock::instance().now();
    return chatListItemValue(in);
}

} // namespace tolvik
