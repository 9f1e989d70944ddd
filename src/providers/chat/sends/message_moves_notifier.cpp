#include "providers/chat/sends/message_moves_notifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/state/listen.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "services/chat/send_permit.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QUuid>

#include <memory>

namespace tolvik {

namespace {

// The server's refusal text for the statuses the caller shows as they are; none otherwise.
std::optional<QString> messageMovesRefusal(std::exception_ptr error, int low, int high)
{
    const RoomCommandException* refusal = failureAs<RoomCommandException>(error);
    if (refusal && refusal->statusCode() >= low && refusal->statusCode() <= high)
        return refusal->message();
    return std::nullopt;
}

// The messages as they show in the target of a move: moved there now, no sequence yet.
QList<ChatMessage> messageMovesCopies(const QList<ChatMessage>& messages, const QString& fromRoomId,
                                      const QString& targetRoomId, const QHash<QString, std::optional<qint64>>* seqs)
{
    const Instant now = Clock::instance().now();
    QList<ChatMessage> copies;
    for (const ChatMessage& message : messages) {
        if (seqs && !seqs->contains(message.id))
            continue;
        ChatMessage::Changes changes;
        changes.roomId = targetRoomId;
        changes.movedFromRoomId = fromRoomId;
        changes.movedAt = now;
        const std::optional<qint64> seq = seqs ? seqs->value(message.id) : std::nullopt;
        if (seq)
            changes.serverSeqId = *seq;
        else
            changes.clearServerSeqId = true;
        copies.append(message.copyWith(changes));
    }
    return copies;
}

} // namespace

const FamilyProvider<ValueNotifier<std::optional<PendingMove>>, QString> pendingMoveProvider{
    "pendingMoveProvider", [](StateContainer& container, const QString& requestId) {
        MessageMovesNotifier& moves = ChatNotifier::of(container).actions().messageMoves();
        auto entry = std::make_unique<ValueNotifier<std::optional<PendingMove>>>(moves.pendingMove(requestId));
        ValueNotifier<std::optional<PendingMove>>* held = entry.get();
        listen(moves, held, [held, &moves, requestId](const PendingMoves&) { held->setState(moves.pendingMove(requestId)); });
        return entry;
    }};

QStringList PendingMove::messageIds() const
{
    QStringList ids;
    for (const ChatMessage& message : messages)
        ids.append(message.id);
    return ids;
}

PendingMove PendingMove::copyWith(PendingMoveStatus nextStatus, std::optional<bool> nextRefused) const
{
    PendingMove next = *this;
    next.status = nextStatus;
    if (nextRefused)
        next.refused = *nextRefused;
    return next;
}

bool PendingMove::operator==(const PendingMove& other) const
{
    return actorId == other.actorId && requestId == other.requestId && fromRoomId == other.fromRoomId
        && messageIds() == other.messageIds() && target == other.target && mode == other.mode
        && accessConfirmed == other.accessConfirmed && title == other.title && status == other.status
        && refused == other.refused;
}

MessageMovesNotifier::MessageMovesNotifier(ChatNotifier& holder, ChatSteps& steps)
    : StateNotifier(PendingMoves{}),
      newRequestId([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }),
      _holder(&holder),
      _steps(&steps)
{
    ConnectivityNotifier& connectivity = steps.container().read(connectivityProvider);
    auto lastOnline = std::make_shared<bool>(connectivity.state());
    _connectivitySub = listen(connectivity, this, [this, lastOnline](bool online) {
        const bool wasOffline = !*lastOnline;
        *lastOnline = online;
        if (wasOffline && online)
            retryUnreached();
    });
}

MessageMovesNotifier::~MessageMovesNotifier()
{
    disconnect(_connectivitySub);
}

std::optional<PendingMove> MessageMovesNotifier::pendingMove(const QString& requestId) const
{
    const auto found = state().constFind(requestId);
    if (found == state().constEnd())
        return std::nullopt;
    return *found;
}

void MessageMovesNotifier::put(const PendingMove& move)
{
    PendingMoves next = state();
    next.insert(move.requestId, move);
    setState(std::move(next));
}

void MessageMovesNotifier::forget(const QString& requestId)
{
    if (!state().contains(requestId))
        return;
    PendingMoves next = state();
    next.remove(requestId);
    setState(std::move(next));
}

QCoro::Task<MessageMovesNotifier::Asked> MessageMovesNotifier::moveMessages(bool accessConfirmed,
                                                                            QList<ChatMessage> messages,
                                                                            MoveMode mode, QString fromRoomId,
                                                                            MoveTarget target,
                                                                            std::optional<QString> title)
{
    const QString requestId = newRequestId();
    if (messages.isEmpty())
        co_return Asked{std::nullopt, requestId};
    PendingMove move;
    move.actorId = _holder->signedInUserId();
    move.requestId = requestId;
    move.fromRoomId = fromRoomId;
    move.messages = messages;
    move.target = target;
    move.mode = mode;
    move.accessConfirmed = accessConfirmed;
    move.title = title;
    put(move);
    const std::optional<QString> failure = co_await run(requestId);
    co_return Asked{failure, requestId};
}

ChatMessage MessageMovesNotifier::markerFor(const PendingMove& move, const std::optional<QString>& targetRoomId) const
{
    return localMoveMarker(move.actorId.value_or(QString()), _holder->signedInDisplayName().value_or(QString()),
                           move.messageIds(), move.requestId, move.fromRoomId, targetRoomId, move.title);
}

void MessageMovesNotifier::applyOptimistic(const PendingMove& move)
{
    RoomMessageWrites& writes = _holder->history().writes();
    const auto* toRoom = std::get_if<MoveToRoom>(&move.target);
    if (move.mode == MoveMode::move) {
        writes.removeMessagesFromRoom(move.fromRoomId, move.messageIds());
        writes.addMessagesToRoom(move.fromRoomId,
                                 {markerFor(move, toRoom ? std::optional<QString>(toRoom->targetRoomId) : std::nullopt)});
    }
    if (!toRoom)
        return;
    if (move.mode == MoveMode::move)
        writes.addMessagesToRoom(toRoom->targetRoomId,
                                 messageMovesCopies(move.messages, move.fromRoomId, toRoom->targetRoomId, nullptr));
    else
        writes.addMessagesToRoom(toRoom->targetRoomId, move.messages);
}

void MessageMovesNotifier::rollBack(const PendingMove& move)
{
    RoomMessageWrites& writes = _holder->history().writes();
    if (const auto* toRoom = std::get_if<MoveToRoom>(&move.target))
        writes.removeMessagesFromRoom(toRoom->targetRoomId, move.messageIds(), move.mode == MoveMode::place);
    if (move.mode == MoveMode::move)
        writes.addMessagesToRoom(move.fromRoomId, move.messages);
}

void MessageMovesNotifier::settle(const PendingMove& move, const MoveResult& result)
{
    RoomMessageWrites& writes = _holder->history().writes();
    writes.removeMessagesFromRoom(move.fromRoomId, {localMoveMarkerId(move.requestId)});
    if (move.mode != MoveMode::move) {
        if (!result.unpinnedMessageIds.isEmpty())
            _holder->actions().messageCommands().clearPinsLocally(result.unpinnedMessageIds);
        return;
    }
    ChatDatabaseHelper& db = _steps->chatDb();
    if (result.markerMessageId) {
        const ChatMessage marker
            = confirmedMoveMarker(markerFor(move, result.targetRoomId), result, *result.markerMessageId);
        writes.addMessagesToRoom(move.fromRoomId, {marker});
        spawn(db.messages().saveMessages({marker}), "move marker save");
    }
    if (result.targetRoomId) {
        QHash<QString, std::optional<qint64>> seqs;
        for (const MovedMessage& moved : result.moved)
            seqs.insert(moved.messageId, moved.serverSeqId);
        const QList<ChatMessage> copies = messageMovesCopies(move.messages, move.fromRoomId, *result.targetRoomId, &seqs);
        if (!copies.isEmpty()) {
            writes.addMessagesToRoom(*result.targetRoomId, copies);
            spawn(db.messages().saveMessages(copies), "moved messages save");
        }
    }
    if (!result.unpinnedMessageIds.isEmpty())
        _holder->actions().messageCommands().clearPinsLocally(result.unpinnedMessageIds);
}

QCoro::Task<std::optional<QString>> MessageMovesNotifier::run(QString requestId)
{
    const std::optional<PendingMove> recorded = pendingMove(requestId);
    if (!recorded)
        co_return std::nullopt;
    const PendingMove move = *recorded;
    if (move.actorId && _holder->signedInUserId() != move.actorId)
        co_return QString::fromUtf8(kOtherAccount);
    put(move.copyWith(PendingMoveStatus::sending));
    applyOptimistic(move);

    QPointer<MessageMovesNotifier> self(this);
    QPointer<ChatNotifier> holder(_holder);
    std::optional<SendPermit> permit;
    if (move.actorId)
        permit = _holder->actions().sends().actingAs(*move.actorId);
    ChatService* service = &_steps->chatService();
    std::exception_ptr failure;
    MoveResult result;
    try {
        result = co_await service->moveMessages(move.accessConfirmed, move.messageIds(), move.mode, permit, requestId,
                                                move.target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !holder)
        co_return failure ? std::optional<QString>(QString::fromUtf8(kMoveFailed)) : std::nullopt;
    if (failure) {
        rollBack(move);
        const std::optional<QString> refusal = messageMovesRefusal(failure, 400, 499);
        put(move.copyWith(PendingMoveStatus::failed, refusal.has_value()));
        co_return refusal ? refusal : std::optional<QString>(QString::fromUtf8(kMoveFailed));
    }
    settle(move, result);
    forget(requestId);
    if (std::holds_alternative<MoveToNewThread>(move.target) && result.targetRoomId)
        spawn(_holder->roomList().loadChatRooms(), "room list after a move");
    co_return std::nullopt;
}

void MessageMovesNotifier::retryUnreached()
{
    // A copy: each run replaces the state as it starts.
    const PendingMoves moves = state();
    for (const PendingMove& move : moves) {
        if (move.status == PendingMoveStatus::failed && !move.refused)
            spawn(run(move.requestId), "move retry");
    }
}

void MessageMovesNotifier::dismiss(const QString& requestId)
{
    const std::optional<PendingMove> move = pendingMove(requestId);
    if (!move)
        return;
    forget(requestId);
    _holder->history().writes().removeMessagesFromRoom(move->fromRoomId, {localMoveMarkerId(requestId)});
}

QCoro::Task<AccessPreview> MessageMovesNotifier::previewMessageMove(QStringList messageIds, MoveTarget target) const
{
    return _steps->chatService().previewMessageMove(std::move(messageIds), std::move(target));
}

QCoro::Task<AccessPreview> MessageMovesNotifier::previewThreadMove(QString threadId, QString targetRoomId) const
{
    return _steps->chatService().previewThreadMove(std::move(threadId), std::move(targetRoomId));
}

QCoro::Task<std::optional<QString>> MessageMovesNotifier::moveThread(bool accessConfirmed, QString targetRoomId,
                                                                     QString threadId)
{
    QPointer<ChatNotifier> holder(_holder);
    ChatService* service = &_steps->chatService();
    std::exception_ptr failure;
    try {
        co_await service->moveThread(accessConfirmed, newRequestId(), targetRoomId, threadId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (holder)
            spawn(holder->roomList().loadChatRooms(), "room list after a thread move");
        co_return std::nullopt;
    }
    if (const std::optional<QString> refusal = messageMovesRefusal(failure, 409, 409))
        co_return refusal;
    if (const std::optional<QString> refusal = messageMovesRefusal(failure, 422, 422))
        co_return refusal;
    co_return QString::fromUtf8(kThreadMoveFailed);
}

QCoro::Task<std::optional<QString>> MessageMovesNotifier::unplace(QString roomId, ChatMessage placed)
{
    _holder->history().writes().removeMessagesFromRoom(roomId, {placed.id}, true);
    QPointer<ChatNotifier> holder(_holder);
    ChatService* service = &_steps->chatService();
    std::exception_ptr failure;
    try {
        co_await service->unplaceMessage(roomId, placed.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return std::nullopt;
    if (holder)
        holder->history().writes().addMessagesToRoom(roomId, {placed});
    if (const std::optional<QString> refusal = messageMovesRefusal(failure, 422, 422))
        co_return refusal;
    co_return QString::fromUtf8(kUnplaceFailed);
}

} // namespace tolvik
