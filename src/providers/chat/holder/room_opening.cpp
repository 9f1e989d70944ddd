#include "providers/chat/holder/room_opening.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/state/state_batch.h"

#include "core/chat/pending_room_ids.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "models/chat/messages/message_order.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/history/room_gap_fill.h"
#include "providers/chat/rooms/room_list_loader.h"
#include "providers/chat/rooms/room_visits.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/auth/session_manager.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "services/chat/message_merger.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& openRoomLog()
{
    return logCategory("chat.open");
}

// A list's rows of the room; reading the in-memory cache, a row without a room counts too.
QList<ChatMessage> openRoomRowsOf(const QList<ChatMessage>& list, const QString& roomId, bool roomlessCounts)
{
    QList<ChatMessage> rows;
    for (const ChatMessage& message : list) {
        if (message.roomId ? *message.roomId == roomId : roomlessCounts)
            rows.append(message);
    }
    return rows;
}

void openRoomSort(QList<ChatMessage>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; });
}

// `rows` sorted, plus the open list's rows of the room still being sent (or
// call placeholders) that `rows` lacks.
QList<ChatMessage> openRoomWithPending(QList<ChatMessage> rows, const QList<ChatMessage>& active, const QString& roomId)
{
    openRoomSort(rows);
    QSet<QString> ids;
    for (const ChatMessage& row : rows)
        ids.insert(row.id);
    bool added = false;
    for (const ChatMessage& message : active) {
        if (message.roomId != roomId || ids.contains(message.id))
            continue;
        if (message.isOptimistic || message.id.startsWith(QLatin1String("optimistic-call-"))) {
            rows.append(message);
            added = true;
        }
    }
    if (added)
        openRoomSort(rows);
    return rows;
}

} // namespace

void RoomOpening::install()
{
    _gapFill = std::make_unique<RoomGapFill>(
        OpenRoomHost{.isAlive = [this] { return !_chat.isDisposed(); },
                     .selectedChatId = [this] { return _steps.selectedChatId(); },
                     .selectedChat = [this] { return _chat.isDisposed() ? std::nullopt : _chat.state().selectedChat; },
                     .setSelectedChat = [this](const ChatRoom& room) { _steps.setChatState({.selectedChat = room}); },
                     .signedInUserId = [this] { return _chat.signedInUserId(); }},
        _chat.history().stores(), _steps.rooms(), _steps.chatDb(),
        [api = _steps.options().api](QString roomId, qint64 afterSeq, qint64 limit) {
            return api->fetchMessagesSince(std::move(roomId), afterSeq, limit);
        },
        [this](QString roomId) { return _steps.chatService().markRoomAsRead(std::move(roomId)); });
    _steps.hooks().selectChat = [this](const QString& roomId) { spawn(selectChat(roomId), "chat.state select chat"); };
}

