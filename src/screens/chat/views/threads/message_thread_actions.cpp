#include "screens/chat/views/threads/message_thread_actions.h"

#include "core/features/app_feature.h"
#include "models/agents/agent_delegation.h"
#include "models/chat/threads/message_thread_offers.h"
#include "models/chat/rooms/pending_rooms.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/sends/message_moves_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/picking/move_messages_panel.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"

#include <exception>

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const MoveMessagesSheet>>> moveMessagesSheetProvider{
    "moveMessagesSheetProvider", [](StateContainer& c) {
        StateContainer* state = &c;
        return std::make_unique<ValueNotifier<std::shared_ptr<const MoveMessagesSheet>>>(
            std::make_shared<const MoveMessagesSheet>(
                [state](QPointer<QWidget> context, QList<ChatMessage> messages, ChatRoom room) {
                    if (context)
                        spawn(showMoveMessagesSheet(context, *state, std::move(messages), std::move(room)),
                              "move messages sheet");
                }));
    }};

MessageThreadActions::MessageThreadActions(StateContainer& state, QPointer<QWidget> bubble, ChatMessage message)
    : _state(&state), _bubble(std::move(bubble)), _message(std::move(message))
{
}

std::optional<ChatRoom> MessageThreadActions::openRoom() const
{
    return _state->read(selectedChatProvider).state();
}

bool MessageThreadActions::isDelegationRow() const
{
    return AgentDelegation::fromMetadata(_message.metadata ? &*_message.metadata : nullptr).has_value();
}

std::optional<ChatRoom> MessageThreadActions::roomOfferingMoves() const
{
    const std::optional<ChatRoom> room = openRoom();
    const bool featureOn = _state->read(featurePolicyDecisionProvider(AppFeature::chatMoves)).state().available;
    if (!tolvik::roomOfferingMoves(featureOn, room ? &*room : nullptr))
        return std::nullopt;
    return room;
}

MessageThreadActions::Action MessageThreadActions::replyInThreadAction() const
{
    const std::optional<ChatRoom> room = openRoom();
    if (!offersReplyInThread(room ? &*room : nullptr, _message, isDelegationRow()))
        return {};
    StateContainer* state = _state;
    QPointer<QWidget> bubble = _bubble;
    ChatMessage message = _message;
    ChatRoom open = *room;
    return [state, bubble, message, open] {
        if (bubble)
            spawn(startThread(state, bubble, message, open), "reply in thread");
    };
}

MessageThreadActions::Action MessageThreadActions::openExistingThreadAction() const
{
    const RoomsByMessage& threads = _state->read(threadsBySourceMessageProvider).state();
    const auto found = threads.constFind(_message.id);
    if (found == threads.constEnd())
        return {};
    StateContainer* state = _state;
    QPointer<QWidget> bubble = _bubble;
    ChatRoom thread = *found;
    return [state, bubble, thread] {
        if (bubble)
            spawn(ThreadNavigator(*state).open(bubble, thread), "open thread");
    };
}

MessageThreadActions::Action MessageThreadActions::moveToThreadAction() const
{
    const std::optional<ChatRoom> room = roomOfferingMoves();
    if (!offersMoveToThread(room ? &*room : nullptr, _message, isDelegationRow()))
        return {};
    const std::shared_ptr<const MoveMessagesSheet> sheet = _state->read(moveMessagesSheetProvider).state();
    if (!sheet || !*sheet)
        return {};
    QPointer<QWidget> bubble = _bubble;
    ChatMessage message = _message;
    ChatRoom open = *room;
    return [sheet, bubble, message, open] {
        if (bubble)
            (*sheet)(bubble, {message}, open);
    };
}

MessageThreadActions::Action MessageThreadActions::removeFromThreadAction() const
{
    const std::optional<ChatRoom> room = roomOfferingMoves();
    if (!offersRemoveFromThread(room ? &*room : nullptr, _message))
        return {};
    StateContainer* state = _state;
    QPointer<QWidget> bubble = _bubble;
    ChatMessage message = _message;
    QString roomId = room->id;
    return [state, bubble, message, roomId] {
        spawn(removeFromThread(state, bubble, message, roomId), "remove from thread");
    };
}

QCoro::Task<void> MessageThreadActions::startThread(StateContainer* state, QPointer<QWidget> bubble,
                                                    ChatMessage message, ChatRoom room)
{
    const RoomsByMessage threads = state->read(threadsBySourceMessageProvider).state();
    if (const auto found = threads.constFind(message.id); found != threads.constEnd()) {
        const ChatRoom thread = *found;
        co_await ThreadNavigator(*state).open(bubble, thread);
        co_return;
    }
    const std::optional<QString> userId = state->read(chatViewerIdProvider).state();
    std::optional<PendingThreadReply> pending;
    if (userId) {
        try {
            pending = co_await state->read(chatProvider).actions().threadStarter().pendingReplyFor(message.id);
        } catch (const std::exception&) {
            pending.reset(); // an unreadable store holds no reply: start afresh
        }
    }
    if (!bubble)
        co_return;
    if (!pending || !userId) {
        state->read(beginThreadRequestProvider(room.id)).setState(message);
        co_return;
    }
    const ChatRoom thread = buildPendingThreadRoom(*userId, room, pending->isPrivate, message, Clock::instance().now());
    co_await ThreadNavigator(*state).openNew(bubble, thread, message);
}

QCoro::Task<std::optional<QString>> MessageThreadActions::removeFromThread(StateContainer* state,
                                                                           QPointer<QWidget> bubble,
                                                                           ChatMessage message, QString roomId)
{
    const std::optional<QString> failure = co_await state->read(chatProvider).actions().messageMoves().unplace(roomId, message);
    if (failure && bubble) {
        if (SnackBarHost* host = SnackBarHost::forWidget(bubble))
            host->show(SnackBarRequest{.text = *failure});
    }
    co_return failure;
}

} // namespace tolvik
