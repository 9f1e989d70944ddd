#include "providers/chat/sends/room_sends.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/messages/message_order.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/message_list.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/sync/sync_engine.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <algorithm>

namespace tolvik {

namespace {

// Diagnostics stay out of coroutine bodies.
void roomSendOutcomesNote(const QString& line)
{
    qCDebug(logCategory("chat.send")).noquote() << line;
}

} // namespace

void RoomSends::finalizeSentRow(const ChatMessage& message)
{
    if (!message.roomId)
        return;
    ChatNotifier& h = *_holder;
    const QString roomId = *message.roomId;
    std::optional<ChatMessage> held;
    if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId))
        held = store->getById(message.id);
    ChatMessage final = message;
    // The server's copy arrived first: its metadata wins.
    if (held && held->serverSeqId)
        final.metadata = held->metadata;
    if (!final.clientKey && held)
        final.clientKey = held->clientKey;
    final.status = MessageStatus::sent;
    final.isDelivered = true;
    const QList<ChatMessage> list = h.history().stores().dmStoreUpsert(roomId, QList<ChatMessage>{final}, _steps->cache().cacheFor(roomId));
    _steps->cache().setCacheFor(roomId, list);
    if (h.openRoomId() == roomId)
        _steps->messages().setActiveMessages(list, {.force = true, .overrideMessageIds = messageIdsOf(list)});
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const ChatMessage& m) { return m.id == final.id; });
    saveStarted(it != list.cend() ? *it : final, "chat.send finalized row saved");
}

void RoomSends::noteSendRefusal(const QString& roomId, const QString& messageId, const QString& text)
{
    ValueNotifier<SendRefusals>& refusals = _steps->container().read(sendRefusalsProvider);
    SendRefusals next = refusals.state();
    next.insert(messageId, text);
    refusals.setState(std::move(next));
    if (text == QLatin1String(kBlockedByPeerText))
        _holder->roomList().setBlockState(roomId, true, std::nullopt);
    else if (text == QLatin1String(kBlocksPeerText))
        _holder->roomList().setBlockState(roomId, std::nullopt, true);
}

QCoro::Task<void> RoomSends::retryV2FailedMessage(QString roomId, QString messageId)
{
    ChatNotifier& h = *_holder;
    OptimisticOutbox* outbox = h.accountOutbox().outbox();
    if (!outbox)
        co_return;
    const AliveGuard alive = _steps->aliveGuard();
    const QList<ChatMessage> failed = outbox->failed();
    const bool queued = std::any_of(failed.cbegin(), failed.cend(), [&](const ChatMessage& m) {
        return m.id == messageId;
    });
    ChatMessage::Changes pending;
    pending.status = MessageStatus::pending;
    pending.retryCount = 0;
    if (queued) {
        co_await outbox->retry(messageId);
    } else {
        // Refused before the outbox existed: the row itself goes into the outbox now.
        std::optional<ChatMessage> row;
        if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId))
            row = store->getById(messageId);
        for (const ChatMessage& cached : _steps->cache().cacheFor(roomId)) {
            if (!row && cached.id == messageId)
                row = cached;
        }
        if (!row)
            row = findMessageById(messageId);
        if (!row)
            row = co_await _steps->chatDb().messages().getMessageById(messageId);
        if (!alive || h.accountOutbox().outbox() != outbox || !row || row->status != MessageStatus::failed
            || row->senderId != outbox->userId())
            co_return;
        bool unkept = false;
        try {
            co_await outbox->enqueue(row->copyWith(pending));
        } catch (const OutboxUnsavedException&) {
            // Still failed, with its text, for another retry; the queue's notice said why.
            logCaughtFailure(logCategory("chat.send"), "retrying a send the disk could not keep");
            unkept = true;
        }
        if (unkept)
            co_return;
    }
    if (!alive || h.accountOutbox().outbox() != outbox)
        co_return;
    changeRow(roomId, messageId, [&pending](const ChatMessage& row) { return row.copyWith(pending); });
    statusStarted(messageId, QStringLiteral("pending"));
    co_await outbox->drain();
}

QCoro::Task<void> RoomSends::discardV2FailedMessage(QString roomId, QString messageId)
{
    ChatNotifier& h = *_holder;
    OptimisticOutbox* outbox = h.accountOutbox().outbox();
    if (!outbox)
        co_return;
    const AliveGuard alive = _steps->aliveGuard();
    co_await outbox->remove(messageId);
    if (!alive || h.accountOutbox().outbox() != outbox)
        co_return;
    withdrawRow(roomId, messageId);
    co_await _steps->chatDb().messages().deleteMessage(messageId);
}

