#include "providers/chat/history/room_arrivals.h"

#include "core/chat/gap_detector.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "models/chat/messages/message_order.h"
#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/message_list.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_batch.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/message_merger.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/sync/i_message_source.h"
#include "services/chat/sync/sync_reconciler.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/memory/heap_trim.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace tolvik {

namespace {

const char* const kArrivalsSource = "realtime";

Clock& arrivalsClock()
{
    return Clock::instance();
}

// Still being sent, or its file is still on this device: the echo replaces it.
bool arrivalsHeldLocally(const ChatMessage& row)
{
    return row.status == MessageStatus::pending
        || (row.fileUrl && row.fileUrl->startsWith(QLatin1String("file://")));
}

qsizetype arrivalsIndexOf(const QList<ChatMessage>& rows, const QString& id)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id)
            return i;
    }
    return -1;
}

// Whether any shown row is one findMatchingLocalMessage could answer with.
bool arrivalsAnyLocalRow(const QList<ChatMessage>& shown)
{
    return std::any_of(shown.cbegin(), shown.cend(), [](const ChatMessage& row) {
        return row.isOptimistic || row.id.startsWith(QLatin1String("local_"))
            || row.id.startsWith(QLatin1String("optimistic-call-"));
    });
}

// The open list as a batch changes it, without a copy of every row: rows replaced in place and
// rows appended are kept apart, and the whole list is made only when the store takes it whole.
class ArrivalsWorkingRows
{
public:
    explicit ArrivalsWorkingRows(QList<ChatMessage> open) : _open(std::move(open)) {}

    qsizetype size() const { return _open.size() + _appended.size(); }
    const ChatMessage& at(qsizetype i) const
    {
        if (i >= _open.size())
            return _appended.at(i - _open.size());
        const auto replaced = _replaced.constFind(i);
        return replaced != _replaced.cend() ? *replaced : _open.at(i);
    }
    void set(qsizetype i, ChatMessage row)
    {
        if (i >= _open.size())
            _appended[i - _open.size()] = std::move(row);
        else
            _replaced.insert(i, std::move(row));
    }
    void append(ChatMessage row) { _appended.append(std::move(row)); }
    // The first row of the id, as arrivalsIndexOf over the whole list would find it.
    qsizetype indexOf(const QString& id) const
    {
        if (_replaced.isEmpty()) {
            if (const qsizetype at = arrivalsIndexOf(_open, id); at >= 0)
                return at;
        } else {
            for (qsizetype i = 0; i < _open.size(); ++i) {
                if (at(i).id == id)
                    return i;
            }
        }
        const qsizetype appended = arrivalsIndexOf(_appended, id);
        return appended < 0 ? -1 : _open.size() + appended;
    }
    QList<ChatMessage> whole() const
    {
        QList<ChatMessage> rows;
        rows.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            rows.append(at(i));
        return rows;
    }

private:
    const QList<ChatMessage> _open; // shared with the holder's state, never written
    QHash<qsizetype, ChatMessage> _replaced;
    QList<ChatMessage> _appended;
};

// The open list's ids as a batch changes them, without a copy of the set.
class ArrivalsWorkingIds
{
public:
    explicit ArrivalsWorkingIds(QSet<QString> open) : _open(std::move(open)) {}

    bool contains(const QString& id) const
    {
        return _added.contains(id) || (_open.contains(id) && !_removed.contains(id));
    }
    void insert(const QString& id)
    {
        _removed.remove(id);
        _added.insert(id);
    }
    void remove(const QString& id)
    {
        _added.remove(id);
        if (_open.contains(id))
            _removed.insert(id);
    }

private:
    const QSet<QString> _open; // shared with the holder's state, never written
    QSet<QString> _added;
    QSet<QString> _removed;
};

ChatMessage arrivalsDelivered(const ChatMessage& message)
{
    ChatMessage row = message;
    row.isDelivered = true;
    row.isRead = false;
    return row;
}

QCoro::Task<void> arrivalsSave(ChatDatabaseHelper* database, QList<ChatMessage> rows)
{
    try {
        co_await database->messages().saveMessages(std::move(rows));
    } catch (...) {
        // The next catch-up writes them again.
        logCaughtFailure(logCategory("chat.arrivals"), "caching arrived messages", QtDebugMsg);
    }
}

} // namespace

