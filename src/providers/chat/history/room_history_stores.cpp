#include "providers/chat/history/room_history_stores.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "models/chat/messages/message_placements.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/message_list.h"
#include "providers/chat/history/messages_notifier.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

void roomHistoryReadFailed(const std::exception& error)
{
    qCDebug(logCategory("chat.history")) << "room history read failed:" << error.what();
}

} // namespace

RoomHistoryStores::RoomHistoryStores(RoomHistoryHost host, MessagesNotifier& messages, MessageCacheNotifier& cache,
                                     ChatDatabaseHelper& database, SourceFactory sourceFactory)
    : _host(std::move(host)), _messages(&messages), _cache(&cache), _database(&database),
      _sourceFactory(std::move(sourceFactory))
{
}

RoomHistoryStores::~RoomHistoryStores()
{
    _alive.invalidate();
}

std::shared_ptr<IMessageSource> RoomHistoryStores::newSource() const
{
    return _sourceFactory();
}

void RoomHistoryStores::keepSelectedRoomBefore(const QString& roomId)
{
    if (!_host.selectedChatId)
        return;
    const std::optional<QString> selected = _host.selectedChatId();
    if (!selected || *selected == roomId)
        return;
    _roomStores.get(*selected);
    _gapDetectors.get(*selected);
    _reconcilers.get(*selected);
}

std::shared_ptr<OrderedMessageStore> RoomHistoryStores::storeFor(const QString& roomId)
{
    return _roomStores.get(roomId).value_or(nullptr);
}

std::shared_ptr<GapDetector> RoomHistoryStores::getOrCreateGapDetector(const QString& roomId)
{
    if (std::optional<std::shared_ptr<GapDetector>> held = _gapDetectors.get(roomId))
        return *held;
    auto detector = std::make_shared<GapDetector>();
    keepSelectedRoomBefore(roomId);
    _gapDetectors.put(roomId, detector);
    return detector;
}

QList<ChatMessage> RoomHistoryStores::dmStoreUpsert(const QString& roomId, const QList<ChatMessage>& messages,
                                                    const QList<ChatMessage>& seed)
{
    const std::shared_ptr<OrderedMessageStore> store = getOrSeedDmStore(roomId, seed);
    store->upsertAll(messages);
    const std::shared_ptr<GapDetector> detector = getOrCreateGapDetector(roomId);
    for (const ChatMessage& message : messages) {
        if (const std::optional<qint64> seq = roomSeqOf(message, roomId))
            detector->observe(*seq);
    }
    return store->toList();
}

std::shared_ptr<OrderedMessageStore> RoomHistoryStores::getOrSeedDmStore(const QString& roomId,
                                                                         const QList<ChatMessage>& held)
{
    std::shared_ptr<OrderedMessageStore> store;
    if (std::optional<std::shared_ptr<OrderedMessageStore>> existing = _roomStores.get(roomId)) {
        store = *existing;
        _gapDetectors.get(roomId); // keeps the detector as recent as its store
        const QList<ChatMessage> cached = heldMessagesFor(roomId);
        addMissingRows(roomId, *store, cached);
        if (!isSameMessageList(held, cached))
            addMissingRows(roomId, *store, held, true);
    } else {
        // A new store takes the held list as it is, rows before the clear time included.
        store = std::make_shared<OrderedMessageStore>(MessageMerger{});
        store->upsertAll(held);
        keepSelectedRoomBefore(roomId);
        _roomStores.put(roomId, store);
        const std::shared_ptr<GapDetector> detector = getOrCreateGapDetector(roomId);
        for (const ChatMessage& message : held) {
            if (const std::optional<qint64> seq = roomSeqOf(message, roomId))
                detector->observe(*seq);
        }
    }
    addMissingRows(roomId, *store, openListRows(roomId), true);
    return store;
}

void RoomHistoryStores::addMissingRows(const QString& roomId, OrderedMessageStore& store,
                                       const QList<ChatMessage>& rows, bool homeOnly)
{
    if (rows.isEmpty())
        return;
    std::optional<Instant> clearedAt;
    if (const std::optional<QString> text = _clearedAtByRoom.value(roomId))
        clearedAt = parseIsoLenient(*text);
    std::shared_ptr<GapDetector> detector;
    for (const ChatMessage& row : rows) {
        if (store.contains(row.id))
            continue;
        if (!row.roomId)
            continue;
        // A row of another room in the room's own cached list is placed here.
        if (*row.roomId != roomId && homeOnly)
            continue;
        if (clearedAt && row.createdAt <= *clearedAt)
            continue;
        store.upsert(row);
        if (const std::optional<qint64> seq = roomSeqOf(row, roomId)) {
            if (!detector)
                detector = getOrCreateGapDetector(roomId);
            detector->observe(*seq);
        }
    }
}

