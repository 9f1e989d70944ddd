#include "providers/chat/history/room_gap_fill.h"

#include "core/chat/gap_detector.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& gapFillLog()
{
    return logCategory("chat.gapfill");
}

} // namespace

RoomGapFill::RoomGapFill(OpenRoomHost host, RoomHistoryStores& stores, RoomsNotifier& rooms,
                         ChatDatabaseHelper& database, SinceFetch fetch, MarkRead markRead)
    : _host(std::move(host)), _stores(&stores), _rooms(&rooms), _database(&database), _fetch(std::move(fetch)),
      _markRead(std::move(markRead))
{
}

RoomGapFill::~RoomGapFill()
{
    _alive.invalidate();
}

bool RoomGapFill::inGapRange(const Json& row, qint64 last, const std::optional<QString>& clearedAt)
{
    const std::optional<qint64> seq = JsonRead::integer(row, "server_seq_id");
    if (!seq || *seq > last)
        return false;
    if (!clearedAt)
        return true;
    const QString createdText = JsonRead::text(row, "created_at").value_or(QString());
    const std::optional<Instant> created = parseIsoLenient(createdText);
    const std::optional<Instant> cleared = parseIsoLenient(*clearedAt);
    if (created && cleared)
        return *created >= *cleared;
    return true;
}

QCoro::Task<void> RoomGapFill::fillDetectedGaps(QString roomId)
{
    const std::shared_ptr<GapDetector> detector = _stores->existingGapDetector(roomId);
    if (!detector || detector->detectGaps().isEmpty())
        co_return;
    co_await gapFillRoom(roomId);
}

QCoro::Task<void> RoomGapFill::gapFillRoom(QString roomId)
{
    const AliveGuard alive = _alive.guard();
    if (!_stores->reconcilerOwnsRealtime(roomId)) {
        co_await gapFillRoomV2(roomId);
        if (alive)
            co_await markOpenChatReadAfterCatchUp(roomId);
        co_return;
    }
    try {
        co_await _stores->getOrCreateReconciler(roomId)->gapFill();
        if (!alive)
            co_return;
        _stores->syncActiveFromReconcilerStore(roomId);
        co_await markOpenChatReadAfterCatchUp(roomId);
    } catch (...) {
        // The gaps stay in the detector; the next fill tries them again.
        logCaughtFailure(gapFillLog(), "reconciler gap fill failed", QtDebugMsg);
    }
}

QCoro::Task<void> RoomGapFill::gapFillRoomV2(QString roomId)
{
    const AliveGuard alive = _alive.guard();
    try {
        const std::shared_ptr<GapDetector> detector = _stores->existingGapDetector(roomId);
        if (!detector)
            co_return;
        const QList<SeqRange> gaps = detector->detectGaps();
        if (gaps.isEmpty())
            co_return;
        qint64 highest = gaps.first().last;
        qint64 lowest = gaps.first().first;
        for (const SeqRange& gap : gaps) {
            highest = std::max(highest, gap.last);
            lowest = std::min(lowest, gap.first);
        }
        ChatAnalytics::instance().orderingIssueSummary(gaps.size(), highest, lowest, roomId);

        const std::optional<QString> clearedAt = co_await _database->rooms().getRoomClearedAt(roomId);
        if (!alive)
            co_return;
        for (const SeqRange& gap : gaps) {
            const qint64 limit = std::min(gap.last - gap.first + 1, kMaxRowsPerGap);
            const QList<Json> rows = co_await _fetch(roomId, gap.first - 1, limit);
            if (!alive)
                co_return;
            QList<ChatMessage> messages;
            bool anyInRange = false;
            const std::optional<QString> viewer = _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
            for (const Json& row : rows) {
                if (!inGapRange(row, gap.last, clearedAt))
                    continue;
                anyInRange = true;
                if (std::optional<ChatMessage> message = ChatService::mapServerRow(row, viewer))
                    messages.append(std::move(*message));
            }
            if (!anyInRange || messages.isEmpty()) {
                // Nothing the server holds for it: never ask again.
                detector->observeRange(gap.first, gap.last);
                continue;
            }
            _stores->dmStoreUpsert(roomId, messages, _stores->heldMessagesFor(roomId));
            if (!_stores->storeFor(roomId))
                continue;
            _stores->syncActiveFromReconcilerStore(roomId);
        }
    } catch (...) {
        // What was merged stays; the unfilled gaps are tried by the next fill.
        logCaughtFailure(gapFillLog(), "gap fill failed", QtDebugMsg);
    }
}

QCoro::Task<void> RoomGapFill::markOpenChatReadAfterCatchUp(QString roomId)
{
    if (!_host.alive() || !_host.shows(roomId) || !_host.signedInUserId || !_host.signedInUserId())
        co_return;
    const AliveGuard alive = _alive.guard();
    bool read = false;
    try {
        read = co_await _markRead(roomId);
    } catch (...) {
        // A withheld or failed receipt changes nothing here.
        logCaughtFailure(gapFillLog(), "read mark after catch-up failed", QtDebugMsg);
        co_return;
    }
    if (!read || !alive || !_host.alive() || !_host.shows(roomId))
        co_return;
    const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId);
    const qint64 before = listed ? listed->unreadCount : 0;
    if (listed)
        _rooms->updateRoomBy(roomId, [](const ChatRoom& room) {
            return room.copyWith({.unreadCount = 0, .unreadMentionCount = 0});
        });
    ChatAnalytics::instance().unreadCleared(before, QStringLiteral("read_receipt"), roomId);
    if (const std::optional<ChatRoom> shown = _host.selectedChat())
        _host.setSelectedChat(shown->copyWith({.unreadCount = 0, .unreadMentionCount = 0}));
    if (!listed)
        co_return;
    QList<ChatRoom> changed;
    changed.append(listed->copyWith({.unreadCount = 0, .unreadMentionCount = 0}));
    try {
        co_await _database->rooms().saveChatRooms(std::move(changed));
    } catch (...) {
        // The cache catches up with the next room list.
        logCaughtFailure(gapFillLog(), "saving the read room failed", QtDebugMsg);
    }
}

} // namespace tolvik
