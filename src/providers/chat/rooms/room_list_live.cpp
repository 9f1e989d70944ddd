#include "providers/chat/rooms/room_list_live.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "services/chat/chat_service.h"
#include "services/chat/sync/catchup_cursor.h"
#include "services/chat/sync/since_reason.h"
#include "services/gateway/chat_inbox_router.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/memory/heap_trim.h"

#include <QObject>

#include <exception>
#include <vector>

namespace tolvik {

namespace {

const QLoggingCategory& roomListLiveLog()
{
    return logCategory("chat.room_list");
}

} // namespace

QString RoomSyncHealth::describe(Instant now) const
{
    const QString last = lastSuccessAt ? QString::number(now.microsSince(*lastSuccessAt) / 1'000'000)
                                             + QStringLiteral("s ago")
                                       : QStringLiteral("never");
    QString text = QStringLiteral("_SyncHealth(last=") + last + QStringLiteral(", src=") + source
        + QStringLiteral(", ") + QString::number(durationMs) + QStringLiteral("ms, fails=")
        + QString::number(failures);
    if (error)
        text += QStringLiteral(", err=") + *error;
    return text + QLatin1Char(')');
}

std::function<void()> roomListLiveEventsOf(ChatInboxRouter& router, std::function<void(InboxEvent)> sink)
{
    auto* context = new QObject;
    QObject::connect(&router, &ChatInboxRouter::rooms, context,
                     [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
    return [context] { delete context; };
}

RoomListLive::RoomListLive(RoomListLiveHost host, ChatService& service, ChatDatabaseHelper& database,
                           RoomsNotifier& rooms)
    : _host(std::move(host)), _service(&service), _database(&database), _rooms(&rooms)
{
}

RoomListLive::~RoomListLive()
{
    dispose();
}

bool RoomListLive::ownerAlive() const
{
    return !_disposed && static_cast<bool>(guard());
}

qint64 RoomListLive::nowMicros() const
{
    return Clock::instance().monotonicMicros();
}

void RoomListLive::startRoomListLive()
{
    if (_catchUp || _disposed)
        return;
    GatewayCatchUp<InboxEvent>::Options options;
    options.onConnect = _host.onConnect;
    const AliveGuard alive = _alive.guard();
    auto apply = [this, alive](InboxEvent) -> QCoro::Task<void> {
        // Whatever the event holds, the whole list is read again.
        if (alive)
            scheduleRoomListReload();
        co_return;
    };
    auto fetch = [this, alive]() -> QCoro::Task<void> {
        if (alive)
            co_await loadRoomList(true);
    };
    auto events = _host.roomEvents;
    _catchUp = std::make_unique<GatewayCatchUp<InboxEvent>>(std::move(apply), std::move(fetch), std::move(events),
                                                             std::move(options));
}

void RoomListLive::scheduleRoomListReload()
{
    _roomListReloadTimer.cancel();
    _roomListReloadTimer = TimerHandle();
    if (!ownerAlive())
        return;
    if (_lastRoomListReloadAt && nowMicros() - *_lastRoomListReloadAt < kReloadSpacingMs * 1000) {
        const AliveGuard alive = _alive.guard();
        _roomListReloadTimer = Scheduler::instance().singleShot(kReloadSpacingMs, [this, alive] {
            if (alive)
                reloadRoomListNow();
        });
        return;
    }
    reloadRoomListNow();
}

void RoomListLive::reloadRoomListNow()
{
    _roomListReloadTimer = TimerHandle();
    if (!ownerAlive())
        return;
    if (_roomListLoad) {
        _roomListReloadAgain = true;
        return;
    }
    spawn(runReload(), "chat.room_list reload");
}

QCoro::Task<void> RoomListLive::runReload()
{
    const RoomAreaGuard alive = guard();
    try {
        co_await loadRoomList(false);
    } catch (...) {
        // The next room event or reconnect tries again.
        logCaughtFailure(roomListLiveLog(), "room list reload", QtDebugMsg);
        co_return;
    }
    if (alive && !_disposed && _host.maybeAutoOpenSentThread)
        _host.maybeAutoOpenSentThread();
}

QCoro::Task<void> RoomListLive::loadRoomList(bool verifyCounts)
{
    const RoomAreaGuard alive = guard();
    while (_roomListLoad) {
        const Completer<void> running = *_roomListLoad;
        try {
            co_await running.task();
        } catch (...) {
            // That load's own caller hears of its failure.
            logCaughtFailure(logCategory("chat.room_list"), "waiting for the running room list load", QtDebugMsg);
        }
        if (!alive)
            co_return;
    }
    if (!ownerAlive())
        co_return;
    _lastRoomListReloadAt = nowMicros();
    const Completer<void> done;
    _roomListLoad = done;
    std::exception_ptr failure;
    try {
        co_await _host.loadChatRooms(verifyCounts);
        if (alive && !_disposed && _host.refreshParticipantsForRooms)
            co_await _host.refreshParticipantsForRooms(_rooms->state().chatRooms);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        _roomListLoad.reset();
        _lastRoomListReloadAt = nowMicros();
        if (_roomListReloadAgain && ownerAlive()) {
            _roomListReloadAgain = false;
            scheduleRoomListReload();
        }
    }
    // Waiters resume only now, after the follow-up reload was scheduled.
    Completer<void> landing = done;
    if (failure)
        landing.fail(failure);
    else
        landing.complete();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> RoomListLive::syncRecentChats(int count)
{
    const RoomAreaGuard alive = guard();
    const std::optional<QString> open = _host.selectedChatId ? _host.selectedChatId() : std::nullopt;
    QStringList considered;
    const QList<ChatRoom> listed = _rooms->state().chatRooms;
    for (qsizetype i = 0; i < std::min<qsizetype>(count, listed.size()); ++i) {
        if (listed[i].id != open && !considered.contains(listed[i].id))
            considered.append(listed[i].id);
    }
    if (considered.isEmpty())
        co_return;

    // Their last sequences in one read of the file.
    QHash<QString, qint64> read;
    try {
        read = co_await _database->syncState().getMaxServerSeqs(considered);
    } catch (...) {
        logCaughtFailure(roomListLiveLog(), "last sequences not read", QtDebugMsg);
    }
    QMap<QString, qint64> sequences;
    for (const QString& roomId : considered)
        sequences.insert(roomId, read.value(roomId, 0));
    if (!alive)
        co_return;
    const CatchupPartition partition = partitionCatchupRooms(sequences);
    QStringList priority;
    for (qsizetype i = 0; i < considered.size(); ++i) {
        if (i < kPriorityRooms || partition.reload.contains(considered[i]))
            priority.append(considered[i]);
    }
    co_await syncRoomsByBatch(partition.bySequence, priority);
}

QCoro::Task<void> RoomListLive::syncRoomsByBatch(QMap<QString, qint64> cursors, QStringList priority)
{
    const RoomAreaGuard alive = guard();
    const Instant startedAt = Clock::instance().now();

    // One read for every room: thousands of rooms are not thousands of trips to the database.
    QHash<QString, QString> cleared;
    try {
        cleared = co_await _database->rooms().getRoomsClearedAt(priority);
    } catch (...) {
        logCaughtFailure(roomListLiveLog(), "cleared-at marks not read", QtDebugMsg);
    }
    if (!alive)
        co_return;
    ChatService::RoomClearedAtList newestAsked;
    for (const QString& roomId : priority) {
        const auto mark = cleared.constFind(roomId);
        newestAsked.append({roomId, mark == cleared.constEnd() ? std::nullopt : std::optional<QString>(*mark)});
    }

    ChatService::RoomSeqList sinceAsked;
    for (auto it = cursors.cbegin(); it != cursors.cend(); ++it)
        sinceAsked.append({it.key(), it.value()});
    QCoro::Task<std::optional<ChatService::RoomMessages>> sinceRead =
        _service->getMessagesSinceBatch(sinceAsked, SinceReason::reconnect);
    QCoro::Task<std::optional<ChatService::RoomMessages>> newestRead =
        _service->getNewestMessagesBatch(newestAsked);
    const std::optional<ChatService::RoomMessages> since = co_await std::move(sinceRead);
    const std::optional<ChatService::RoomMessages> newest = co_await std::move(newestRead);
    if (!alive)
        co_return;

    QStringList roomIds = cursors.keys();
    for (const QString& roomId : priority) {
        if (!cursors.contains(roomId))
            roomIds.append(roomId);
    }
    std::vector<QCoro::Task<void>> syncs;
    syncs.reserve(size_t(roomIds.size()));
    for (const QString& roomId : roomIds)
        syncs.push_back(syncOneRoom(roomId, cursors.contains(roomId), since, newest, startedAt));
    for (QCoro::Task<void>& sync : syncs)
        co_await std::move(sync);
    // The answers of every room are let go: their pages go back.
    if (alive)
        requestHeapTrim();
}

QCoro::Task<void> RoomListLive::syncOneRoom(QString roomId, bool hasCursor,
                                            std::optional<QMap<QString, QList<ChatMessage>>> since,
                                            std::optional<QMap<QString, QList<ChatMessage>>> newest,
                                            Instant startedAt)
{
    const RoomAreaGuard alive = guard();
    const QString source = QString::fromLatin1(kReconnectSource);
    const std::optional<QMap<QString, QList<ChatMessage>>>& answer = hasCursor ? since : newest;
    if (!answer) {
        recordSyncFailure(roomId, source, startedAt, QString::fromLatin1(kCatchUpFailed));
        co_return;
    }
    try {
        QList<ChatMessage> combined = answer->value(roomId);
        QSet<QString> fetchedIds;
        QHash<QString, qsizetype> at;
        for (qsizetype i = 0; i < combined.size(); ++i) {
            fetchedIds.insert(combined[i].id);
            at.insert(combined[i].id, i);
        }
        if (newest && hasCursor) {
            // The newest page wins for an id both answers hold.
            for (const ChatMessage& message : newest->value(roomId)) {
                if (const auto found = at.constFind(message.id); found != at.cend()) {
                    combined[found.value()] = message;
                } else {
                    at.insert(message.id, combined.size());
                    combined.append(message);
                }
            }
        }
        if (_host.applySyncedMessages)
            co_await _host.applySyncedMessages(roomId, std::move(combined), std::move(fetchedIds), source);
        if (!alive)
            co_return;
        recordSyncSuccess(roomId, source, startedAt);
    } catch (...) {
        if (alive)
            recordSyncFailure(roomId, source, startedAt, exceptionText(std::current_exception()));
    }
}

void RoomListLive::recordSyncSuccess(const QString& roomId, const QString& source, Instant startedAt)
{
    const Instant now = Clock::instance().now();
    RoomSyncHealth health;
    health.lastSuccessAt = now;
    health.source = source;
    health.durationMs = now.millisSince(startedAt);
    _syncHealth.insert(roomId, health);
}

void RoomListLive::recordSyncFailure(const QString& roomId, const QString& source, Instant startedAt,
                                     const QString& error)
{
    const Instant now = Clock::instance().now();
    const std::optional<RoomSyncHealth> previous = syncHealthOf(roomId);
    RoomSyncHealth health;
    health.lastSuccessAt = previous ? previous->lastSuccessAt : std::nullopt;
    health.source = source;
    health.durationMs = now.millisSince(startedAt);
    health.failures = previous ? previous->failures + 1 : 1;
    health.error = error;
    _syncHealth.insert(roomId, health);
    qCDebug(roomListLiveLog()) << roomId << health.describe(now);
}

std::optional<RoomSyncHealth> RoomListLive::syncHealthOf(const QString& roomId) const
{
    const auto it = _syncHealth.constFind(roomId);
    if (it == _syncHealth.cend())
        return std::nullopt;
    return it.value();
}

void RoomListLive::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _roomListReloadTimer.cancel();
    _roomListReloadTimer = TimerHandle();
    if (_catchUp)
        _catchUp->dispose();
}

} // namespace tolvik
