#include "providers/chat/holder/chat_boot.h"

#include "providers/chat/history/room_history_stores.h"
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

ChatBoot::ChatBoot(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

// ---- start-up ----

void ChatBoot::resetChatSyncStatusOnce()
{
    QString build;
    try {
        build = _steps.options().buildText ? _steps.options().buildText()
                                   : ClientIdentity::buildVersion() + QLatin1Char('+') + ClientIdentity::buildNumber();
    } catch (...) {
        logCaughtFailure(logCategory("chat.state"), "reading the build for the sync status reset");
        return;
    }
    spawn([](QString label, ChatDatabaseHelper* db, Preferences* store) -> QCoro::Task<void> {
        try {
            co_await ChatStorageReset::resetSyncForBuild(label, *db, *store);
        } catch (...) {
            // The next build tries again.
            logCaughtFailure(logCategory("chat.state"), "resetting sync for this build", QtDebugMsg);
        }
    }(build, &_steps.chatDb(), &_steps.prefs()), "chat.state sync reset for build");
}

QCoro::Task<void> ChatBoot::loadChatRoomsFromLocalDB()
{
    QPointer<ChatNotifier> self(&_chat);
    const std::function<QCoro::Task<void>()> start = [self]() -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            co_await self->boot().runLoadChatRoomsFromLocalDB();
    };
    try {
        co_await _localRoomsLoad.run(start);
    } catch (...) {
        // The boot never fails for a damaged cache.
        logCaughtFailure(logCategory("chat.state"), "loading rooms from the cache", QtDebugMsg);
    }
}

QCoro::Task<void> ChatBoot::runLoadChatRoomsFromLocalDB()
{
    const AliveGuard alive = _steps.aliveGuard();
    ChatDatabaseHelper* db = &_steps.chatDb();
    try {
        const QMap<QString, qint64> cursors = co_await db->syncState().getReadCursors();
        if (!alive)
            co_return;
        for (auto it = cursors.constBegin(); it != cursors.constEnd(); ++it)
            _steps.readSeqByRoom()[it.key()] = std::max(it.value(), _steps.readSeqByRoom().value(it.key(), 0));
    } catch (...) {
        // Read cursors only raise what is known; the rooms still load.
        logCaughtFailure(logCategory("chat.state"), "reading stored read cursors", QtDebugMsg);
    }
    try {
        const RoomsListRead listRead(_steps.rooms());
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
        if (!alive || _chat.isDisposed())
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
        _steps.rooms().setRoomsFromRead(rooms, listRead.from());
        // Rosters already known (a faster server answer) stay as they are.
        RoomRosterMap merged = _chat.state().participantsByChatId;
        for (auto it = rosters.constBegin(); it != rosters.constEnd(); ++it) {
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
        _steps.setChatState({.participantsByChatId = std::move(merged), .isLoadingRooms = false});

        const QList<ChatRoom> head = rooms.mid(0, kChatBootHeadRooms);
        // The rest with the head again: the head's lists are held (not read
        // twice), and the preload keeps the list's first rooms, head included.
        const QList<ChatRoom> deferred = rooms.size() > kChatBootHeadRooms ? rooms : QList<ChatRoom>();
        if (_steps.hooks().preloadMessagesFromDB)
            co_await _steps.hooks().preloadMessagesFromDB(head);
        if (!alive)
            co_return;
        co_await _steps.options().media->warmLocalPathIndex();
        if (!alive)
            co_return;
        if (!deferred.isEmpty() && _steps.hooks().preloadMessagesFromDB)
            spawn(_steps.hooks().preloadMessagesFromDB(deferred), "chat.state deferred preload");
    } catch (...) {
        // A damaged cache leaves the list to the server load.
        logCaughtFailure(logCategory("chat.state"), "reading cached rooms", QtDebugMsg);
    }
}

void ChatBoot::registerWithSyncRegistry()
{
    QPointer<ChatNotifier> self(&_chat);
    auto hydrate = [self]() -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            co_await self->boot().loadChatRoomsFromLocalDB();
    };
    ChatSteps* steps = &_steps;
    auto scopes = [self, steps]() -> QCoro::Task<QList<SyncScope>> {
        QList<SyncScope> out;
        if (self && !self->isDisposed()) {
            for (const Team& team : steps->container().read(myTeamsProvider).state().teams)
                out.append(SyncScope{QString::fromLatin1(kChatBootDomain), team.id});
        }
        if (out.isEmpty())
            out.append(SyncScope{QString::fromLatin1(kChatBootDomain), QStringLiteral("global")});
        co_return out;
    };
    auto refresh = [self, steps](SyncScope scope) -> QCoro::Task<bool> {
        if (!self || self->isDisposed())
            co_return false;
        const std::optional<QString> personal = steps->container().read(personalTeamIdProvider).state();
        co_return co_await steps->chatService().refreshRoomsForTeam(scope.id, personal);
    };
    DomainSync domain = DomainSync::refreshing(QString::fromLatin1(kChatBootDomain), SyncPriority::high, true,
                                               std::move(hydrate), std::move(scopes), std::move(refresh));
    domain.hydrateTimeoutMs = DomainSync::kHydrateTimeoutMs;
    SyncRegistry& registry = *_steps.options().syncRegistry;
    registry.unregister(QString::fromLatin1(kChatBootDomain));
    registry.registerDomain(std::move(domain));
}