QCoro::Task<void> RoomOpening::selectChat(QString roomId, SelectChatOptions options)
{
    // A task being created has no room yet.
    if (roomId.startsWith(QLatin1String("pending:task:")) || _chat.isDisposed())
        co_return;
    const AliveGuard alive = _steps.aliveGuard();
    // The chat rail comes forward if asked, and the choice is remembered for the next start.
    if (options.summonsRail && _steps.container().read(activeFeatureProvider).state() != QLatin1String("chats") && _openHooks.summonChatRail)
        _openHooks.summonChatRail();
    try {
        signInSessionsOf(_steps.container()).saveSelectedChat(roomId);
    } catch (...) {
        logCaughtFailure(openRoomLog(), "remembering the selected chat failed", QtDebugMsg);
    }
    // The open counted, the room taken as selected and its banners cleared.
    const QList<ChatMessage> cached = _steps.cache().state().messagesByChatId.value(roomId);
    ChatAnalytics::instance().roomOpened(!cached.isEmpty(), cached.size(), roomId);
    _steps.selectedChatId() = roomId;
    _chat.olderPages().restart();
    if (_openHooks.clearRoomBanners)
        _openHooks.clearRoomBanners(roomId);
    // A switch starts a visit; the shown rows' media is fetched ahead, the roster kept warm.
    const bool switching = !(_chat.state().selectedChat && _chat.state().selectedChat->id == roomId);
    if (switching) {
        _chat.visits().startRoomVisit(roomId);
        _chat.visits().letGoOfRoomLeftBefore(roomId);
    }
    const QList<ChatMessage> shown = _steps.cache().cacheFor(roomId);
    MediaPrefetchService* prefetch = shown.isEmpty() ? nullptr : _steps.options().mediaPrefetch();
    if (prefetch)
        spawn(prefetch->prefetchForChat(shown), "chat.state media prefetch");
    std::optional<ChatRoom> room = listedRoom(_steps.rooms().state().chatRooms, roomId);
    const QList<ChatParticipant> roster = _chat.state().participantsByChatId.value(roomId);
    if (!roster.isEmpty())
        _chat.rosters().touchParticipantsLru(roomId);
    // A room the list does not know yet may be in the chat cache.
    if (!room) {
        try {
            ChatDatabaseHelper* db = &_steps.chatDb();
            const QList<ChatRoom> stored = co_await db->rooms().getChatRooms();
            if (alive && !_chat.isDisposed()) {
                room = listedRoom(stored, roomId);
                if (room && !listedRoom(_steps.rooms().state().chatRooms, roomId))
                    _steps.rooms().addRoom(*room);
            }
        } catch (...) {
            logCaughtFailure(openRoomLog(), "room lookup in the chat cache failed", QtDebugMsg);
        }
        if (!alive || _chat.isDisposed())
            co_return;
    }
    // The room's workspace is followed; a room known nowhere gets a placeholder in the list.
    std::optional<QString> hint = _chat.roomList().loader().knownRoomTeamHint(room);
    if (!hint)
        hint = options.hintTeamId;
    if (hint)
        _chat.roomList().loader().followRoomWorkspace(hint);
    if (!room) {
        room = placeholderRoom(roomId, options.hintTeamId);
        _placeholderRooms.insert(roomId, *room);
        if (!listedRoom(_steps.rooms().state().chatRooms, roomId)) {
            QList<ChatRoom> listed = _steps.rooms().state().chatRooms;
            listed.append(*room);
            _steps.rooms().setRooms(listed);
        }
    }

    // Cache hit: the room's own rows of its cached list. A list holding
    // only rows of other rooms (placed there) is a miss, so the room still shows.
    const QList<ChatMessage> rows = openRoomRowsOf(shown, roomId, true);
    if (!rows.isEmpty()) {
        ChatAnalytics::instance().cacheHit();
        const QList<ChatMessage> list = withKept(roomId, openRoomWithPending(rows, _steps.messages().state().messages, roomId));
        // The room and its rows are told together: the transcript is drawn once.
        batchStateUpdates([&] {
            _steps.setChatState({.selectedChat = room,
                          .participants = roster,
                          .isLoading = true,
                          .loadState = ChatLoadState::loadedNonEmpty,
                          .error = std::optional<QString>(),
                          .skipAutoSelect = false});
            _steps.messages().setActiveFromCache(list);
        });
        _chat.history().stores().getOrSeedDmStore(roomId, rows);
        HydrationSeed seed = startHydration(roomId);
        spawn(loadAndMergeFromDB(roomId, rows, room, roster, options.markAsReadOnOpen, std::nullopt, true, seed),
              "chat.state merge opened room");
        co_return;
    }

    // Cache miss: the stored rows are shown, else the loading state.
    ChatAnalytics::instance().cacheMiss();
    _steps.setChatState({.selectedChat = room,
                  .participants = roster,
                  .isLoading = true,
                  .loadState = ChatLoadState::loading,
                  .error = std::optional<QString>(),
                  .skipAutoSelect = false});
    if (switching) {
        const QList<ChatMessage>& active = _steps.messages().state().messages;
        const bool allThisRoom = !active.isEmpty() && std::all_of(active.cbegin(), active.cend(), [&](const ChatMessage& m) {
            return m.roomId == roomId;
        });
        if (!allThisRoom)
            _steps.messages().clearActive();
    }
    std::optional<QList<ChatMessage>> dbRows;
    try {
        ChatDatabaseHelper* db = &_steps.chatDb();
        QList<ChatMessage> read = co_await db->messages().getMessages(roomId, 50);
        if (!alive || _chat.isDisposed() || _steps.selectedChatId() != roomId)
            co_return;
        dbRows = read;
        if (!read.isEmpty()) {
            QList<ChatMessage> list = openRoomRowsOf(read, roomId, false);
            openRoomSort(list);
            list = withKept(roomId, std::move(list));
            // The stored rows and the loaded state are told together: the transcript is drawn once.
            batchStateUpdates([&] {
                _steps.messages().setActiveMessages(list);
                _steps.cache().setCacheFor(roomId, list);
                _steps.setChatState({.selectedChat = room,
                              .participants = roster,
                              .isLoading = false,
                              .loadState = ChatLoadState::loadedNonEmpty,
                              .error = std::optional<QString>(),
                              .skipAutoSelect = false});
            });
        } else {
            _steps.messages().clearActive();
            _steps.setChatState({.isLoading = true,
                          .loadState = ChatLoadState::loading,
                          .error = std::optional<QString>(),
                          .skipAutoSelect = false});
        }
    } catch (...) {
        logCaughtFailure(openRoomLog(), "showing the room's stored messages failed");
        if (!alive || _chat.isDisposed() || _steps.selectedChatId() != roomId)
            co_return;
        dbRows.reset();
        _steps.messages().clearActive();
        _steps.setChatState({.selectedChat = room,
                      .participants = roster,
                      .isLoading = false,
                      .loadState = ChatLoadState::unknown,
                      .error = std::optional<QString>(QStringLiteral("Failed to load messages"))});
    }
    // Either way the stored rows are merged in the background.
    HydrationSeed seed = startHydration(roomId);
    spawn(loadAndMergeFromDB(roomId, shown, room, roster, options.markAsReadOnOpen, dbRows, true, seed),
          "chat.state merge opened room");
    if (_openHooks.recoverStuckSendsOnOpen)
        _openHooks.recoverStuckSendsOnOpen(roomId);
}