RoomArrivals::RoomArrivals(RoomArrivalsHost host, ChatService& service, ChatDatabaseHelper& database,
                           RoomHistoryStores& stores, RoomMessageWrites& writes, MessagesNotifier& messages,
                           MessageCacheNotifier& cache, RoomsNotifier& rooms)
    : _host(std::move(host))
    , _service(&service)
    , _database(&database)
    , _stores(&stores)
    , _writes(&writes)
    , _messages(&messages)
    , _cache(&cache)
    , _rooms(&rooms)
{
}

RoomArrivals::~RoomArrivals()
{
    clear();
    // Rooms changed just before the end are written still.
    flushRoomSaves();
    _alive.invalidate();
}

std::optional<QString> RoomArrivals::userId() const
{
    return _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
}

void RoomArrivals::clear()
{
    for (TimerHandle& timer : _batchTimers)
        timer.cancel();
    _batchTimers.clear();
    for (TimerHandle& timer : _gapTimers)
        timer.cancel();
    _gapTimers.clear();
    _batches.clear();
    _batchPace.clear();
    _published.reset();
    _gatheredOrder.clear();
    _gathered.clear();
    _gatheredCount = 0;
    _gatherArmed = false;
    ++_gatherGeneration;
}

void RoomArrivals::handleActiveMessageInsert(const QString& roomId, const Json& data)
{
    try {
        const Json* row = inboxRecordIn(data);
        if (!row)
            return;
        std::optional<ChatMessage> message = mapRealtimeRow(*row, userId());
        if (!message) {
            if (_host.syncMessagesInBackground)
                _host.syncMessagesInBackground(roomId);
            return;
        }
        queueActiveMessage(roomId, std::move(*message));
    } catch (...) {
        // A row that cannot be taken is dropped; the next catch-up brings it.
        logCaughtFailure(logCategory("chat.arrivals"), "taking a live message", QtDebugMsg);
    }
}

void RoomArrivals::queueActiveMessage(const QString& roomId, ChatMessage message)
{
    const MessagesState& open = _messages->state();
    if (open.messageIds.contains(message.id)) {
        const qsizetype at = arrivalsIndexOf(open.messages, message.id);
        if (at < 0)
            return;
        if (!arrivalsHeldLocally(open.messages[at])) {
            _writes->adoptServerMetadata(roomId, open.messages[at], message);
            return;
        }
    }
    _batches[roomId].append(std::move(message));
    // A batch already due takes this one along: no timer is made per arrival.
    if (_batchTimers.value(roomId).isActive())
        return;
    scheduleActiveBatch(roomId, _batchPace.waitMs(roomId, arrivalsClock().monotonicMicros() / 1000));
}

qint64 ArrivalBatchPace::waitMs(const QString& roomId, qint64 nowMs) const
{
    const auto room = _rooms.constFind(roomId);
    if (room == _rooms.cend())
        return 0;
    const qint64 gap = std::max({room->gapMs, room->floodGapMs, _shortestGapMs});
    return std::clamp<qint64>(room->startedMs + gap - nowMs, 0, gap);
}

void ArrivalBatchPace::started(const QString& roomId, qint64 nowMs, qsizetype messages)
{
    Room& room = _rooms[roomId];
    const qint64 sinceMs = room.begun ? nowMs - room.startedMs : 0;
    const bool flood = sinceMs > 0 && qint64(messages) * 1000 >= kFloodPerSecond * sinceMs;
    room.floodGapMs = flood ? std::min(std::max(room.floodGapMs, _shortestGapMs) * 2, kFloodLongestGapMs) : 0;
    room.begun = true;
    room.startedMs = nowMs;
}

void ArrivalBatchPace::took(const QString& roomId, qint64 ms)
{
    _rooms[roomId].gapMs = std::clamp(ms * kCostTimes, _shortestGapMs, kLongestGapMs);
}