std::optional<QString> ChatBoot::resolveBootUserId() const
{
    if (const std::optional<QString> signedIn = _chat.signedInUserId())
        return signedIn;
    const std::optional<QString> hosted = _steps.chatService().signedInUserId();
    if (hosted && !hosted->isEmpty())
        return hosted;
    return std::nullopt;
}

// ---- per-account reads ----

QCoro::Task<void> ChatBoot::loadDraftsFromDB()
{
    const AliveGuard alive = _steps.aliveGuard();
    const std::optional<QString> noted = _chat.signedInUserId();
    try {
        const QMap<QString, ChatDraftStore::Draft> stored = co_await _steps.chatDb().drafts().getAllDraftsWithAttachments();
        if (!alive || _chat.isDisposed() || _chat.signedInUserId() != noted)
            co_return;
        QMap<QString, QString> texts;
        QMap<QString, QList<Json>> attachments;
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            if (it->draftText && !it->draftText->isEmpty())
                texts.insert(it.key(), *it->draftText);
            if (std::optional<QList<Json>> records = chatBootDraftAttachments(it->draftAttachments))
                attachments.insert(it.key(), std::move(*records));
        }
        _steps.drafts().setAll(std::move(attachments), std::move(texts));
    } catch (...) {
        // Drafts come back at the next start.
        logCaughtFailure(logCategory("chat.state"), "restoring drafts", QtDebugMsg);
    }
}

void ChatBoot::loadPinnedChatIds()
{
    try {
        const QStringList ids = _steps.prefs().getStringList(QString::fromLatin1(kChatBootPinnedKey)).value_or(QStringList());
        _steps.rooms().setPinnedChatIds(QSet<QString>(ids.begin(), ids.end()));
    } catch (...) {
        // Pins return with the server's seats.
        logCaughtFailure(logCategory("chat.state"), "restoring pinned chats", QtDebugMsg);
    }
}

QCoro::Task<void> ChatBoot::migrateDeletedForMeMessageIds()
{
    const std::optional<QString> userId = _chat.signedInUserId();
    if (!userId)
        co_return;
    const QString key = chatBootDeletedForMeKey(*userId);
    Preferences& store = _steps.prefs();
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
        _steps.messages().markDeletedForMe(id);
    const AliveGuard alive = _steps.aliveGuard();
    try {
        const QMap<QString, QString> rooms = co_await _steps.chatService().deleteMessagesForMe(ids);
        if (!alive || _chat.isDisposed())
            co_return;
        QList<QPair<QString, QString>> pairs;
        for (auto it = rooms.constBegin(); it != rooms.constEnd(); ++it)
            pairs.append({it.key(), it.value()});
        dropHiddenRows(pairs);
        store.remove(key);
        for (const QString& id : ids)
            _steps.messages().unmarkDeletedForMe(id);
    } catch (...) {
        // The ids stay hidden for this session and the preference for the next start.
        logCaughtFailure(logCategory("chat.state"), "deleting hidden messages for me", QtDebugMsg);
    }
}

void ChatBoot::dropHiddenRows(const QList<QPair<QString, QString>>& messageToRoom)
{
    QStringList order;
    QHash<QString, QStringList> byRoom;
    for (const auto& [messageId, roomId] : messageToRoom) {
        if (!byRoom.contains(roomId))
            order.append(roomId);
        byRoom[roomId].append(messageId);
    }
    if (!_steps.hooks().dropHiddenForMe)
        return;
    for (const QString& roomId : order)
        _steps.hooks().dropHiddenForMe(roomId, byRoom.value(roomId));
}

QCoro::Task<void> ChatBoot::migrateDeviceArchivedChatIds(std::function<QCoro::Task<bool>(QString roomId)> setArchived)
{
    if (_archivedIdsMigrated)
        co_return;
    _archivedIdsMigrated = true;
    const AliveGuard alive = _steps.aliveGuard();
    try {
        Preferences& store = _steps.prefs();
        const QString key = QString::fromLatin1(kChatBootArchivedKey);
        const std::optional<QStringList> stored = store.getStringList(key);
        if (!stored)
            co_return;
        QSet<QString> open;
        for (const ChatRoom& room : co_await _steps.chatDb().rooms().getChatRooms()) {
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

QCoro::Task<void> ChatBoot::hydrateChatFromDB(QString roomId)
{
    const AliveGuard alive = _steps.aliveGuard();
    try {
        if (_steps.cache().state().messagesByChatId.value(roomId).size() >= kChatBootHydrateRows)
            co_return;
        QList<ChatMessage> rows = co_await _steps.chatDb().messages().getMessages(roomId, kChatBootHydrateRows);
        if (!alive || _chat.isDisposed())
            co_return;
        rows.removeIf([&roomId](const ChatMessage& row) { return row.roomId != roomId; });
        if (rows.isEmpty())
            co_return;
        const QList<ChatMessage> merged = _chat.history().stores().dmStoreUpsert(roomId, rows, _chat.history().stores().heldMessagesFor(roomId));
        _steps.cache().setCacheFor(roomId, merged);
        if (_chat.state().selectedChat && _chat.state().selectedChat->id == roomId) {
            QSet<QString> ids;
            for (const ChatMessage& message : merged)
                ids.insert(message.id);
            _steps.messages().setActiveMessages(merged, MessagesNotifier::SetOptions{.overrideMessageIds = ids});
        }
    } catch (...) {
        // The room loads from the server instead.
        logCaughtFailure(logCategory("chat.state"), "reading a room's cached messages", QtDebugMsg);
    }
}

} // namespace tolvik
