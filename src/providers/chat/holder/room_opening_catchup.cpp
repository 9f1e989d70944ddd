// The catch-up of an opened room with the server.
#include "providers/chat/holder/room_opening.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/sends/own_reads.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "models/chat/messages/message_placements.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_gap_fill.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <algorithm>
#include <memory>

namespace tolvik {

namespace {

const QLoggingCategory& catchUpLog()
{
    return logCategory("chat.catchup");
}

// One roster fetch awaited by the room fetch and by its own arrival.
using CatchUpRoster = Completer<QList<ChatParticipant>>;

QCoro::Task<QList<ChatParticipant>> catchUpRosterTask(CatchUpRoster roster)
{
    co_return co_await roster.task();
}

} // namespace

bool RoomOpening::isLiveSinceLastOpen(const QString& roomId) const
{
    const ChatGatewayState gateway = _chat.gatewayState();
    if (!gateway.connected)
        return false;
    const auto it = _caughtUpEpochByRoom.constFind(roomId);
    return it != _caughtUpEpochByRoom.cend() && *it == gateway.epoch;
}

int RoomOpening::markCaughtUp(const QString& roomId, int epoch)
{
    _caughtUpEpochByRoom.insert(roomId, epoch);
    return epoch;
}

QCoro::Task<void> RoomOpening::runSelectChatBackground(QString roomId, std::optional<ChatRoom> room,
                                                        QList<ChatParticipant> roster, QList<ChatMessage> merged,
                                                        std::optional<QString> userId, bool fully,
                                                        bool markAsReadOnOpen, HydrationSeed seed)
{
    const AliveGuard alive = _steps.aliveGuard();
    try {
        // Warm: nothing can have been missed since the last catch-up.
        const auto placeholder = _placeholderRooms.constFind(roomId);
        const bool isPlaceholder = room && placeholder != _placeholderRooms.cend() && *placeholder == *room;
        const bool warm = isLiveSinceLastOpen(roomId) && room && !isPlaceholder && !merged.isEmpty() && !roster.isEmpty();

        // The roster and the server's record of the room, unless warm.
        CatchUpRoster rosterFetch;
        if (warm) {
            rosterFetch.complete(roster);
        } else {
            spawn([](ChatService* chat, QString id, CatchUpRoster done) -> QCoro::Task<void> {
                QList<ChatParticipant> fetched;
                try {
                    fetched = (co_await chat->getRostersForRooms(QStringList(id))).value(id);
                } catch (...) {
                    logCaughtFailure(catchUpLog(), "roster of the opened room failed", QtDebugMsg);
                }
                done.complete(std::move(fetched));
            }(&_steps.chatService(), roomId, rosterFetch), "chat.state opened room roster");
        }
        std::optional<ChatRoom> fetched;
        if (!warm && (!fully || isPlaceholder)) {
            ChatService* chat = &_steps.chatService();
            fetched = co_await chat->getChatRoom(roomId, catchUpRosterTask(rosterFetch));
            if (!alive || _chat.isDisposed())
                co_return;
        }
        const std::optional<ChatRoom> current = fetched ? fetched : room;
        if (current) {
            spawn([](ChatNotifier* self, AliveGuard guard, QString id, ChatRoom record, CatchUpRoster arriving) -> QCoro::Task<void> {
                QList<ChatParticipant> members = co_await arriving.task();
                if (guard && !self->isDisposed())
                    co_await self->opening().applyOpenRoster(id, record, std::move(members));
            }(&_chat, alive, roomId, *current, rosterFetch), "chat.state opened room roster applied");
        }

        // Messages: the first page of a cold room, else a background sync and a reconcile walk.
        if (warm) {
            _chat.visits().markVisitCaughtUp(roomId);
        } else {
            const int epoch = _chat.gatewayState().epoch;
            if (!fully && merged.isEmpty()) {
                const std::optional<QList<ChatMessage>> page = co_await seed.task();
                if (!alive || _chat.isDisposed())
                    co_return;
                if (page)
                    _caughtUpEpochByRoom.insert(roomId, epoch);
                applyColdOpenPage(roomId, page);
                _chat.visits().markVisitCaughtUp(roomId);
            } else {
                spawn([](ChatNotifier* self, AliveGuard guard, QString id, int startEpoch) -> QCoro::Task<void> {
                    const bool synced = co_await self->history().sync().syncMessagesInBackground(id, std::nullopt, false);
                    if (!guard || self->isDisposed())
                        co_return;
                    if (synced)
                        self->opening()._caughtUpEpochByRoom.insert(id, startEpoch);
                    self->visits().markVisitCaughtUp(id);
                    co_await self->opening().fillDetectedGaps(id);
                }(&_chat, alive, roomId, epoch), "chat.state synced page");
                spawn(_chat.history().sync().reconcileRoom(roomId), "chat.state reconcile walk");
            }
        }

        // The room is still the one open: its record replaces the listed one.
        if (!_chat.state().selectedChat || _chat.state().selectedChat->id != roomId || !current)
            co_return;
        _steps.setChatState({.selectedChat = current});
        // What arrived since the last visit is marked delivered.
        if (userId && !warm)
            spawn(_steps.chatService().markRoomDelivered(roomId, *userId, QStringLiteral("catchup")), "chat.state delivered");
        // Opening reads the room: its counts go to zero here, on disk and at the server.
        const bool nothingToClear =
            warm && current->unreadCount == 0 && current->unreadMentionCount == 0 && !current->markedUnread;
        if (markAsReadOnOpen && userId && !nothingToClear) {
            if (_openHooks.clearMissedCalls)
                _openHooks.clearMissedCalls(roomId);
            _steps.rooms().updateRoomBy(roomId, [](const ChatRoom& room) {
                return room.copyWith({.unreadCount = 0, .unreadMentionCount = 0});
            });
            ChatAnalytics::instance().unreadCleared(current->unreadCount, QStringLiteral("room_open"), roomId);
            const Instant now = Clock::instance().now();
            _chat.reads().own().noteLocalRead(roomId);
            _chat.visits().pinVisitReadSeq(roomId, false);
            qint64 readSeq = _steps.readSeqByRoom().value(roomId, 0);
            for (const ChatMessage& message : _steps.cache().state().messagesByChatId.value(roomId)) {
                if (const std::optional<qint64> seq = roomSeqOf(message, roomId))
                    readSeq = std::max(readSeq, *seq);
            }
            if (readSeq > _steps.readSeqByRoom().value(roomId, 0))
                _steps.readSeqByRoom().insert(roomId, readSeq);
            const ChatRoom zeroed = current->copyWith({.unreadCount = 0, .unreadMentionCount = 0});
            ChatDatabaseHelper* db = &_steps.chatDb();
            spawn(db->syncState().saveReadCursor(roomId, readSeq, now), "chat.state read cursor");
            spawn(db->rooms().saveChatRooms(QList<ChatRoom>(1, zeroed)), "chat.state read room");
            _steps.setChatState({.selectedChat = zeroed});
            if (current->markedUnread) {
                if (_openHooks.applyMarkedUnread)
                    _openHooks.applyMarkedUnread(roomId, false);
                spawn(_steps.chatService().clearMarkedUnread(roomId), "chat.state marked unread cleared");
            }
            spawn([](ChatNotifier* self, ChatSteps* steps, AliveGuard guard, QString id) -> QCoro::Task<void> {
                if (self->opening()._openHooks.sendRoomRead)
                    co_await self->opening()._openHooks.sendRoomRead(id);
                else
                    co_await steps->chatService().markRoomAsRead(id);
                if (!guard || self->isDisposed() || !self->state().selectedChat || self->state().selectedChat->id != id)
                    co_return;
                steps->rooms().updateRoomBy(id, [](const ChatRoom& room) {
                    return room.copyWith({.unreadCount = 0, .unreadMentionCount = 0});
                });
                const ChatRoom read = self->state().selectedChat->copyWith({.unreadCount = 0, .unreadMentionCount = 0});
                steps->setChatState({.selectedChat = read});
                co_await steps->chatDb().rooms().saveChatRooms(QList<ChatRoom>(1, read));
            }(&_chat, &_steps, alive, roomId), "chat.state read sent");
        }
        // Receipts of a cold room settle once its messages are in.
        if (!warm && userId && _openHooks.settleReceipts)
            _openHooks.settleReceipts(roomId, *userId);
    } catch (...) {
        logCaughtFailure(catchUpLog(), "catching up the opened room failed");
        if (alive && !_chat.isDisposed() && _chat.state().selectedChat && _chat.state().selectedChat->id == roomId)
            _steps.setChatState({.isLoading = false, .error = std::optional<QString>()});
    }
}

QCoro::Task<void> RoomOpening::applyOpenRoster(QString roomId, ChatRoom room, QList<ChatParticipant> roster)
{
    if (roster.isEmpty() || _chat.isDisposed())
        co_return;
    RoomRosterMap rosters = _chat.state().participantsByChatId;
    rosters.insert(roomId, roster);
    if (_chat.state().selectedChat && _chat.state().selectedChat->id == roomId)
        _steps.setChatState({.participantsByChatId = std::move(rosters), .participants = roster});
    else
        _steps.setChatState({.participantsByChatId = std::move(rosters)});
    const std::optional<QString> userId = _chat.signedInUserId();
    if (room.type != ChatRoomType::direct || !userId || (room.name && !room.name->isEmpty()))
        co_return;
    QList<ChatParticipant> others;
    for (const ChatParticipant& member : roster) {
        if (member.id != *userId)
            others.append(member);
    }
    if (others.size() != 1 || others.first().name.isEmpty())
        co_return;
    ChatRoom named = room;
    named.name = others.first().name;
    try {
        co_await _steps.chatDb().rooms().saveChatRooms(QList<ChatRoom>(1, named));
    } catch (...) {
        logCaughtFailure(catchUpLog(), "naming the direct room failed", QtDebugMsg);
    }
}

void RoomOpening::applyColdOpenPage(const QString& roomId, const std::optional<QList<ChatMessage>>& page)
{
    if (!_chat.state().selectedChat || _chat.state().selectedChat->id != roomId)
        return;
    if (page)
        _chat.history().stores().syncActiveFromReconcilerStore(roomId);
    QSet<QString> synced = _chat.state().initialSyncCompletedChatIds;
    synced.insert(roomId);
    const QList<ChatMessage>& active = _steps.messages().state().messages;
    const bool shows = std::any_of(active.cbegin(), active.cend(), [&](const ChatMessage& m) { return m.roomId == roomId; });
    _steps.setChatState({.isLoading = false,
                  .loadState = shows ? ChatLoadState::loadedNonEmpty
                                     : (page ? ChatLoadState::loadedEmpty : ChatLoadState::unknown),
                  .initialSyncCompletedChatIds = std::move(synced)});
}

QCoro::Task<void> RoomOpening::fillDetectedGaps(QString roomId)
{
    co_await _gapFill->fillDetectedGaps(std::move(roomId));
}

QCoro::Task<void> RoomOpening::gapFillRoom(QString roomId)
{
    co_await _gapFill->gapFillRoom(std::move(roomId));
}

} // namespace tolvik