void RoomArrivals::scheduleActiveBatch(const QString& roomId, qint64 delayMs)
{
    const RoomAreaGuard alive = guard();
    Scheduler* scheduler = &Scheduler::instance();
    _batchTimers[roomId] = scheduler->singleShot(delayMs, [this, alive, roomId, scheduler] {
        if (!alive)
            return;
        _batchTimers.remove(roomId);
        // The last batch's cost, read after this one was asked for, may hold it back further.
        const qint64 startedMs = arrivalsClock().monotonicMicros() / 1000;
        if (const qint64 wait = _batchPace.waitMs(roomId, startedMs); wait > 0) {
            scheduleActiveBatch(roomId, wait);
            return;
        }
        // The batch's list, cache and room changes reach listeners as one delivery.
        batchStateUpdates([&] { processBatchedRealtimeMessages(roomId); });
        // What it set off is told now or, in a held turn, on the next: its cost is read after that.
        scheduler->singleShot(0, [this, alive, roomId, startedMs] {
            if (alive)
                _batchPace.took(roomId, arrivalsClock().monotonicMicros() / 1000 - startedMs);
        });
    });
}

void RoomArrivals::processBatchedRealtimeMessages(const QString& roomId)
{
    const QList<ChatMessage> buffered = std::exchange(_batches[roomId], QList<ChatMessage>());
    if (buffered.isEmpty())
        return;
    _batchPace.started(roomId, arrivalsClock().monotonicMicros() / 1000, buffered.size());
    // What a catch-up builds and lets go goes back to the system once it is over.
    requestHeapTrim();
    // The room was left before its batch ran: the open list is another room's
    // now, so the arrivals go where those of any other room go.
    if (!_host.selectedChatId || _host.selectedChatId() != roomId) {
        for (const ChatMessage& message : buffered)
            gatherGlobalMessage(roomId, message);
        takeInGatheredArrivals();
        return;
    }
    // The open list is the store's own list of the last batch, and the store the same one: only the
    // rows this batch adds or changes go into the store, not the whole list again.
    const std::shared_ptr<OrderedMessageStore> storeNow = _stores->storeFor(roomId);
    const bool onlyChanged = _published && _published->roomId == roomId && storeNow
        && _published->store.lock() == storeNow && isSameMessageList(_published->rows, _messages->state().messages);
    _published.reset();
    ArrivalsWorkingRows working(_messages->state().messages);
    ArrivalsWorkingIds workingIds(_messages->state().messageIds);
    // Where the rows this batch adds or changes are in `working`.
    QList<qsizetype> changedAt;
    const std::optional<QString> user = userId();
    QList<ChatMessage> newRows;
    newRows.reserve(buffered.size());
    QSet<QString> matchedLocalIds;
    bool metadataChanged = false;
    // Only a row still sent from here can be answered by an echo: without one the search is skipped.
    const bool anyLocal = arrivalsAnyLocalRow(_messages->state().messages);
    for (const ChatMessage& arriving : buffered) {
        if (!workingIds.contains(arriving.id)) {
            const std::optional<ChatMessage> local =
                anyLocal ? findMatchingLocalMessage(arriving, matchedLocalIds) : std::nullopt;
            if (!local) {
                const ChatMessage row = arrivalsDelivered(arriving);
                changedAt.append(working.size());
                working.append(row);
                newRows.append(row);
                workingIds.insert(row.id);
                ChatAnalytics::instance().receiveSuccess(row.id, roomId, row.createdAt,
                                                         QString::fromLatin1(kArrivalsSource));
                const bool fromOthers =
                    row.senderId != user.value_or(QString()) || row.whatsappDirection == QLatin1String("inbound");
                const std::optional<QString> open = _host.openRoomId ? _host.openRoomId() : std::nullopt;
                if (user && fromOthers && open && _host.scheduleOpenRoomRead)
                    _host.scheduleOpenRoomRead(*open, *user, row.id);
                continue;
            }
            matchedLocalIds.insert(local->id);
            if (const qsizetype at = working.indexOf(local->id); at >= 0) {
                ChatMessage replaced = arriving;
                replaced.clientKey = local->clientKey;
                working.set(at, std::move(replaced));
                changedAt.append(at);
                workingIds.remove(local->id);
            }
            workingIds.insert(arriving.id);
            newRows.append(arriving);
            continue;
        }
        if (const qsizetype at = working.indexOf(arriving.id); at >= 0) {
            const ChatMessage held = working.at(at);
            if (!arrivalsHeldLocally(held)) {
                if (carriesServerMetadata(held, arriving)) {
                    ChatMessage adopted = held;
                    adopted.metadata = arriving.metadata;
                    working.set(at, adopted);
                    changedAt.append(at);
                    spawn(arrivalsSave(_database, {adopted}), "chat.arrivals metadata");
                    metadataChanged = true;
                }
            } else {
                ChatMessage row = arriving;
                row.isDelivered = true;
                row.isRead = held.isRead;
                row.status = MessageStatus::sent;
                working.set(at, row);
                changedAt.append(at);
                spawn(arrivalsSave(_database, {row}), "chat.arrivals landed row");
            }
        }
        ChatAnalytics::instance().receiveDuplicate(arriving.id, roomId);
    }

    QList<ChatMessage> changed;
    if (onlyChanged) {
        std::sort(changedAt.begin(), changedAt.end());
        changedAt.erase(std::unique(changedAt.begin(), changedAt.end()), changedAt.end());
        changed.reserve(changedAt.size());
        for (const qsizetype at : std::as_const(changedAt))
            changed.append(working.at(at));
    }
    const QList<ChatMessage> upserted = onlyChanged ? changed : working.whole();
    QList<ChatMessage> rows = _stores->reconcilerOwnsRealtime(roomId)
        ? upsertThroughReconciler(roomId, upserted)
        : _stores->dmStoreUpsert(roomId, upserted, _stores->heldMessagesFor(roomId));
    // The store still holds the optimistic rows the echoes replaced (it is topped
    // up from the cached list): they leave it, or the text would show twice.
    QSet<QString> replacedLocalIds;
    for (const QString& id : std::as_const(matchedLocalIds)) {
        if (!workingIds.contains(id))
            replacedLocalIds.insert(id);
    }
    if (!replacedLocalIds.isEmpty()) {
        if (const std::shared_ptr<OrderedMessageStore> store = _stores->storeFor(roomId)) {
            for (const QString& id : std::as_const(replacedLocalIds))
                store->remove(id);
        }
        rows.removeIf([&replacedLocalIds](const ChatMessage& row) { return replacedLocalIds.contains(row.id); });
    }
    _cache->setCacheFor(roomId, rows);
    QSet<QString> ids;
    ids.reserve(rows.size());
    // Read as const: the cache shares the list now, and a writable walk would copy every row.
    for (const ChatMessage& row : std::as_const(rows))
        ids.insert(row.id);
    MessagesNotifier::SetOptions options;
    options.force = metadataChanged;
    options.overrideMessageIds = std::move(ids);
    _messages->setActiveMessages(rows, options);
    // The open list is the store's list only when the holder took it as it is.
    if (const std::shared_ptr<OrderedMessageStore> store = _stores->storeFor(roomId);
        store && isSameMessageList(_messages->state().messages, rows))
        _published = PublishedList{roomId, store, rows};

    if (!newRows.isEmpty()) {
        spawn(arrivalsSave(_database, newRows), "chat.arrivals save");
        spawn(updateChatRoomFromIncomingMessages(roomId, newRows), "chat.arrivals room update");
    }
    // A dropped frame leaves a hole the socket never fills: read it now
    // rather than at the next reconnect.
    if (!newRows.isEmpty() && roomHasGaps(roomId))
        scheduleGapFill(roomId);
}

