#include "providers/chat/holder/chat_notifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "models/chat/messages/message_order.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/client_identity.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_storage_reset.h"
#include "services/media/media_manager.h"
#include "services/sync/domain_sync.h"
#include "services/sync/sync_registry.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kChatBootHeadRooms = 8;
constexpr int kChatBootHydrateRows = 500;
const char* const kChatBootDomain = "chat";
const char* const kChatBootPinnedKey = "wa_pinned_chat_ids";
const char* const kChatBootArchivedKey = "wa_archived_chat_ids";

QString chatBootDeletedForMeKey(const QString& userId)
{
    return QStringLiteral("deleted_for_me_message_ids_") + userId;
}

bool chatBootNameMissing(const ChatRoom& room)
{
    return !room.name || room.name->isEmpty();
}

// The attachment records of a draft, or none when the text is empty, does
// not decode or decodes to no object.
std::optional<QList<Json>> chatBootDraftAttachments(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const Json decoded = Json::parse(text->toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array())
        return std::nullopt;
    QList<Json> objects;
    for (const Json& item : decoded) {
        if (item.is_object())
            objects.append(item);
    }
    if (objects.isEmpty())
        return std::nullopt;
    return objects;
}

} // namespace

// ---- start-up ----

void ChatNotifier::resetChatSyncStatusOnce()
{
    QString build;
    try {
        build = _options.buildText ? _options.buildText()
                                   : ClientIdentity::buildVersion() + QLatin1Char('+') + ClientIdentity::buildNumber();
    } catch (...) {
        return;
    }
    spawn([](QString label, ChatDatabaseHelper* db, Preferences* store) -> QCoro::Task<void> {
        try {
            co_await ChatStorageReset::resetSyncForBuild(label, *db, *store);
        } catch (...) {
            // The next build tries again.
            logCaughtFailure(logCategory("chat.state"), "resetting sync for this build", QtDebugMsg);
        }
    }(build, _chatDb, &prefs()), "chat.state sync reset for build");
}

QCoro::Task<void> ChatNotifier::loadChatRoomsFromLocalDB()
{
    QPointer<ChatNotifier> self(this);
    const std::function<QCoro::Task<void>()> start = [self]() -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            co_await self->runLoadChatRoomsFromLocalDB();
    };
    try {
        co_await _localRoomsLoad.run(start);
    } catch (...) {
        // The boot never fails for a damaged cache.
        logCaughtFailure(logCategory("chat.state"), "loading rooms from the cache", QtDebugMsg);
    }
}