QList<ChatMessage> RoomHistoryStores::heldMessagesFor(const QString& roomId) const
{
    return _cache->state().messagesByChatId.value(roomId);
}

QList<ChatMessage> RoomHistoryStores::openListRows(const QString& roomId) const
{
    if (_host.selectedChatId && _host.selectedChatId() == roomId)
        return _messages->state().messages;
    return {};
}

std::shared_ptr<SyncReconciler> RoomHistoryStores::getOrCreateReconciler(const QString& roomId)
{
    const std::shared_ptr<OrderedMessageStore> store = getOrSeedDmStore(roomId, heldMessagesFor(roomId));
    if (std::optional<std::shared_ptr<SyncReconciler>> existing = _reconcilers.get(roomId)) {
        if ((*existing)->store() == store)
            return *existing;
        // The store was evicted and seeded anew: the old reconciler works on a dead copy.
        (*existing)->dispose();
    }
    const AliveGuard alive = _alive.guard();
    auto reconciler = std::make_shared<SyncReconciler>(
        roomId, store, getOrCreateGapDetector(roomId), newSource(),
        [this, alive, roomId]() -> std::optional<QString> {
            return alive ? _clearedAtByRoom.value(roomId) : std::nullopt;
        });
    keepSelectedRoomBefore(roomId);
    _reconcilers.put(roomId, reconciler);
    return reconciler;
}

QCoro::Task<std::optional<QList<ChatMessage>>> RoomHistoryStores::hydrateReconciler(QString roomId)
{
    const AliveGuard alive = _alive.guard();
    try {
        std::optional<QString> clearedAt = co_await _database->rooms().getRoomClearedAt(roomId);
        if (!alive)
            co_return std::nullopt;
        _clearedAtByRoom.insert(roomId, clearedAt);
        if (!_host.selectedChatId || _host.selectedChatId() != roomId)
            co_return std::nullopt;
        getOrCreateReconciler(roomId);
        _reconcilerRooms.insert(roomId);
        const std::shared_ptr<IMessageSource> source = newSource();
        QList<ChatMessage> page = co_await source->fetchPage(roomId, clearedAt, kHydratePageSize);
        if (!alive)
            co_return std::nullopt;
        ChatDatabaseHelper* database = _database;
        // The database is the session's: each write waits on the holder still being there.
        co_await database->messages().saveMessages(page);
        if (!alive)
            co_return std::nullopt;
        co_await database->syncState().updateSyncStatus(roomId, Clock::instance().now());
        if (!alive)
            co_return std::nullopt;
        co_await database->syncState().markChatFullySynced(roomId);
        if (!alive || !_host.selectedChatId || _host.selectedChatId() != roomId)
            co_return std::nullopt;
        dmStoreUpsert(roomId, page, heldMessagesFor(roomId));
        syncActiveFromReconcilerStore(roomId);
        co_return page;
    } catch (const std::exception& error) {
        roomHistoryReadFailed(error);
    } catch (...) {
        logCaughtFailure(logCategory("chat.history"), "room history read failed", QtDebugMsg);
    }
    co_return std::nullopt;
}

void RoomHistoryStores::syncActiveFromReconcilerStore(const QString& roomId, bool force)
{
    const std::optional<std::shared_ptr<OrderedMessageStore>> store = _roomStores.get(roomId);
    if (!store)
        return;
    const QList<ChatMessage> list = (*store)->toList();
    _cache->setCacheFor(roomId, list);
    if (!_host.showsRoom || !_host.showsRoom(roomId))
        return;
    _messages->setActiveMessages(list, {.force = force, .overrideMessageIds = messageIdsOf(list)});
    if (!list.isEmpty() && _host.markLoadedNonEmpty)
        _host.markLoadedNonEmpty();
}

void RoomHistoryStores::setClearedAt(const QString& roomId, std::optional<QString> clearedAt)
{
    _clearedAtByRoom.insert(roomId, std::move(clearedAt));
}

void RoomHistoryStores::clear()
{
    for (const std::shared_ptr<SyncReconciler>& reconciler : _reconcilers.values())
        reconciler->dispose();
    _roomStores.clear();
    _gapDetectors.clear();
    _reconcilers.clear();
    _clearedAtByRoom.clear();
    _reconcilerRooms.clear();
}

} // namespace tolvik