RoomOpening::HydrationSeed RoomOpening::startHydration(const QString& roomId)
{
    HydrationSeed seed;
    spawn([](RoomHistoryStores* stores, QString id, HydrationSeed done, AliveGuard alive) -> QCoro::Task<void> {
        std::optional<QList<ChatMessage>> page;
        if (alive)
            page = co_await stores->hydrateReconciler(id);
        done.complete(std::move(page));
    }(&_chat.history().stores(), roomId, seed, _steps.aliveGuard()), "chat.state hydrate reconciler");
    return seed;
}

QList<ChatMessage> RoomOpening::withKept(const QString& roomId, QList<ChatMessage> list) const
{
    return RoomSends::withKept(_chat, _steps, roomId, list);
}

void RoomOpening::reloadOpenRoomFromCache(const ChatRoom& room, const QList<ChatParticipant>& roster)
{
    spawn(loadAndMergeFromDB(room.id, _steps.messages().state().messages, room, roster, true, std::nullopt, false, {}),
          "chat.state open room merged again");
}

QCoro::Task<void> RoomOpening::loadAndMergeFromDB(QString roomId, QList<ChatMessage> shown,
                                                   std::optional<ChatRoom> room, QList<ChatParticipant> roster,
                                                   bool markAsReadOnOpen, std::optional<QList<ChatMessage>> dbRows,
                                                   bool runBackground, HydrationSeed seed)
{
    const AliveGuard alive = _steps.aliveGuard();
    const std::optional<QString> userId = _chat.signedInUserId();
    bool fully = false;
    QList<ChatParticipant> dbRoster;
    QList<ChatMessage> merged;
    bool failed = false;
    try {
        ChatDatabaseHelper* db = &_steps.chatDb();
        // Whether the room was fully synced, and its stored rows if not read yet.
        fully = co_await db->syncState().isChatFullySynced(roomId);
        if (!dbRows)
            dbRows = co_await db->messages().getMessages(roomId, 50);
        if (!alive || _chat.isDisposed())
            co_return;
        dbRoster = _chat.state().participantsByChatId.value(roomId);
        if (dbRoster.isEmpty()) {
            const QMap<QString, QList<ChatParticipant>> stored = co_await db->participants().getParticipantsForRooms(QStringList(roomId));
            if (!alive || _chat.isDisposed())
                co_return;
            dbRoster = stored.value(roomId);
        }
        // Merged: shown rows first, then the cached copies, then the chat cache's.
        const QList<ChatMessage> dbOwn = openRoomRowsOf(*dbRows, roomId, false);
        const QList<ChatMessage> cachedList = _steps.cache().state().messagesByChatId.value(roomId);
        QHash<QString, qsizetype> at;
        const MessageMerger merger;
        QHash<QString, const ChatMessage*> cachedById;
        for (const ChatMessage& message : cachedList)
            cachedById.insert(message.id, &message);
        for (const ChatMessage& message : openRoomRowsOf(shown, roomId, true)) {
            if (at.contains(message.id))
                continue;
            const ChatMessage* cachedCopy = cachedById.value(message.id);
            at.insert(message.id, merged.size());
            merged.append(cachedCopy && !(*cachedCopy == message) ? merger.merge(message, *cachedCopy) : message);
        }
        for (const ChatMessage& message : openRoomRowsOf(cachedList, roomId, true)) {
            if (at.contains(message.id))
                continue;
            at.insert(message.id, merged.size());
            merged.append(message);
        }
        for (const ChatMessage& message : dbOwn) {
            if (const auto it = at.constFind(message.id); it != at.cend()) {
                merged[*it] = merger.merge(merged[*it], message);
            } else {
                at.insert(message.id, merged.size());
                merged.append(message);
            }
        }
        // The store takes the stored rows and the merge is sorted.
        if (const std::shared_ptr<OrderedMessageStore> store = _chat.history().stores().storeFor(roomId))
            store->upsertAll(dbOwn);
        openRoomSort(merged);
        const QList<ChatMessage> shownList =
            withKept(roomId, openRoomWithPending(merged, _steps.messages().state().messages, roomId));
        // Shown only while this room is still the one open.
        if (_chat.state().selectedChat && _chat.state().selectedChat->id == roomId && _steps.selectedChatId() == roomId) {
            const std::optional<ChatRoom> record = room ? room : listedRoom(_steps.rooms().state().chatRooms, roomId);
            const QList<ChatParticipant> useRoster = dbRoster.isEmpty() ? roster : dbRoster;
            const QList<ChatMessage>& active = _steps.messages().state().messages;
            const bool differs = !std::equal(shownList.cbegin(), shownList.cend(), active.cbegin(), active.cend());
            if (differs || _chat.state().isLoading) {
                RoomRosterMap rosters = _chat.state().participantsByChatId;
                rosters.insert(roomId, useRoster);
                QSet<QString> synced = _chat.state().initialSyncCompletedChatIds;
                if (!shownList.isEmpty() || !dbOwn.isEmpty() || fully)
                    synced.insert(roomId);
                QSet<QString> ids;
                for (const ChatMessage& message : shownList)
                    ids.insert(message.id);
                // The rows, the cache and the loaded state reach listeners as one
                // delivery: the transcript is drawn once, not once per holder.
                batchStateUpdates([&] {
                    _steps.messages().setActiveMessages(shownList, {.force = true, .overrideMessageIds = std::move(ids)});
                    _steps.cache().setCacheFor(roomId, shownList);
                    ChatState::Changes changes{.selectedChat = record ? record : _chat.state().selectedChat,
                                               .participantsByChatId = std::move(rosters),
                                               .participants = useRoster,
                                               .isLoading = false,
                                               .initialSyncCompletedChatIds = std::move(synced)};
                    if (!shownList.isEmpty())
                        changes.loadState = ChatLoadState::loadedNonEmpty;
                    else if (fully)
                        changes.loadState = ChatLoadState::loadedEmpty;
                    _steps.setChatState(changes);
                });
            }
        }
    } catch (...) {
        logCaughtFailure(openRoomLog(), "merging the opened room failed");
        failed = true;
    }
    if (failed) {
        // Back to the rows shown at opening; the catch-up still runs.
        if (!alive || _chat.isDisposed())
            co_return;
        if (_chat.state().selectedChat && _chat.state().selectedChat->id == roomId) {
            _steps.messages().setActiveMessages(shown);
            _steps.setChatState({.isLoading = false,
                          .loadState = shown.isEmpty() ? ChatLoadState::unknown : ChatLoadState::loadedNonEmpty});
        }
        if (runBackground)
            co_await runSelectChatBackground(roomId, room, roster, shown, userId, false, markAsReadOnOpen, seed);
        co_return;
    }
    // Then the catch-up with the server.
    if (runBackground)
        co_await runSelectChatBackground(roomId, room, dbRoster.isEmpty() ? roster : dbRoster, merged, userId, fully,
                                         markAsReadOnOpen, seed);
}