bool RoomArrivals::roomHasGaps(const QString& roomId) const
{
    const std::shared_ptr<GapDetector> detector = _stores->existingGapDetector(roomId);
    return detector && !detector->detectGaps().isEmpty();
}

void RoomArrivals::scheduleGapFill(const QString& roomId)
{
    if (!_host.fillDetectedGaps || _gapTimers.value(roomId).isActive())
        return;
    const RoomAreaGuard alive = guard();
    _gapTimers[roomId] = Scheduler::instance().singleShot(kGapFillDelayMs, [this, alive, roomId] {
        if (!alive)
            return;
        _gapTimers.remove(roomId);
        if (_host.selectedChatId && _host.selectedChatId() == roomId && roomHasGaps(roomId))
            _host.fillDetectedGaps(roomId);
    });
}

std::optional<ChatMessage> RoomArrivals::findMatchingLocalMessage(const ChatMessage& arriving,
                                                                  const QSet<QString>& taken) const
{
    try {
        const QList<ChatMessage>& shown = _messages->state().messages;
        if (arriving.messageType == MessageType::call) {
            if (const std::optional<QString> session = arriving.callSessionId()) {
                for (const ChatMessage& row : shown) {
                    if (taken.contains(row.id))
                        continue;
                    if ((row.id.startsWith(QLatin1String("optimistic-call-")) || row.isOptimistic)
                        && row.callSessionId() == session)
                        return row;
                }
            }
        }
        const Instant now = arrivalsClock().now();
        for (const ChatMessage& row : shown) {
            if (taken.contains(row.id) || !row.id.startsWith(QLatin1String("local_")))
                continue;
            if (row.senderId != arriving.senderId || row.content != arriving.content
                || row.messageType != arriving.messageType)
                continue;
            // Whole seconds, truncated; a creation time ahead of now matches too.
            if (now.microsSince(row.createdAt) / 1'000'000 < kLocalMatchSeconds)
                return row;
        }
    } catch (...) {
        // No match.
        logCaughtFailure(logCategory("chat.arrivals"), "matching a local row", QtDebugMsg);
    }
    return std::nullopt;
}