QCoro::Task<void> RoomSends::replacePendingMessageAndSend(QString pendingId, QString fileUrl, QString fileName,
                                                          qint64 fileSize)
{
    const Completer<void> previous = _replaceSendChain;
    Completer<void> mine;
    _replaceSendChain = mine;
    const AliveGuard alive = _steps->aliveGuard();
    try {
        co_await previous.task();
    } catch (...) {
        // An earlier replacement's failure went to its own caller.
        logCaughtFailure(logCategory("chat.send"), "waiting for the earlier replacement", QtDebugMsg);
    }
    std::exception_ptr failure;
    if (alive) {
        try {
            co_await replaceImpl(pendingId, fileUrl, fileName, fileSize);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    mine.complete();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> RoomSends::replaceImpl(QString pendingId, QString fileUrl, QString fileName, qint64 fileSize)
{
    ChatNotifier& h = *_holder;
    const std::optional<User> user = h.isDisposed() ? std::nullopt : _steps->container().read(authProvider).state().user;
    if (!user || user->id.isEmpty())
        co_return;
    const AliveGuard alive = _steps->aliveGuard();
    OptimisticOutbox* outbox = h.accountOutbox().outbox();
    // The placeholder where it is held, whichever room is open now.
    std::optional<ChatMessage> placeholder = findMessageById(pendingId);
    if (!placeholder) {
        const QHash<QString, QList<ChatMessage>> byRoom = _steps->cache().state().messagesByChatId;
        for (auto it = byRoom.cbegin(); it != byRoom.cend() && !placeholder; ++it) {
            for (const ChatMessage& row : it.value()) {
                if (row.id == pendingId) {
                    placeholder = row;
                    break;
                }
            }
        }
    }
    if (!placeholder) {
        placeholder = co_await _steps->chatDb().messages().getMessageById(pendingId);
        if (!alive)
            co_return;
    }
    if (!placeholder) {
        roomSendOutcomesNote("[MSEND] finalize SKIP-null id=" + pendingId);
        co_return;
    }
    if (placeholder->senderId != user->id || !placeholder->roomId)
        co_return;
    const QString roomId = *placeholder->roomId;
    ChatMessage::Changes file;
    file.fileUrl = fileUrl;
    file.fileName = fileName;
    file.fileSize = fileSize;
    const ChatMessage replacement = placeholder->copyWith(file);
    if (h.accountOutbox().outbox() == outbox)
        saveStarted(replacement, "chat.send attachment saved");

    if (outbox) {
        bool unkept = false;
        try {
            co_await outbox->enqueue(replacement);
        } catch (const OutboxEndedException&) {
            roomSendOutcomesNote("[MSEND] finalize SKIP-ended id=" + pendingId);
            co_return;
        } catch (const OutboxUnsavedException&) {
            logCaughtFailure(logCategory("chat.send"), "queueing an uploaded file the disk could not keep");
            unkept = true;
        }
        if (unkept) {
            // Not queued: the row stays in the room as failed, with its file, for a retry.
            if (alive) {
                ChatMessage::Changes failed;
                failed.status = MessageStatus::failed;
                changeRow(roomId, replacement.id, [&failed](const ChatMessage& row) { return row.copyWith(failed); });
            }
            co_return;
        }
        if (alive && h.accountOutbox().outbox() == outbox)
            spawn(outbox->drain(), "chat.send outbox drain (attachment)");
        co_return;
    }

    ChatSendMessageOptions options;
    options.senderAvatar = user->avatarUrl;
    options.fileUrl = fileUrl;
    options.fileName = fileName;
    options.fileSize = fileSize;
    options.replyToId = placeholder->replyToId;
    options.mentions = placeholder->mentions;
    options.aiContext = placeholder->aiContext;
    options.withId = pendingId;
    options.audience = placeholder->chosenSendAudience();
    options.privateTo = placeholder->privateTo;
    std::exception_ptr failure;
    std::optional<ChatMessage> sent;
    try {
        sent = co_await _steps->chatService().sendMessage(placeholder->content, placeholder->messageType, roomId, user->id,
                                                    user->displayName, options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (sent) {
        if (!alive || !_steps->isStill(user->id))
            co_return;
        ChatMessage::Changes landed;
        landed.isDelivered = true;
        landed.isRead = false;
        landed.status = MessageStatus::sent;
        const ChatMessage final = sent->copyWith(landed);
        saveStarted(final, "chat.send attachment sent");
        const QList<ChatMessage> list = h.history().stores().dmStoreUpsert(roomId, QList<ChatMessage>{final}, _steps->cache().cacheFor(roomId));
        if (h.openRoomId() == roomId)
            _steps->messages().setActiveMessages(list, {.force = true, .overrideMessageIds = messageIdsOf(list)});
        _steps->cache().setCacheFor(roomId, list);
        roomSendOutcomesNote("[MSEND] finalize OK id=" + pendingId);
        co_return;
    }
    const QString text = exceptionText(failure);
    roomSendOutcomesNote("[MSEND] finalize ERR id=" + pendingId + " err=" + text);
    if (!alive || !_steps->isStill(user->id))
        co_return;
    if (isNetworkFailure(failure)) {
        // Not queued: the row says why (queueOffline).
        static_cast<void>(co_await queueOffline(replacement, *user));
        co_return;
    }
    setError(QStringLiteral("Failed to send attachment: ") + text);
}

QCoro::Task<void> RoomSends::recoverStuckSendsOnOpen()
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    ChatDatabaseHelper* db = &_steps->chatDb();
    try {
        co_await db->queues().resetStuckUploadsForRetry();
        if (!alive)
            co_return;
        co_await db->queues().resetStuckMessagesForRetry();
    } catch (...) {
        // The queues are reset at the next room opened; reconciling and draining go on.
        logCaughtFailure(logCategory("chat.send"), "resetting stuck sends", QtDebugMsg);
    }
    if (!alive)
        co_return;
    try {
        co_await h.history().sync().reconcileFinalizedFromDb();
    } catch (...) {
        // Rows finalized meanwhile show at the next reconcile.
        logCaughtFailure(logCategory("chat.send"), "reconciling finalized rows", QtDebugMsg);
    }
    if (!alive)
        co_return;
    spawn(h.syncEngine().processAll(), "chat.send offline queues");
}

// ---- texts kept for their author ----

QList<ChatMessage> RoomSends::keptIn(const ChatNotifier& holder, const ChatSteps& steps, const QString& roomId)
{
    const ChatNotifier& h = holder;
    const OptimisticOutbox* outbox = h.accountOutbox().outbox();
    // A session that is ending shows nothing more: the texts wait for the next sign-in.
    if (!outbox || !steps.isStill(outbox->userId()) || h.sessionEnding(outbox->userId()))
        return {};
    QList<ChatMessage> kept;
    for (const ChatMessage& message : outbox->kept()) {
        if (message.roomId == roomId)
            kept.append(withoutOutboxShares(message));
    }
    return kept;
}

QList<ChatMessage> RoomSends::withKept(const ChatNotifier& holder, const ChatSteps& steps, const QString& roomId,
                                       const QList<ChatMessage>& list)
{
    const QSet<QString> ids = messageIdsOf(list);
    QList<ChatMessage> added;
    for (const ChatMessage& kept : keptIn(holder, steps, roomId)) {
        if (!ids.contains(kept.id))
            added.append(kept);
    }
    if (added.isEmpty())
        return list;
    QList<ChatMessage> next = list;
    next.append(added);
    std::stable_sort(next.begin(), next.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; });
    return next;
}

void RoomSends::showKept(OptimisticOutbox& outbox, const QList<ChatMessage>& kept)
{
    ChatNotifier& h = *_holder;
    if (&outbox != h.accountOutbox().outbox() || h.sessionEnding(outbox.userId()))
        return;
    QStringList roomIds;
    for (const ChatMessage& message : kept) {
        if (message.roomId && !roomIds.contains(*message.roomId))
            roomIds.append(*message.roomId);
    }
    for (const QString& roomId : roomIds) {
        if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId)) {
            for (const ChatMessage& text : keptIn(roomId)) {
                if (!store->contains(text.id))
                    store->upsert(text);
            }
        }
        const QList<ChatMessage> cached = _steps->cache().cacheFor(roomId);
        const QList<ChatMessage> withTexts = withKept(roomId, cached);
        if (withTexts.size() != cached.size())
            _steps->cache().setCacheFor(roomId, withTexts);
        if (h.openRoomId() == roomId) {
            const QList<ChatMessage> active = _steps->messages().state().messages;
            const QList<ChatMessage> shown = withKept(roomId, active);
            if (shown.size() != active.size())
                _steps->messages().setActiveMessages(shown, {.overrideMessageIds = messageIdsOf(shown)});
        }
    }
    spawn(outbox.drain(), "chat.send outbox drain (kept)");
}

} // namespace tolvik
