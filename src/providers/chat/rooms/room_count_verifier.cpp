#include "providers/chat/rooms/room_count_verifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/rooms/unread_counter.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& countVerifierLog()
{
    return logCategory("chat.counts");
}

QCoro::Task<void> countVerifierSaveRooms(ChatDatabaseHelper* database, QList<ChatRoom> rooms)
{
    try {
        co_await database->rooms().saveChatRooms(std::move(rooms));
    } catch (...) {
        // The list shows the counts; the next load saves them again.
        logCaughtFailure(countVerifierLog(), "verified counts not saved", QtDebugMsg);
    }
}

} // namespace

RoomCountVerifier::RoomCountVerifier(RoomCountVerifierHost host, ChatService& service, ChatDatabaseHelper& database,
                                     RoomsNotifier& rooms, MessageCacheNotifier& cache)
    : _host(std::move(host)), _service(&service), _database(&database), _rooms(&rooms), _cache(&cache)
{
}

RoomCountVerifier::~RoomCountVerifier()
{
    _alive.invalidate();
}

void RoomCountVerifier::runImmediateCountVerification(const QString& userId)
{
    const RoomAreaGuard alive = guard();
    // After the step that asked, so the load has published its list by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, userId] {
            if (alive)
                spawn(verifyCounts(userId), "chat.counts verification");
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> RoomCountVerifier::verifyCounts(QString userId)
{
    const RoomAreaGuard alive = guard();
    try {
        const QList<ChatRoom> listed = _rooms->state().chatRooms;
        if (listed.isEmpty())
            co_return;
        const std::optional<GatewayStateSnapshot> snapshot =
            _host.takeStateSnapshot ? _host.takeStateSnapshot() : std::nullopt;
        if (snapshot && !snapshot->truncated) {
            ServerRoomCounts counts;
            counts.verified = QSet<QString>(snapshot->rooms.cbegin(), snapshot->rooms.cend());
            counts.mention = snapshot->mention;
            counts.unread = snapshot->unread;
            counts.watermark = snapshot->watermark;
            applyServerCounts(userId, counts);
            co_return;
        }

        QStringList ids;
        for (const ChatRoom& room : listed)
            ids.append(room.id);
        // Tasks start at once: the three reads run side by side.
        QCoro::Task<std::optional<ChatService::RoomCounts>> unreadRead = _service->getBatchUnreadCounts(ids);
        QCoro::Task<std::optional<ChatService::RoomCounts>> mentionRead = _service->getBatchUnreadMentionCounts(ids);
        QCoro::Task<ChatService::RoomCounts> watermarkRead = _service->getBatchReadWatermarks(ids);
        std::optional<ChatService::RoomCounts> unread;
        std::optional<ChatService::RoomCounts> mention;
        ChatService::RoomCounts watermarks;
        try {
            unread = co_await std::move(unreadRead);
        } catch (...) {
            unread.reset();
        }
        try {
            mention = co_await std::move(mentionRead);
        } catch (...) {
            mention.reset();
        }
        try {
            watermarks = co_await std::move(watermarkRead);
        } catch (...) {
            watermarks.clear();
        }
        if (!alive)
            co_return;
        ServerRoomCounts counts;
        // Without the unread counts no room is verified; cursors and the recount still apply.
        if (unread) {
            counts.verified = QSet<QString>(ids.cbegin(), ids.cend());
            counts.unread = *unread;
        }
        counts.mention = mention.value_or(ChatService::RoomCounts());
        counts.watermark = watermarks;
        applyServerCounts(userId, counts);
    } catch (...) {
        logCaughtFailure(countVerifierLog(), "count verification", QtDebugMsg);
    }
}

void RoomCountVerifier::applyServerCounts(const QString& userId, const ServerRoomCounts& counts)
{
    if (!guard())
        return;
    for (auto it = counts.watermark.cbegin(); it != counts.watermark.cend(); ++it) {
        if (_host.raiseReadSeq)
            _host.raiseReadSeq(it.key(), it.value());
    }
    QList<ChatRoom> rooms = _rooms->state().chatRooms;
    bool changed = false;
    for (ChatRoom& room : rooms) {
        if (!counts.verified.contains(room.id))
            continue;
        const qint64 serverUnread = counts.unread.value(room.id, 0);
        const qint64 mention = std::max(room.unreadMentionCount, counts.mention.value(room.id, 0));
        if (room.unreadCount == 0 && serverUnread > 0
            && ((_host.holdsLocalRead && _host.holdsLocalRead(room.id))
                || (_host.isViewing && _host.isViewing(room.id)))) {
            // Read here moments ago or on screen: the server has not seen the read yet.
            ChatAnalytics::instance().unreadResurrected(0, QStringLiteral("antirace_suppressed"), 0, room.id,
                                                        serverUnread);
            continue;
        }
        if (serverUnread == room.unreadCount && mention == room.unreadMentionCount
            && !(serverUnread == 0 && room.markedUnread))
            continue;
        room.unreadCount = serverUnread;
        room.unreadMentionCount = mention;
        if (serverUnread == 0)
            room.markedUnread = false;
        changed = true;
    }
    if (changed) {
        _rooms->setRooms(rooms);
        spawn(countVerifierSaveRooms(_database, _rooms->state().chatRooms), "chat.counts save");
    }
    if (_host.clearBannersForReadRooms)
        spawn(_host.clearBannersForReadRooms(rooms, counts.verified), "chat.counts banners");
    rescanRoomMentionCountsFromCache(userId);
}

void RoomCountVerifier::rescanRoomMentionCountsFromCache(const QString& userId)
{
    if (!guard())
        return;
    try {
        const std::optional<QString> name = _host.displayName ? _host.displayName() : std::nullopt;
        const ViewerMentions viewer(userId, name);
        const QHash<QString, QList<ChatMessage>>& cached = _cache->state().messagesByChatId;
        QList<ChatRoom> rooms = _rooms->state().chatRooms;
        bool changed = false;
        for (ChatRoom& room : rooms) {
            if (room.unreadCount == 0) {
                if (room.unreadMentionCount > 0) {
                    room.unreadMentionCount = 0;
                    changed = true;
                }
                continue;
            }
            const QList<ChatMessage> list = cached.value(room.id);
            if (room.unreadCount < 0 || list.size() < room.unreadCount)
                continue;
            qint64 mentions = 0;
            for (qsizetype i = list.size() - room.unreadCount; i < list.size(); ++i) {
                if (list[i].senderId != userId && viewer.mentionedIn(list[i]))
                    ++mentions;
            }
            if (mentions > room.unreadMentionCount) {
                room.unreadMentionCount = mentions;
                changed = true;
            }
        }
        if (changed)
            _rooms->setRooms(std::move(rooms));
    } catch (...) {
        logCaughtFailure(countVerifierLog(), "mention recount", QtDebugMsg);
    }
}

} // namespace tolvik