QList<ChatMessage> RoomArrivals::upsertThroughReconciler(const QString& roomId, const QList<ChatMessage>& rows)
{
    const std::shared_ptr<SyncReconciler> reconciler = _stores->getOrCreateReconciler(roomId);
    if (!reconciler)
        return rows;
    for (const ChatMessage& row : rows)
        reconciler->onEvent(MessageEvent{MessageEventType::update, row});
    const std::shared_ptr<OrderedMessageStore>& store = reconciler->store();
    return store ? store->toList() : rows;
}

void RoomArrivals::handleGlobalMessageInsert(const QString& roomId, const Json& data)
{
    try {
        if (_host.selectedChatId && _host.selectedChatId() == roomId)
            return;
        const Json* row = inboxRecordIn(data);
        if (!row)
            return;
        if (std::optional<ChatMessage> message = mapRealtimeRow(*row, userId()))
            gatherGlobalMessage(roomId, std::move(*message));
    } catch (...) {
        // Dropped; the room's next catch-up brings it.
        logCaughtFailure(logCategory("chat.arrivals"), "taking a message for another room", QtDebugMsg);
    }
}

void RoomArrivals::gatherGlobalMessage(const QString& roomId, ChatMessage message)
{
    auto it = _gathered.find(roomId);
    if (it == _gathered.end()) {
        _gatheredOrder.append(roomId);
        it = _gathered.insert(roomId, {});
    }
    // A marker moves rows of its room away: what came before it is in place first.
    const bool marker = message.messageType == MessageType::system;
    it->append(std::move(message));
    ++_gatheredCount;
    if (marker) {
        takeInGatheredArrivals();
        return;
    }
    if (_gatherArmed)
        return;
    _gatherArmed = true;
    if (!detail::StateHub::current().isBatching()) {
        // Not inside a socket read's turn: nothing more is coming with it.
        runBeforeNextStateDelivery([this, alive = guard()] {
            if (alive)
                takeInGatheredArrivals();
        });
        return;
    }
    _gatherStartedMs = arrivalsClock().monotonicMicros() / 1000;
    _gatherSeen = _gatheredCount;
    _gatherTurns = 0;
    awaitQuietTurn(++_gatherGeneration);
}

void RoomArrivals::awaitQuietTurn(quint64 generation)
{
    QTimer::singleShot(0, [this, alive = guard(), generation] {
        if (!alive || generation != _gatherGeneration || !_gatherArmed)
            return;
        const bool more = _gatheredCount > _gatherSeen;
        const qint64 waited = arrivalsClock().monotonicMicros() / 1000 - _gatherStartedMs;
        if (more && ++_gatherTurns < kGatherMostTurns && waited < kGatherLongestWaitMs) {
            _gatherSeen = _gatheredCount;
            awaitQuietTurn(generation);
            return;
        }
        // The rooms, caches and previews of the whole spell reach listeners as one delivery.
        batchStateUpdates([this] { takeInGatheredArrivals(); });
    });
}