QCoro::Task<void> ChatNotifier::runLoadChatRoomsFromLocalDB()
{
    const AliveGuard alive = aliveGuard();
    ChatDatabaseHelper* db = _chatDb;
    try {
        const QMap<QString, qint64> cursors = co_await db->syncState().getReadCursors();
        if (!alive)
            co_return;
        for (auto it = cursors.constBegin(); it != cursors.constEnd(); ++it)
            _readSeqByRoom[it.key()] = std::max(it.value(), _readSeqByRoom.value(it.key(), 0));
    } catch (...) {
        // Read cursors only raise what is known; the rooms still load.
        logCaughtFailure(logCategory("chat.state"), "reading stored read cursors", QtDebugMsg);
    }
    try {
        const RoomsListRead listRead(this->rooms());
        QList<ChatRoom> rooms = co_await db->rooms().getChatRooms();
        if (!alive || rooms.isEmpty())
            co_return;
        const std::optional<QString> bootUser = resolveBootUserId();
        QStringList unnamed;
        for (const ChatRoom& room : rooms) {
            if (room.type == ChatRoomType::direct && chatBootNameMissing(room))
                unnamed.append(room.id);
        }
        RoomRosterMap rosters;
        if (!unnamed.isEmpty())
            rosters = co_await db->participants().getParticipantsForRooms(unnamed);
        if (!alive || isDisposed())
            co_return;
        if (bootUser) {
            for (ChatRoom& room : rooms) {
                if (room.type != ChatRoomType::direct || !chatBootNameMissing(room) || !rosters.contains(room.id))
                    continue;
                QList<ChatParticipant> others;
                for (const ChatParticipant& member : rosters.value(room.id)) {
                    if (member.id != *bootUser)
                        others.append(member);
                }
                if (others.size() == 1 && !others.first().name.isEmpty())
                    room.name = others.first().name;
            }
        }
        this->rooms().setRoomsFromRead(rooms, listRead.from());
        // Rosters already known (a faster server answer) stay as they are.
        RoomRosterMap merged = state().participantsByChatId;
        for (auto it = rosters.constBegin(); it != rosters.constEnd(); ++it) {
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
        setChatState({.participantsByChatId = std::move(merged), .isLoadingRooms = false});

        const QList<ChatRoom> head = rooms.mid(0, kChatBootHeadRooms);
        // The rest with the head again: the head's lists are held (not read
        // twice), and the preload keeps the list's first rooms, head included.
        const QList<ChatRoom> deferred = rooms.size() > kChatBootHeadRooms ? rooms : QList<ChatRoom>();
        if (_hooks.preloadMessagesFromDB)
            co_await _hooks.preloadMessagesFromDB(head);
        if (!alive)
            co_return;
        co_await _media->warmLocalPathIndex();
        if (!alive)
            co_return;
        if (!deferred.isEmpty() && _hooks.preloadMessagesFromDB)
            spawn(_hooks.preloadMessagesFromDB(deferred), "chat.state deferred preload");
    } catch (...) {
        // A damaged cache leaves the list to the server load.
        logCaughtFailure(logCategory("chat.state"), "reading cached rooms", QtDebugMsg);
    }
}

void ChatNotifier::registerWithSyncRegistry()
{
    QPointer<ChatNotifier> self(this);
    auto hydrate = [self]() -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            co_await self->loadChatRoomsFromLocalDB();
    };
    auto scopes = [self]() -> QCoro::Task<QList<SyncScope>> {
        QList<SyncScope> out;
        if (self && !self->isDisposed()) {
            for (const Team& team : self->container().read(myTeamsProvider).state().teams)
                out.append(SyncScope{QString::fromLatin1(kChatBootDomain), team.id});
        }
        if (out.isEmpty())
            out.append(SyncScope{QString::fromLatin1(kChatBootDomain), QStringLiteral("global")});
        co_return out;
    };
    auto refresh = [self](SyncScope scope) -> QCoro::Task<bool> {
        if (!self || self->isDisposed())
            co_return false;
        const std::optional<QString> personal = self->container().read(personalTeamIdProvider).state();
        co_return co_await self->chatService().refreshRoomsForTeam(scope.id, personal);
    };
    DomainSync domain = DomainSync::refreshing(QString::fromLatin1(kChatBootDomain), SyncPriority::high, true,
                                               std::move(hydrate), std::move(scopes), std::move(refresh));
    domain.hydrateTimeoutMs = DomainSync::kHydrateTimeoutMs;
    SyncRegistry& registry = *_syncRegistry;
    registry.unregister(QString::fromLatin1(kChatBootDomain));
    registry.registerDomain(std::move(domain));
}

std::optional<QString> ChatNotifier::resolveBootUserId() const
{
    if (const std::optional<QString> signedIn = signedInUserId())
        return signedIn;
    const std::optional<QString> hosted = _chatService ? _chatService->signedInUserId() : std::nullopt;
    if (hosted && !hosted->isEmpty())
        return hosted;
    return std::nullopt;
}

// ---- per-account reads ----

QCoro::Task<void> ChatNotifier::loadDraftsFromDB()
{
    const AliveGuard alive = aliveGuard();
    const std::optional<QString> noted = signedInUserId();
    try {
        const QMap<QString, ChatDraftStore::Draft> stored = co_await _chatDb->drafts().getAllDraftsWithAttachments();
        if (!alive || isDisposed() || signedInUserId() != noted)
            co_return;
        QMap<QString, QString> texts;
        QMap<QString, QList<Json>> attachments;
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            if (it->draftText && !it->draftText->isEmpty())
                texts.insert(it.key(), *it->draftText);
            if (std::optional<QList<Json>> records = chatBootDraftAttachments(it->draftAttachments))
                attachments.insert(it.key(), std::move(*records));
        }
        drafts().setAll(std::move(attachments), std::move(texts));
    } catch (...) {
        // Drafts come back at the next start.
        logCaughtFailure(logCategory("chat.state"), "restoring drafts", QtDebugMsg);
    }
}

void ChatNotifier::loadPinnedChatIds()
{
    try {
        const QStringList ids = prefs().getStringList(QString::fromLatin1(kChatBootPinnedKey)).value_or(QStringList());
        rooms().setPinnedChatIds(QSet<QString>(ids.begin(), ids.end()));
    } catch (...) {
        // Pins return with the server's seats.
        logCaughtFailure(logCategory("chat.state"), "restoring pinned chats", QtDebugMsg);
    }
}