RoomOpening::RoomOpening(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

RoomOpening::~RoomOpening() = default;

std::optional<ChatRoom> RoomOpening::currentSelectedChat() const
{
    return _chat.state().selectedChat;
}

std::optional<ChatRoom> RoomOpening::placeholderFor(const QString& roomId) const
{
    const auto it = _placeholderRooms.constFind(roomId);
    if (it == _placeholderRooms.cend())
        return std::nullopt;
    return it.value();
}

void RoomOpening::clearSelectedChat()
{
    if (_chat.isDisposed())
        return;
    try {
        signInSessionsOf(_steps.container()).saveSelectedChat(std::nullopt);
    } catch (...) {
        logCaughtFailure(logCategory("chat.open"), "forgetting the selected chat failed", QtDebugMsg);
    }
    if (_openHooks.dismissChatRail)
        _openHooks.dismissChatRail();
    _steps.messages().clearActive();
    ChatState closed;
    closed.participantsByChatId = _chat.state().participantsByChatId;
    closed.isLoadingRooms = _chat.state().isLoadingRooms;
    closed.initialSyncCompletedChatIds = _chat.state().initialSyncCompletedChatIds;
    closed.skipAutoSelect = true;
    _steps.replaceChatState(std::move(closed));
    _steps.selectedChatId().reset();
}

void RoomOpening::releaseSelectedChat(const QString& released, const std::optional<QString>& next)
{
    const std::optional<QString> selected = _chat.state().selectedChat ? std::optional<QString>(_chat.state().selectedChat->id) : std::nullopt;
    switch (selectionAfterRelease(next, released, selected)) {
    case SelectionRelease::clear:
        clearSelectedChat();
        break;
    case SelectionRelease::selectFallback:
        spawn(selectChat(*next, {.markAsReadOnOpen = false, .summonsRail = false}), "chat.state fallback room");
        break;
    case SelectionRelease::keep:
        break;
    }
}

} // namespace tolvik
