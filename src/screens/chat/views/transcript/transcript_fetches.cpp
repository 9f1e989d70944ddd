#include "screens/chat/views/transcript/transcript_fetches.h"

#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/sends/own_message_ticks.h"
#include "providers/features/release_card_notifier.h"
#include "providers/room_info/group_receipts.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tolvik {

QStringList ownReceiptIds(const QList<ChatMessage>& messages, const std::optional<QString>& userId, Instant openedAt)
{
    QStringList ids;
    if (!userId)
        return ids;
    for (const ChatMessage& message : messages) {
        if (message.senderId == *userId && !message.isOptimistic && message.createdAt < openedAt)
            ids.append(message.id);
    }
    return ids;
}

TranscriptFetches::TranscriptFetches(StateContainer& state, Targets targets)
    : _state(state), _openedAt(Clock::instance().now())
{
    setTargets(std::move(targets));
}

TranscriptFetches::~TranscriptFetches()
{
    _alive.invalidate();
}

void TranscriptFetches::setTargets(Targets targets)
{
    _targets = std::move(targets);
    StateContainer* state = &_state;
    if (!_targets.receipts) {
        _targets.receipts = [state](const QString& roomId, const QStringList& ids, bool group) {
            if (group) {
                spawn(state->read(groupReadReceiptsProvider(roomId)).fetchFor(ids), "group read receipts");
                spawn(state->read(groupDeliveryReceiptsProvider(roomId)).fetchFor(ids), "group delivery receipts");
                return;
            }
            if (!state->contains(chatProvider))
                return;
            OwnMessageTicks& ticks = ChatNotifier::of(*state).reads().ticks();
            spawn(ticks.hydrateDmDeliveryReceipts(roomId, ids), "direct delivery receipts");
            spawn(ticks.hydrateDmReadReceipts(roomId, ids), "direct read receipts");
        };
    }
    if (!_targets.deliveryStates) {
        _targets.deliveryStates = [state](const QString& roomId) {
            spawn(state->read(externalDeliveryProvider(roomId)).refreshStates(), "e-mail delivery states");
        };
    }
    if (!_targets.reconcile) {
        _targets.reconcile = [state](const QString& roomId) {
            if (state->contains(chatProvider))
                ChatNotifier::of(*state).reads().ticks().reconcileGroupMessageStatuses(roomId);
        };
    }
    if (!_targets.cacheMedia) {
        _targets.cacheMedia = [state](const ChatMessage& message) {
            if (state)
                state->read(chatAccountCallsProvider).cacheMedia(message);
        };
    }
}

void TranscriptFetches::roomOpened(const ChatRoom& room)
{
    _openedAt = Clock::instance().now();
    if (!room.hasExternalParticipants || room.type == ChatRoomType::embed || room.id.isEmpty())
        return;
    // After the frame, and only while the list still lives.
    const AliveGuard alive = _alive.guard();
    auto refresh = _targets.deliveryStates;
    const QString roomId = room.id;
    QTimer::singleShot(0, [alive, refresh, roomId] {
        if (alive.isAlive())
            refresh(roomId);
    });
}

void TranscriptFetches::askReceipts(const ChatRoom& room, const QList<ChatMessage>& messages,
                                    const std::optional<QString>& userId, bool group)
{
    if (room.id.isEmpty())
        return;
    const QStringList ids = ownReceiptIds(messages, userId, _openedAt);
    if (!ids.isEmpty())
        _targets.receipts(room.id, ids, group);
}

void TranscriptFetches::watchGroupStatuses(const ChatRoom& room, const QList<ChatMessage>& messages, bool group)
{
    const bool watch = group && !room.id.isEmpty()
        && std::any_of(messages.cbegin(), messages.cend(),
                       [&room](const ChatMessage& message) { return message.roomId == room.id; });
    if (!watch) {
        _groupWatch.reset();
        _watchedRoomId.clear();
        return;
    }
    if (_groupWatch && _watchedRoomId == room.id)
        return;
    _groupWatch = std::make_unique<QObject>();
    _watchedRoomId = room.id;
    auto reconcile = _targets.reconcile;
    const QString roomId = room.id;
    auto run = [reconcile, roomId](const auto&) { reconcile(roomId); };
    listen(_state.read(groupReadReceiptsProvider(roomId)), _groupWatch.get(), run);
    listen(_state.read(groupDeliveryReceiptsProvider(roomId)), _groupWatch.get(), run);
    listen(_state.read(chatParticipantsProvider), _groupWatch.get(), run);
}

void TranscriptFetches::rowBuilt(const ChatMessage& message)
{
    if (message.messageType != MessageType::image && message.messageType != MessageType::video)
        return;
    if (!message.fileUrl || message.fileUrl->isEmpty() || _prefetchedMediaIds.contains(message.id))
        return;
    _prefetchedMediaIds.insert(message.id);
    _targets.cacheMedia(message);
}

} // namespace tolvik