QCoro::Task<void> ChatNotifier::migrateDeletedForMeMessageIds()
{
    const std::optional<QString> userId = signedInUserId();
    if (!userId)
        co_return;
    const QString key = chatBootDeletedForMeKey(*userId);
    Preferences& store = prefs();
    const std::optional<QString> text = store.getString(key);
    if (!text)
        co_return;
    const Json decoded = Json::parse(text->toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array())
        co_return;
    QStringList ids;
    for (const Json& item : decoded) {
        if (item.is_string())
            ids.append(item.get<QString>());
    }
    if (ids.isEmpty()) {
        store.remove(key);
        co_return;
    }
    for (const QString& id : ids)
        messages().markDeletedForMe(id);
    const AliveGuard alive = aliveGuard();
    try {
        const QMap<QString, QString> rooms = co_await chatService().deleteMessagesForMe(ids);
        if (!alive || isDisposed())
            co_return;
        QList<QPair<QString, QString>> pairs;
        for (auto it = rooms.constBegin(); it != rooms.constEnd(); ++it)
            pairs.append({it.key(), it.value()});
        dropHiddenRows(pairs);
        store.remove(key);
        for (const QString& id : ids)
            messages().unmarkDeletedForMe(id);
    } catch (...) {
        // The ids stay hidden for this session and the preference for the next start.
        logCaughtFailure(logCategory("chat.state"), "deleting hidden messages for me", QtDebugMsg);
    }
}

void ChatNotifier::dropHiddenRows(const QList<QPair<QString, QString>>& messageToRoom)
{
    QStringList order;
    QHash<QString, QStringList> byRoom;
    for (const auto& [messageId, roomId] : messageToRoom) {
        if (!byRoom.contains(roomId))
            order.append(roomId);
        byRoom[roomId].append(messageId);
    }
    if (!_hooks.dropHiddenForMe)
        return;
    for (const QString& roomId : order)
        _hooks.dropHiddenForMe(roomId, byRoom.value(roomId));
}

QCoro::Task<void> ChatNotifier::migrateDeviceArchivedChatIds(std::function<QCoro::Task<bool>(QString roomId)> setArchived)
{
    if (_archivedIdsMigrated)
        co_return;
    _archivedIdsMigrated = true;
    const AliveGuard alive = aliveGuard();
    try {
        Preferences& store = prefs();
        const QString key = QString::fromLatin1(kChatBootArchivedKey);
        const std::optional<QStringList> stored = store.getStringList(key);
        if (!stored)
            co_return;
        QSet<QString> open;
        for (const ChatRoom& room : co_await _chatDb->rooms().getChatRooms()) {
            if (!room.isArchived)
                open.insert(room.id);
        }
        if (!alive)
            co_return;
        QStringList kept;
        for (const QString& id : *stored) {
            if (!open.contains(id))
                continue;
            const bool archived = co_await setArchived(id);
            if (!alive)
                co_return;
            if (!archived)
                kept.append(id);
        }
        if (kept.isEmpty())
            store.remove(key);
        else
            store.setStringList(key, kept);
    } catch (...) {
        // The preference stays as it was from here for the next start.
        logCaughtFailure(logCategory("chat.state"), "archiving pending rooms", QtDebugMsg);
    }
}

// ---- rooms from the cache and from a push ----

QCoro::Task<void> ChatNotifier::hydrateChatFromDB(QString roomId)
{
    const AliveGuard alive = aliveGuard();
    try {
        if (cache().state().messagesByChatId.value(roomId).size() >= kChatBootHydrateRows)
            co_return;
        QList<ChatMessage> rows = co_await _chatDb->messages().getMessages(roomId, kChatBootHydrateRows);
        if (!alive || isDisposed())
            co_return;
        rows.removeIf([&roomId](const ChatMessage& row) { return row.roomId != roomId; });
        if (rows.isEmpty())
            co_return;
        const QList<ChatMessage> merged = _history->dmStoreUpsert(roomId, rows, _history->heldMessagesFor(roomId));
        cache().setCacheFor(roomId, merged);
        if (state().selectedChat && state().selectedChat->id == roomId) {
            QSet<QString> ids;
            for (const ChatMessage& message : merged)
                ids.insert(message.id);
            messages().setActiveMessages(merged, MessagesNotifier::SetOptions{.overrideMessageIds = ids});
        }
    } catch (...) {
        // The room loads from the server instead.
        logCaughtFailure(logCategory("chat.state"), "reading a room's cached messages", QtDebugMsg);
    }
}

