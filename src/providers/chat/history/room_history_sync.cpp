#include "providers/chat/history/room_history_sync.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/message_list.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/sends/room_message_writes.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/memory/heap_trim.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& historySyncLog()
{
    return logCategory("chat.history_sync");
}

void historySyncEnded(const char* what, const std::exception& error)
{
    qCDebug(historySyncLog()) << what << error.what();
}

bool historySyncIsStale(const ChatMessage& message)
{
    return message.status == MessageStatus::pending
        || (message.fileUrl && message.fileUrl->startsWith(QStringLiteral("file://")));
}

bool historySyncFlag(const Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_boolean() && it->get<bool>();
}

std::optional<QString> historySyncText(const Json& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QList<ChatMessage> receivedFromSync(const QList<ChatMessage>& rows, const QSet<QString>& fetchedIds,
                                    const QSet<QString>& heldIds)
{
    QList<ChatMessage> received;
    for (const ChatMessage& row : rows) {
        if (fetchedIds.contains(row.id) || (!row.serverSeqId && !heldIds.contains(row.id)))
            received.append(row);
    }
    return received;
}

RoomHistorySync::RoomHistorySync(RoomHistorySyncHost host, ChatService& service, ChatDatabaseHelper& database,
                                 RoomHistoryStores& stores, RoomMessageWrites& writes, MessagesNotifier& messages,
                                 MessageCacheNotifier& cache)
    : _host(std::move(host)), _service(&service), _database(&database), _stores(&stores), _writes(&writes),
      _messages(&messages), _cache(&cache)
{
}

RoomHistorySync::~RoomHistorySync()
{
    _alive.invalidate();
}

QList<ChatMessage> RoomHistorySync::heldListOf(const QString& roomId) const
{
    return _stores->heldMessagesFor(roomId);
}

bool RoomHistorySync::isOpenRoom(const QString& roomId) const
{
    return _host.openRoomId && _host.openRoomId() == roomId;
}

QCoro::Task<void> RoomHistorySync::syncChatMessages(QString roomId)
{
    const std::optional<QString> trigger = _host.syncTrigger ? _host.syncTrigger() : std::nullopt;
    const QString label = trigger.value_or(QStringLiteral("public-api"));
    std::optional<SinceReason> reason;
    if (trigger == QStringLiteral("reconnect"))
        reason = SinceReason::reconnect;
    const Instant startedAt = Clock::instance().now();
    const RoomAreaGuard alive = guard();
    const bool synced = co_await syncMessagesInBackground(roomId, reason);
    if (!alive)
        co_return;
    // A sync that fetched nothing did not bring the room up to date.
    if (synced) {
        if (_host.recordSyncSuccess)
            _host.recordSyncSuccess(roomId, label, startedAt);
    } else if (_host.recordSyncFailure) {
        _host.recordSyncFailure(roomId, label, startedAt, QString::fromLatin1(kSyncFailed));
    }
}

QCoro::Task<void> RoomHistorySync::refreshMessages()
{
    const std::optional<QString> roomId = _host.selectedChatId ? _host.selectedChatId() : std::nullopt;
    if (roomId)
        co_await syncMessagesInBackground(*roomId);
}

QCoro::Task<bool> RoomHistorySync::syncMessagesInBackground(QString roomId, std::optional<SinceReason> reason,
                                                            bool unionNewestPage)
{
    const RoomAreaGuard alive = guard();
    try {
        const qint64 maxSeq = co_await _database->syncState().getMaxServerSeq(roomId);
        if (!alive)
            co_return false;
        if (maxSeq == 0 && !unionNewestPage)
            co_return true;
        std::optional<QList<ChatMessage>> rows;
        if (maxSeq < 1)
            rows = co_await _service->getMessages(roomId, kSyncPageSize);
        else
            rows = co_await _service->getMessages(roomId, kSyncPageSize, maxSeq, reason);
        if (!alive || !rows)
            co_return false;
        const QSet<QString> fetchedIds = messageIdsOf(*rows);
        if (maxSeq > 0 && unionNewestPage) {
            *rows = co_await unionWithNewestPage(roomId, *rows);
            if (!alive)
                co_return false;
        }
        const std::optional<QString> trigger = _host.syncTrigger ? _host.syncTrigger() : std::nullopt;
        co_await applySyncedMessages(roomId, *rows, fetchedIds, trigger);
        co_return true;
    } catch (const std::exception& error) {
        historySyncEnded("room sync failed:", error);
    } catch (...) {
        logCaughtFailure(historySyncLog(), "room sync failed", QtDebugMsg);
    }
    co_return false;
}

QCoro::Task<QList<ChatMessage>> RoomHistorySync::unionWithNewestPage(QString roomId, QList<ChatMessage> rows)
{
    const std::optional<QList<ChatMessage>> newest = co_await _service->getMessages(roomId, kNewestPageSize);
    if (!newest || newest->isEmpty())
        co_return rows;
    QList<ChatMessage> merged = rows;
    QHash<QString, qsizetype> indexById;
    for (qsizetype i = 0; i < merged.size(); ++i)
        indexById.insert(merged[i].id, i);
    for (const ChatMessage& message : *newest) {
        const auto it = indexById.constFind(message.id);
        if (it != indexById.cend()) {
            merged[*it] = message;
        } else {
            indexById.insert(message.id, merged.size());
            merged.append(message);
        }
    }
    co_return merged;
}

QCoro::Task<void> RoomHistorySync::applySyncedMessages(QString roomId, QList<ChatMessage> rows,
                                                       QSet<QString> fetchedIds, std::optional<QString> trigger)
{
    if (rows.isEmpty()) {
        if (isOpenRoom(roomId) && _messages->state().messages.isEmpty() && _host.markOpenRoomLoaded)
            _host.markOpenRoomLoaded(false);
        co_return;
    }
    const QString source = trigger == QStringLiteral("reconnect") ? QStringLiteral("poll") : QStringLiteral("backend");
    const QList<ChatMessage> received = receivedFromSync(rows, fetchedIds, messageIdsOf(heldListOf(roomId)));
    for (const ChatMessage& row : received)
        ChatAnalytics::instance().receiveSuccess(row.id, roomId, row.createdAt, source);

    const RoomAreaGuard alive = guard();
    co_await _database->messages().saveMessages(rows);
    if (!alive)
        co_return;
    co_await _database->syncState().updateSyncStatus(roomId, Clock::instance().now());
    if (!alive)
        co_return;
    _host.prefetchMedia(rows);
    updatePreviews(roomId, rows, received);

    QList<ChatMessage> merged = mergeMessages(heldListOf(roomId), rows, roomId, true);
    if (isOpenRoom(roomId)) {
        const QSet<QString> mergedIds = messageIdsOf(merged);
        QList<ChatMessage> extra;
        for (const ChatMessage& row : _messages->state().messages) {
            if (row.roomId == roomId && !mergedIds.contains(row.id))
                extra.append(row);
        }
        // Optimistic rows the server has not echoed yet stay on screen.
        if (!extra.isEmpty())
            merged = mergeMessages(merged, extra, roomId);
        _messages->setActiveMessages(merged);
        _cache->setCacheFor(roomId, merged);
        if (!merged.isEmpty() && _host.markOpenRoomLoaded)
            _host.markOpenRoomLoaded(true);
    } else {
        _cache->setCacheFor(roomId, merged);
    }
}

void RoomHistorySync::updatePreviews(const QString& roomId, const QList<ChatMessage>& rows,
                                     const QList<ChatMessage>& received)
{
    if (!_host.updateRoomFromIncomingMessage)
        return;
    try {
        qsizetype newestIndex = 0;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            if (rows[i].createdAt >= rows[newestIndex].createdAt)
                newestIndex = i;
        }
        const ChatMessage& newest = rows[newestIndex];
        QList<ChatMessage> previews;
        for (const ChatMessage& row : received) {
            if (row.id != newest.id)
                previews.append(row);
        }
        previews.append(newest);
        std::stable_sort(previews.begin(), previews.end(),
                         [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
        for (const ChatMessage& message : previews)
            _host.updateRoomFromIncomingMessage(roomId, message);
    } catch (...) {
        logCaughtFailure(historySyncLog(), "room preview update failed", QtDebugMsg);
    }
}

QList<ChatMessage> RoomHistorySync::mergeMessages(const QList<ChatMessage>& held, const QList<ChatMessage>& incoming,
                                                  const QString& chatId, bool isDm)
{
    if (isDm)
        return _stores->dmStoreUpsert(chatId, incoming, held);
    return mergeMessagesById(held, incoming);
}

QCoro::Task<void> RoomHistorySync::reconcileRoom(QString roomId)
{
    const RoomAreaGuard alive = guard();
    try {
        std::optional<ReconcileCursor> cursor = reconcileCursorOf(roomId);
        if (!cursor) {
            const std::optional<ChatSyncStateStore::KeysetCursor> stored =
                co_await _database->syncState().roomReconcileCursor(roomId);
            if (!alive)
                co_return;
            if (stored)
                cursor = ReconcileCursor{stored->after, stored->afterId};
            else
                cursor = oldestHeldCursor(roomId);
        }
        for (int page = 0; page < kReconcilePages; ++page) {
            std::optional<QString> after;
            std::optional<QString> afterId;
            if (cursor) {
                after = cursor->after;
                afterId = cursor->afterId;
            }
            const RoomReconcile answer = co_await _service->fetchRoomReconcile(roomId, after, afterId);
            if (!alive)
                co_return;
            QStringList dismissed;
            QList<ChatMessage> changed;
            for (const Json& row : answer.messages) {
                if (!row.is_object())
                    continue;
                const std::optional<QString> id = historySyncText(row, "id");
                if (historySyncFlag(row, "dismissed")) {
                    if (id)
                        dismissed.append(*id);
                    continue;
                }
                if (historySyncFlag(row, "unplaced")) {
                    if (id) {
                        if (_host.uncountPlacement)
                            _host.uncountPlacement(roomId, *id);
                        _writes->removeMessagesFromRoom(roomId, {*id}, true);
                    }
                    continue;
                }
                if (std::optional<ChatMessage> message = ChatService::mapServerRow(row, _service->signedInUserId()))
                    changed.append(std::move(*message));
            }
            if (!dismissed.isEmpty()) {
                _writes->removeMessagesFromRoom(roomId, dismissed);
                spawn(_database->rooms().deleteMessagesInRoom(roomId, dismissed), "delete dismissed messages");
            }
            if (!changed.isEmpty()) {
                _stores->dmStoreUpsert(roomId, changed, heldListOf(roomId));
                _stores->syncActiveFromReconcilerStore(roomId, true);
                spawn(_database->messages().saveMessages(changed), "save reconciled messages");
                if (_host.refreshPreviewFromChanges)
                    _host.refreshPreviewFromChanges(roomId, changed);
                requestHeapTrim(); // the page's rows and the lists remade from the changed room
            }
            const bool hasCursor = answer.nextCursor && !answer.nextCursor->isEmpty();
            if (hasCursor) {
                cursor = ReconcileCursor{*answer.nextCursor, answer.nextCursorId};
                _reconcileCursors.insert(roomId, *cursor);
                spawn(_database->syncState().setRoomReconcileCursor(roomId, cursor->after, cursor->afterId),
                      "store reconcile cursor");
            }
            if (!answer.hasMore || !hasCursor)
                break;
        }
    } catch (const std::exception& error) {
        historySyncEnded("room reconcile ended:", error);
    } catch (...) {
        logCaughtFailure(historySyncLog(), "room reconcile ended", QtDebugMsg);
    }
}

std::optional<ReconcileCursor> RoomHistorySync::reconcileCursorOf(const QString& roomId) const
{
    const auto it = _reconcileCursors.constFind(roomId);
    if (it == _reconcileCursors.cend())
        return std::nullopt;
    return it.value();
}

std::optional<ReconcileCursor> RoomHistorySync::oldestHeldCursor(const QString& roomId) const
{
    std::optional<Instant> oldest;
    for (const ChatMessage& message : heldListOf(roomId)) {
        if (message.isOptimistic)
            continue;
        const Instant at = message.updatedAt.value_or(message.createdAt);
        if (!oldest || at < *oldest)
            oldest = at;
    }
    if (!oldest)
        return std::nullopt;
    return ReconcileCursor{formatWireTime(*oldest), std::nullopt};
}

QCoro::Task<void> RoomHistorySync::reconcileFinalizedFromDb()
{
    const RoomAreaGuard alive = guard();
    try {
        const QList<ChatMessage> active = _messages->state().messages;
        if (std::none_of(active.cbegin(), active.cend(), historySyncIsStale))
            co_return;
        QList<ChatMessage> next;
        next.reserve(active.size());
        bool replaced = false;
        for (const ChatMessage& message : active) {
            if (!historySyncIsStale(message)) {
                next.append(message);
                continue;
            }
            const std::optional<ChatMessage> stored = co_await _database->messages().getMessageById(message.id);
            if (!alive)
                co_return;
            if (stored && stored->status == MessageStatus::sent
                && !(stored->fileUrl && stored->fileUrl->startsWith(QStringLiteral("file://")))) {
                ChatMessage final = *stored;
                final.isDelivered = true;
                next.append(std::move(final));
                replaced = true;
            } else {
                next.append(message);
            }
        }
        if (replaced)
            setMessagesAndUpdateCache(next, _messages->state().messageIds, true);
    } catch (const std::exception& error) {
        historySyncEnded("finalized rows not read:", error);
    } catch (...) {
        logCaughtFailure(historySyncLog(), "finalized rows not read", QtDebugMsg);
    }
}

void RoomHistorySync::setMessagesAndUpdateCache(const QList<ChatMessage>& list, std::optional<QSet<QString>> messageIds,
                                                bool force)
{
    const std::optional<QString> roomId = _host.openRoomId ? _host.openRoomId() : std::nullopt;
    if (!roomId) {
        _messages->setActiveMessages(list, {.force = force,
                                            .overrideMessageIds = messageIds ? *messageIds : messageIdsOf(list)});
        return;
    }
    QList<ChatMessage> kept;
    kept.reserve(list.size());
    for (const ChatMessage& message : list) {
        if (message.roomId == *roomId)
            kept.append(message);
    }
    const QSet<QString> ids = messageIds ? *messageIds : messageIdsOf(kept);
    if (!force) {
        const auto cached = _cache->state().messagesByChatId.constFind(*roomId);
        if (cached != _cache->state().messagesByChatId.cend() && cached.value().size() == kept.size()
            && ids.size() == _messages->state().messageIds.size() && listsHaveSameIds(cached.value(), kept))
            return;
    }
    _messages->setActiveMessages(kept, {.force = force, .overrideMessageIds = ids});
    _cache->setCacheFor(*roomId, kept);
}

bool RoomHistorySync::listsHaveSameIds(const QList<ChatMessage>& cached, const QList<ChatMessage>& next)
{
    if (cached.size() != next.size())
        return false;
    if (isSameMessageList(cached, next))
        return true;
    // Messages are values here: the same message is an equal copy of it.
    for (qsizetype i = 0; i < cached.size(); ++i) {
        if (cached[i].id != next[i].id || !(cached[i] == next[i]))
            return false;
    }
    return true;
}

} // namespace tolvik