void RoomArrivals::takeInGatheredArrivals()
{
    _gatherArmed = false;
    ++_gatherGeneration;
    if (_gatheredOrder.isEmpty())
        return;
    const QStringList order = std::exchange(_gatheredOrder, {});
    QHash<QString, QList<ChatMessage>> gathered = std::exchange(_gathered, {});
    _gatheredCount = 0;
    requestHeapTrim();
    const std::optional<QString> user = userId();
    if (!user)
        return;
    QList<ChatMessage> saved;
    QList<QPair<QString, QList<ChatMessage>>> lists;
    QList<QPair<QString, QList<ChatMessage>>> counted;
    for (const QString& roomId : order) {
        QList<ChatMessage> rows = gathered.take(roomId);
        // Opened since they came: they join the open room's next batch.
        if (_host.selectedChatId && _host.selectedChatId() == roomId) {
            for (ChatMessage& row : rows)
                queueActiveMessage(roomId, std::move(row));
            continue;
        }
        QList<ChatMessage> roomCounted;
        takeInRoom(roomId, *user, std::move(rows), saved, lists, roomCounted);
        if (!roomCounted.isEmpty())
            counted.append({roomId, std::move(roomCounted)});
    }
    if (!saved.isEmpty())
        spawn(arrivalsSave(_database, std::move(saved)), "chat.arrivals save");
    _cache->setCachesFor(lists);
    for (auto& [roomId, rows] : counted)
        spawn(updateChatRoomFromIncomingMessages(roomId, std::move(rows)), "chat.arrivals room update");
}

void RoomArrivals::takeInRoom(const QString& roomId, const QString& userId, QList<ChatMessage> rows,
                              QList<ChatMessage>& saved, QList<QPair<QString, QList<ChatMessage>>>& lists,
                              QList<ChatMessage>& counted)
{
    // Reading for an own echo touches the room, as a lookup of it does.
    const bool anyOwn = std::any_of(rows.cbegin(), rows.cend(), [&](const ChatMessage& row) { return row.senderId == userId; });
    const QList<ChatMessage> cached = anyOwn ? _cache->cacheFor(roomId) : _cache->state().messagesByChatId.value(roomId);
    QList<ChatMessage> fresh;
    QHash<QString, qsizetype> freshAt;
    // The cached ids, looked up once per arrival instead of a walk of the list each.
    QSet<QString> cachedIds;
    cachedIds.reserve(cached.size());
    for (const ChatMessage& row : cached)
        cachedIds.insert(row.id);
    bool adopted = false;
    for (ChatMessage& message : rows) {
        if (message.senderId == userId && cachedIds.contains(message.id)) {
            // The user's own echo from this device is listed already.
            if (const qsizetype at = arrivalsIndexOf(cached, message.id); at >= 0) {
                _writes->adoptServerMetadata(roomId, cached[at], message);
                adopted = true;
                continue;
            }
        }
        if (message.senderId == userId) {
            if (const auto at = freshAt.constFind(message.id); at != freshAt.cend()) {
                ChatMessage& held = fresh[*at];
                if (carriesServerMetadata(held, message)) {
                    held.metadata = message.metadata;
                    saved.append(held);
                }
                continue;
            }
        }
        // Delivered here, as arrivalsDelivered makes it, without a copy of its own.
        ChatMessage& row = message;
        row.isDelivered = true;
        row.isRead = false;
        ChatAnalytics::instance().receiveSuccess(row.id, roomId, row.createdAt, QString::fromLatin1(kArrivalsSource));
        saved.append(row);
        if (!freshAt.contains(row.id) && !cachedIds.contains(row.id)) {
            freshAt.insert(row.id, fresh.size());
            fresh.append(row);
        }
        counted.append(std::move(row));
    }
    if (fresh.isEmpty())
        return;
    if (adopted) {
        // An adopted echo changed the cached list meanwhile: merged into that one.
        lists.append({roomId, mergeMessagesById(_cache->cacheFor(roomId), fresh)});
        return;
    }
    // None of the fresh rows is cached: they join the list, which is put in order only when they do not follow it.
    QList<ChatMessage> merged;
    merged.reserve(cached.size() + fresh.size());
    merged.append(cached);
    merged.append(std::move(fresh));
    const auto before = [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; };
    if (!std::is_sorted(merged.cbegin(), merged.cend(), before))
        std::stable_sort(merged.begin(), merged.end(), before);
    lists.append({roomId, std::move(merged)});
}

} // namespace tolvik