ChatMessage messageFromPush(const QString& content, const QString& messageId, const QString& roomId,
                            const std::optional<QString>& senderActorKind, const std::optional<QString>& senderAvatar,
                            const QString& senderId, const QString& senderName)
{
    ChatMessage message;
    message.id = messageId;
    message.roomId = roomId;
    message.content = content;
    message.messageType = MessageType::text;
    message.senderId = senderId;
    message.senderName = senderName;
    message.senderAvatar = senderAvatar;
    message.actorKind = senderActorKind;
    message.createdAt = Clock::instance().now();
    message.isDelivered = true;
    message.isRead = false;
    message.audience = QStringLiteral("internal");
    message.status = MessageStatus::sent;
    return message;
}

ChatRoom ChatNotifier::placeholderRoom(const QString& roomId, const std::optional<QString>& teamId) const
{
    ChatRoom room;
    room.id = roomId;
    room.type = ChatRoomType::direct;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    if (teamId && !teamId->isEmpty())
        room.teamId = teamId;
    room.createdBy = resolveBootUserId().value_or(QString());
    room.createdAt = Clock::instance().now();
    room.updatedAt = room.createdAt;
    room.allowAiAssistant = true;
    room.inheritsMembership = true;
    return room;
}

void ChatNotifier::prepareChatFromPush(const QString& roomId, const std::optional<QString>& teamId,
                                       const PushMessage& push)
{
    if (isDisposed())
        return;
    if (teamId && _hooks.followRoomWorkspace)
        _hooks.followRoomWorkspace(*teamId);
    _selectedChatId = roomId;
    _loadingOlder = false;
    _hasMoreOlder = true;

    RoomsNotifier& list = rooms();
    std::optional<ChatRoom> room = listedRoom(list.state().chatRooms, roomId);
    if (!room) {
        room = placeholderRoom(roomId, teamId);
        _placeholderRooms.insert(roomId, *room);
        QList<ChatRoom> withPlaceholder = list.state().chatRooms;
        withPlaceholder.append(*room);
        list.setRooms(withPlaceholder);
        spawn(hydrateRoomFromLocalDb(roomId), "chat.state room from cache");
    }

    MessageCacheNotifier& cached = cache();
    QList<ChatMessage> held = cached.cacheFor(roomId);
    if (push.messageId && push.content && push.senderId && push.senderName) {
        const bool known = std::any_of(held.cbegin(), held.cend(),
                                       [&push](const ChatMessage& m) { return m.id == *push.messageId; });
        if (!known) {
            held.append(messageFromPush(*push.content, *push.messageId, roomId, push.senderActorKind,
                                        push.senderAvatar, *push.senderId, *push.senderName));
            std::stable_sort(held.begin(), held.end(),
                             [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; });
            cached.setCacheFor(roomId, held);
        }
    }

    setChatState({.selectedChat = std::optional<ChatRoom>(*room),
                  .participants = state().getParticipantsForChat(roomId),
                  .isLoading = false,
                  .loadState = held.isEmpty() ? ChatLoadState::unknown : ChatLoadState::loadedNonEmpty,
                  .error = std::optional<QString>(),
                  .skipAutoSelect = false});

    if (!held.isEmpty()) {
        QList<ChatMessage> sorted = held;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; });
        QSet<QString> ids;
        for (const ChatMessage& message : sorted)
            ids.insert(message.id);
        messages().setActiveMessages(sorted, MessagesNotifier::SetOptions{.overrideMessageIds = ids});
    }
}

QCoro::Task<void> ChatNotifier::hydrateRoomFromLocalDb(QString roomId)
{
    const AliveGuard alive = aliveGuard();
    try {
        const RoomsListRead listRead(rooms());
        const QList<ChatRoom> cachedRooms = co_await _chatDb->rooms().getChatRooms();
        if (!alive || isDisposed())
            co_return;
        const std::optional<ChatRoom> stored = listedRoom(cachedRooms, roomId);
        if (!stored)
            co_return;
        RoomsNotifier& list = rooms();
        QList<ChatRoom> next = list.state().chatRooms;
        bool replaced = false;
        for (ChatRoom& room : next) {
            if (room.id == roomId) {
                room = *stored;
                replaced = true;
            }
        }
        if (replaced)
            list.setRoomsFromRead(next, listRead.from());
        if (state().selectedChat && state().selectedChat->id == roomId)
            setChatState({.selectedChat = std::optional<ChatRoom>(*stored)});
    } catch (...) {
        // The placeholder stays until the room opens from the server.
        logCaughtFailure(logCategory("chat.state"), "reading a stored room", QtDebugMsg);
    }
}

} // namespace tolvik
