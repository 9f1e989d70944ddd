#include "providers/chat/sends/room_sends.h"

#include "core/chat/pending_room_ids.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "models/chat/rooms/chat_audience.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <algorithm>

namespace tolvik {

namespace {

bool roomSendOriginsKeptOrSent(KeepResult result)
{
    return result == KeepResult::saved || result == KeepResult::alreadySent;
}

bool roomSendOriginsPendingRoom(const QString& roomId)
{
    return roomId.startsWith(QLatin1String("pending:")) || isPendingRoomId(roomId);
}

// Diagnostics stay out of coroutine bodies.
void roomSendOriginsNote(const QString& line)
{
    qCDebug(logCategory("chat.send")).noquote() << line;
}

// A failed save is only printed: the row stays shown and the outbox holds it.
QCoro::Task<void> roomSendOriginsSaveQueued(ChatDatabaseHelper* db, QList<ChatMessage> rows, QString roomId)
{
    QString failure;
    try {
        co_await db->messages().saveMessages(std::move(rows));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty())
        roomSendOriginsNote(QStringLiteral("[queue-text] %1 save failed: %2").arg(roomId, failure));
}

} // namespace

std::optional<SendOrigin> RoomSends::originIn(const QString& roomId, const std::optional<QString>& expectedAuthorId) const
{
    const ChatNotifier& h = *_holder;
    if (h.isDisposed())
        return std::nullopt;
    const std::optional<User> user = _steps->container().read(authProvider).state().user;
    if (!user || user->id.isEmpty())
        return std::nullopt;
    if (h.sessionEnding(user->id))
        return std::nullopt;
    if (expectedAuthorId && *expectedAuthorId != user->id)
        return std::nullopt;
    return SendOrigin(*user, roomId);
}

SendPermit RoomSends::actingAs(const QString& authorId) const
{
    const ChatSteps* steps = _steps;
    const AliveGuard alive = steps->aliveGuard();
    SendPermit permit;
    permit.ownerUserId = authorId;
    permit.maySend = [steps, alive, authorId] { return alive && steps->isStill(authorId); };
    permit.isRefused = [steps, alive, authorId] { return !(alive && steps->isStill(authorId)); };
    return permit;
}

QCoro::Task<DirectSend<ChatMessage>> RoomSends::postWritten(SendOrigin origin, QString content, PostOptions options)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    const User author = origin.user();
    const ChatMessage row = origin.text(content, options.mentions, options.isForwarded);
    const bool keep = options.keep;
    const ChatNotifier* holder = &h;
    const ChatSteps* steps = _steps;
    std::function<bool()> keepInstead = [holder, steps, alive, keep, authorId = author.id] {
        if (!keep)
            return false;
        if (!alive || !steps->isStill(authorId))
            return true;
        return holder->sessionEnding(authorId);
    };
    ChatService* service = &_steps->chatService();
    ChatSendMessageOptions sendOptions;
    sendOptions.senderAvatar = author.avatarUrl;
    sendOptions.mentions = options.mentions;
    sendOptions.isForwarded = options.isForwarded;
    sendOptions.withId = origin.localId();
    sendOptions.permit = actingAs(author.id);
    std::function<QCoro::Task<ChatMessage>()> send = [service, content, roomId = origin.roomId(), author,
                                                      sendOptions]() -> QCoro::Task<ChatMessage> {
        co_return co_await service->sendMessage(content, MessageType::text, roomId, author.id, author.displayName,
                                                sendOptions);
    };
    DirectSend<ChatMessage> outcome =
        co_await _steps->options().outbox->sendDirect<ChatMessage>(row, std::move(keepInstead), std::move(send));
    if (outcome.result && alive && _steps->isStill(author.id)) {
        previewStarted(origin.roomId(), *outcome.result);
        if (h.openRoomId() == origin.roomId())
            finalizeSentRow(*outcome.result);
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> RoomSends::postTextToRoom(QString roomId, QString content, SendOrigin origin,
                                                              QList<MessageMention> mentions)
{
    if (origin.roomId() != roomId)
        co_return std::nullopt;
    std::optional<DirectSend<ChatMessage>> outcome;
    try {
        PostOptions options{.mentions = std::move(mentions)};
        outcome = co_await postWritten(origin, content, std::move(options));
    } catch (...) {
        co_return std::nullopt;
    }
    if (outcome->result)
        co_return outcome->result->id;
    if (outcome->keepResult && roomSendOriginsKeptOrSent(*outcome->keepResult))
        co_return origin.localId();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> RoomSends::keepWritten(SendOrigin origin, QString content, MessageType messageType,
                                                           KeepOptions options)
{
    if (messageType != MessageType::text || options.fileUrl
        || (options.localFilePath && !options.localFilePath->isEmpty()) || roomSendOriginsPendingRoom(origin.roomId()))
        co_return std::nullopt;
    if (options.replyToId && (!origin.replyParent() || origin.replyParent()->id != *options.replyToId))
        co_return std::nullopt;
    ChatMessage row = origin.text(content, options.mentions.value_or(QList<MessageMention>()), false,
                                  options.replyToId);
    row = inReplyAudience(inChosenAudience(row, options.privateTo, options.audience), origin.replyParent());
    row = withOutboxShares(row, options.shareUnreadable);
    const KeepResult result = co_await keepForAuthor(row);
    if (roomSendOriginsKeptOrSent(result))
        co_return row.id;
    co_return std::nullopt;
}

QCoro::Task<KeepResult> RoomSends::keepForAuthor(ChatMessage message)
{
    if (OptimisticOutbox* outbox = _holder->accountOutbox().outbox(); outbox && outbox->userId() == message.senderId)
        co_return co_await outbox->keep(std::move(message));
    co_return co_await _steps->options().outbox->keepForAuthor(std::move(message));
}

QCoro::Task<void> RoomSends::queueTextInRoom(QString roomId, QString content, QString messageId)
{
    ChatNotifier& h = *_holder;
    const std::optional<User> user = h.isDisposed() ? std::nullopt : _steps->container().read(authProvider).state().user;
    OptimisticOutbox* outbox = h.accountOutbox().outbox();
    if (!user || user->id.isEmpty() || !outbox)
        throw SendStateError(QStringLiteral("You are signed out."));
    const ChatMessage row = pendingTextRow(*user, messageId, roomId, Clock::instance().now(), content, {});
    if (h.sessionEnding(user->id)) {
        if (!roomSendOriginsKeptOrSent(co_await keepForAuthor(row)))
            throw SendStateError(QStringLiteral("The reply could not be kept for you."));
        co_return;
    }
    _steps->cache().append(roomId, row);
    if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId))
        store->upsert(row);
    const bool open = h.openRoomId() == roomId;
    if (open)
        _steps->messages().appendActive(row);
    spawn(roomSendOriginsSaveQueued(&_steps->chatDb(), {row}, roomId), "chat.send queued text saved");
    h.actions().sentMessages().record(messageId);
    const std::optional<ChatRoom> target = open ? h.state().selectedChat : listedRoom(_steps->rooms().state().chatRooms, roomId);
    if (target)
        openPendingAgentTurns(messageId, user->id, std::nullopt, std::nullopt, target);

    const AliveGuard alive = _steps->aliveGuard();
    bool unkept = false;
    try {
        co_await outbox->enqueue(row);
    } catch (const OutboxUnsavedException&) {
        logCaughtFailure(logCategory("chat.send"), "queueing a reply the disk could not keep");
        unkept = true;
    }
    if (unkept) {
        // Kept nowhere: it leaves the room, and the caller, who still has the text, is told.
        if (alive)
            withdrawRow(roomId, messageId);
        throw SendStateError(QStringLiteral("The reply could not be saved on this device, so it was not sent."));
    }
    co_await outbox->drain();
    if (!alive || h.accountOutbox().outbox() != outbox)
        co_return;
    co_await outbox->attempted(messageId);
    if (!alive || h.accountOutbox().outbox() != outbox)
        co_return;
    const QList<ChatMessage> failed = outbox->failed();
    if (std::none_of(failed.cbegin(), failed.cend(), [&](const ChatMessage& m) { return m.id == messageId; }))
        co_return;
    co_await discardV2FailedMessage(roomId, messageId);
    if (!alive || h.accountOutbox().outbox() != outbox)
        co_return;
    _steps->cache().remove(roomId, messageId);
    throw SendStateError(QStringLiteral("The reply could not be sent."));
}

QCoro::Task<std::optional<QString>> RoomSends::sendTextToRoom(QString roomId, QString content, SendOrigin origin)
{
    if (std::optional<QString>(origin.user().id) == _holder->signedInUserId()) {
        if (_holder->openRoomId() == roomId) {
            SendOptions options;
            options.origin = origin;
            co_return co_await sendMessage(content, MessageType::text, std::move(options));
        }
        co_return co_await postTextToRoom(roomId, content, origin);
    }
    if (origin.roomId() == roomId) {
        KeepOptions options;
        co_return co_await keepWritten(origin, content, MessageType::text, std::move(options));
    }
    co_return std::nullopt;
}

} // namespace tolvik
