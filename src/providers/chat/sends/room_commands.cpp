#include "providers/chat/sends/room_commands.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "services/chat/ordered_message_store.h"
#include "services/sync/sync_engine.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace tolvik {

namespace {

const char* const kRoomCommandsPinnedKey = "wa_pinned_chat_ids";

[[noreturn]] void roomCommandsUnknownRoom(const QString& roomId)
{
    throw std::runtime_error(QStringLiteral("room %1 is neither listed nor open").arg(roomId).toStdString());
}

} // namespace

RoomCommands::RoomCommands(ChatNotifier& holder, ChatSteps& steps)
    : _holder(&holder)
    , _steps(&steps) {}

std::optional<ChatRoom> RoomCommands::listed(const QString& roomId) const
{
    return listedRoom(_steps->rooms().state().chatRooms, roomId);
}

std::optional<ChatRoom> RoomCommands::roomById(const QString& roomId) const
{
    const std::optional<ChatRoom>& open = _holder->state().selectedChat;
    if (open && open->id == roomId)
        return open;
    return listed(roomId);
}

void RoomCommands::saveListed(const QString& roomId)
{
    QList<ChatRoom> rooms;
    for (const ChatRoom& room : _steps->rooms().state().chatRooms) {
        if (room.id == roomId)
            rooms.append(room);
    }
    if (!rooms.isEmpty())
        spawn(_steps->chatDb().rooms().saveChatRooms(rooms), "room command save");
}

// --- pins ---

void RoomCommands::savePinnedIds()
{
    const QSet<QString>& ids = _steps->rooms().state().pinnedChatIds;
    QStringList list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    _steps->prefs().setStringList(QString::fromLatin1(kRoomCommandsPinnedKey), list);
}

QCoro::Task<void> RoomCommands::pinChat(QString roomId)
{
    return setPinned(std::move(roomId), true);
}

QCoro::Task<void> RoomCommands::unpinChat(QString roomId)
{
    return setPinned(std::move(roomId), false);
}

QCoro::Task<void> RoomCommands::setPinned(QString roomId, bool pinned)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    const std::optional<QString> userId = h.signedInUserId();
    applyPinned(roomId, pinned);
    if (!userId)
        co_return;
    try {
        co_await _steps->chatService().updatePinStatus(roomId, pinned);
    } catch (...) {
        if (alive)
            applyPinned(roomId, !pinned);
    }
}

void RoomCommands::applyPinned(const QString& roomId, bool pinned)
{
    if (pinned)
        _steps->rooms().pin(roomId);
    else
        _steps->rooms().unpin(roomId);
    savePinnedIds();
}

// --- archive, sections, visibility ---

QCoro::Task<bool> RoomCommands::archiveChat(QString roomId)
{
    return setArchived(std::move(roomId), true);
}

QCoro::Task<bool> RoomCommands::unarchiveChat(QString roomId)
{
    return setArchived(std::move(roomId), false);
}

QCoro::Task<bool> RoomCommands::setArchived(QString roomId, bool archived)
{
    const AliveGuard alive = _steps->aliveGuard();
    const std::optional<ChatRoom> before = listed(roomId);
    const bool old = before && before->isArchived;
    applyArchived(roomId, archived);
    try {
        co_await _steps->chatService().updateArchiveStatus(roomId, archived);
    } catch (...) {
        if (alive)
            applyArchived(roomId, old);
        co_return false;
    }
    co_return true;
}

void RoomCommands::applyArchived(const QString& roomId, bool archived)
{
    _holder->roomList().updateRoomEverywhere(roomId, [archived](const ChatRoom& room) {
        ChatRoom next = room;
        next.isArchived = archived;
        return next;
    });
}

QCoro::Task<std::optional<QString>> RoomCommands::setListSection(QString roomId, ChatListSection section)
{
    const AliveGuard alive = _steps->aliveGuard();
    const std::optional<ChatRoom> before = listed(roomId);
    const std::optional<ChatListSection> old = before ? before->listSection : std::nullopt;
    applyListSection(roomId, section);
    std::optional<QString> answer;
    try {
        co_await _steps->chatService().updateListSection(roomId, section);
        co_return std::nullopt;
    } catch (const RoomCommandException& refusal) {
        if (refusal.statusCode() == 409)
            answer = refusal.message();
    } catch (...) {
        // Any other refusal gets the general text below.
        logCaughtFailure(logCategory("chat.rooms"), "moving a room's list section", QtDebugMsg);
    }
    // A room without a section before ends without one, not in the inbox.
    if (alive)
        applyListSection(roomId, old);
    if (!answer)
        answer = section == ChatListSection::updates ? QStringLiteral("Couldn't move the chat to Updates")
                                                     : QStringLiteral("Couldn't move the chat to Inbox");
    co_return answer;
}

void RoomCommands::applyListSection(const QString& roomId, std::optional<ChatListSection> section)
{
    _holder->roomList().updateRoomEverywhere(roomId, [section](const ChatRoom& room) {
        ChatRoom::Changes changes;
        if (section)
            changes.listSection = section;
        else
            changes.clearListSection = true;
        return room.copyWith(changes);
    });
}

void RoomCommands::noteListSection(const QStringList& roomIds, ChatListSection section)
{
    for (const QString& roomId : roomIds)
        applyListSection(roomId, section);
}

QCoro::Task<bool> RoomCommands::setRoomDefaultListSection(QString roomId, ChatListSection section)
{
    const AliveGuard alive = _steps->aliveGuard();
    const std::optional<ChatRoom> before = listed(roomId);
    const std::optional<ChatListSection> old = before ? before->defaultListSection : std::nullopt;
    if (old == section)
        co_return true;
    applyDefaultListSection(roomId, section);
    try {
        ChatService::RoomUpdate update;
        update.defaultListSection = section;
        co_await _steps->chatService().updateChatRoom(roomId, update);
    } catch (...) {
        if (alive)
            applyDefaultListSection(roomId, old.value_or(ChatListSection::inbox));
        co_return false;
    }
    co_return true;
}

void RoomCommands::applyDefaultListSection(const QString& roomId, ChatListSection section)
{
    _holder->roomList().updateRoomEverywhere(roomId, [section](const ChatRoom& room) {
        ChatRoom next = room;
        next.defaultListSection = section;
        return next;
    });
}

void RoomCommands::applyRoomVisibility(const QString& roomId, RoomVisibility visibility)
{
    // The open room is changed even when the list does not hold it.
    _holder->roomList().updateRoomEverywhere(roomId, [visibility](const ChatRoom& room) {
        ChatRoom next = room;
        next.visibility = visibility;
        return next;
    });
}

QCoro::Task<void> RoomCommands::setRoomVisibility(QString roomId, RoomVisibility visibility, bool openEarlierWork)
{
    const std::optional<ChatRoom> room = roomById(roomId);
    if (!room || room->visibility == visibility)
        co_return;
    const RoomVisibility old = room->visibility;
    const AliveGuard alive = _steps->aliveGuard();
    applyRoomVisibility(roomId, visibility);
    try {
        ChatService::RoomUpdate update;
        update.visibility = visibility;
        update.openEarlierWork = openEarlierWork && visibility == RoomVisibility::workspace;
        co_await _steps->chatService().updateChatRoom(roomId, update);
    } catch (...) {
        if (alive)
            applyRoomVisibility(roomId, old);
        throw;
    }
}

void RoomCommands::markRoomExternal(const QString& roomId, bool byEmail)
{
    _holder->roomList().updateRoomEverywhere(roomId, [byEmail](const ChatRoom& room) {
        ChatRoom next = room;
        next.hasExternalParticipants = true;
        if (byEmail)
            next.hasEmailGuests = true;
        return next;
    });
}

// --- clear and block: queued for the drain ---

QCoro::Task<bool> RoomCommands::clearChat(QString roomId)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    const QString at = formatWireTime(Clock::instance().now());
    _steps->cache().evictChat(roomId);
    if (_steps->selectedChatId() == roomId)
        _steps->messages().clearActive();
    h.history().stores().setClearedAt(roomId, at);
    if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId))
        store->clear();
    ChatDatabaseHelper* db = &_steps->chatDb();
    try {
        co_await db->rooms().setRoomClearedAt(roomId, at);
    } catch (...) {
        // The clear stands on screen; the stored time is written again with the next clear.
        logCaughtFailure(logCategory("chat.rooms"), "storing a room's cleared time", QtDebugMsg);
    }
    co_await db->queues().queueChatAction(QStringLiteral("clear"), at, roomId);
    if (alive)
        h.syncEngine().onMessageQueued();
    co_return true;
}

QCoro::Task<bool> RoomCommands::blockUser(QString roomId)
{
    ChatNotifier& h = *_holder;
    const std::optional<QString> userId = h.signedInUserId();
    if (!userId)
        co_return false;
    std::optional<ChatRoom> room = listed(roomId);
    const std::optional<ChatRoom> open = h.state().selectedChat;
    if (!room && open && open->id == roomId)
        room = open;
    if (!room)
        roomCommandsUnknownRoom(roomId);
    // Only the one other person of a direct chat: never a group member, an agent or the reserved actor.
    if (room->type != ChatRoomType::direct)
        co_return false;
    QStringList others;
    for (const QString& id : room->participantIds) {
        if (!id.isEmpty() && id != *userId && !others.contains(id))
            others.append(id);
    }
    if (others.size() != 1 || others.first() == ChatRoomExtensions::reservedActorId())
        co_return false;
    if (ChatRoomExtensions::isAgentRoom(*room, userId, participantsFor(roomId)))
        co_return false;
    const QString peer = others.first();

    const AliveGuard alive = _steps->aliveGuard();
    takeOutOfList(roomId);
    const QString at = formatWireTime(Clock::instance().now());
    ChatDatabaseHelper* db = &_steps->chatDb();
    try {
        co_await db->rooms().markRoomDeleted(roomId, at);
    } catch (...) {
        // The room is out of the list; the next list load settles the stored row.
        logCaughtFailure(logCategory("chat.rooms"), "marking a blocked room deleted", QtDebugMsg);
    }
    co_await db->queues().queueChatAction(QStringLiteral("block"), at, roomId, peer);
    if (alive)
        h.syncEngine().onMessageQueued();
    co_return true;
}

void RoomCommands::takeOutOfList(const QString& roomId)
{
    ChatNotifier& h = *_holder;
    if (h.state().selectedChat && h.state().selectedChat->id == roomId)
        h.opening().clearSelectedChat();
    QList<ChatRoom> rest;
    for (const ChatRoom& room : _steps->rooms().state().chatRooms) {
        if (room.id != roomId)
            rest.append(room);
    }
    _steps->rooms().setRooms(rest);
}

// --- members ---

QList<ChatParticipant> RoomCommands::participantsFor(const QString& roomId) const
{
    const ChatState& state = _holder->state();
    if (state.selectedChat && state.selectedChat->id == roomId)
        return state.participants;
    return state.participantsByChatId.value(roomId);
}

void RoomCommands::applyParticipantLevel(const QString& roomId, const QString& memberId, const QString& level)
{
    ChatNotifier& h = *_holder;
    const auto relevel = [&](const QList<ChatParticipant>& roster) {
        QList<ChatParticipant> next;
        for (const ChatParticipant& participant : roster) {
            if (participant.id == memberId) {
                ChatParticipant::Changes changes;
                changes.accessLevel = level;
                next.append(participant.copyWith(changes));
            } else {
                next.append(participant);
            }
        }
        return next;
    };
    if (h.state().participantsByChatId.contains(roomId))
        h.rosters().cacheParticipants(roomId, relevel(h.state().participantsByChatId.value(roomId)));
    if (h.state().selectedChat && h.state().selectedChat->id == roomId) {
        ChatState::Changes changes;
        changes.participants = relevel(h.state().participants);
        _steps->setChatState(changes);
    }
}

void RoomCommands::applyRoomAdminIds(const QString& roomId, const QStringList& adminIds)
{
    ChatNotifier& h = *_holder;
    const auto change = [adminIds](const ChatRoom& room) {
        ChatRoom next = room;
        next.adminIds = adminIds;
        return next;
    };
    _steps->rooms().updateRoomBy(roomId, change);
    if (h.state().selectedChat && h.state().selectedChat->id == roomId) {
        ChatState::Changes changes;
        changes.selectedChat = std::optional<ChatRoom>(change(*h.state().selectedChat));
        _steps->setChatState(changes);
    }
}

QCoro::Task<void> RoomCommands::setMemberAccessLevel(QString roomId, QString memberId, QString level)
{
    const AliveGuard alive = _steps->aliveGuard();
    std::optional<QString> previous;
    for (const ChatParticipant& participant : participantsFor(roomId)) {
        if (participant.id == memberId) {
            previous = participant.accessLevel;
            break;
        }
    }
    applyParticipantLevel(roomId, memberId, level);
    try {
        const QStringList adminIds = co_await _steps->chatService().setRoomMemberLevel(roomId, memberId, level);
        if (!alive)
            co_return;
        applyRoomAdminIds(roomId, adminIds);
        spawn(_steps->chatDb().participants().saveParticipants(roomId, participantsFor(roomId)), "member level save");
    } catch (...) {
        if (alive && previous)
            applyParticipantLevel(roomId, memberId, *previous);
        throw;
    }
}

QCoro::Task<void> RoomCommands::removeMemberFromGroup(QString roomId, QString memberId)
{
    ChatNotifier& h = *_holder;
    std::optional<ChatRoom> room = listed(roomId);
    if (!room)
        room = roomById(roomId);
    if (!room)
        roomCommandsUnknownRoom(roomId);
    const AliveGuard alive = _steps->aliveGuard();
    // An admin keeps admin rights through removal unless demoted first.
    if (room->adminIds.contains(memberId))
        co_await _steps->chatService().setRoomMemberLevel(roomId, memberId, QStringLiteral("participate"));
    co_await _steps->chatService().removeParticipant(roomId, memberId);
    if (!alive)
        co_return;
    co_await refreshChatRoom(roomId);
    if (alive)
        co_await h.rosters().refreshParticipantsForChat(roomId);
}

QCoro::Task<QString> RoomCommands::addMemberToGroup(QString roomId, QString memberId, bool shareHistory)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    const QString now = co_await _steps->chatService().addParticipant(roomId, memberId, shareHistory);
    if (!alive)
        co_return now;
    if (now == roomId)
        co_await h.rosters().refreshParticipantsForChat(roomId);
    else
        co_await h.roomList().loadChatRooms();
    co_return now;
}

QCoro::Task<void> RoomCommands::refreshChatRoom(QString roomId)
{
    const AliveGuard alive = _steps->aliveGuard();
    try {
        const RoomsListRead listRead(_steps->rooms());
        const std::optional<ChatRoom> fresh = co_await _steps->chatService().getChatRoom(roomId);
        if (alive && fresh)
            applyRefreshed(*fresh, listRead.from());
    } catch (...) {
        // The listed copy stays until the next list load.
        logCaughtFailure(logCategory("chat.rooms"), "refreshing a room", QtDebugMsg);
    }
}

void RoomCommands::applyRefreshed(const ChatRoom& fresh, quint64 readFrom)
{
    ChatNotifier& h = *_holder;
    if (h.state().selectedChat && h.state().selectedChat->id == fresh.id) {
        ChatState::Changes changes;
        changes.selectedChat = std::optional<ChatRoom>(fresh);
        _steps->setChatState(changes);
    }
    QList<ChatRoom> rooms = _steps->rooms().state().chatRooms;
    for (ChatRoom& room : rooms) {
        if (room.id != fresh.id)
            continue;
        const std::optional<Instant> mine = room.viewerLastActivityAt;
        room = fresh;
        if (mine && (!room.viewerLastActivityAt || *mine > *room.viewerLastActivityAt))
            room.viewerLastActivityAt = mine;
    }
    _steps->rooms().setRoomsFromRead(rooms, readFrom);
}

// --- leaving and taking out ---

void RoomCommands::markRoomLeft(const QString& roomId)
{
    ChatNotifier& h = *_holder;
    const Instant at = Clock::instance().now();
    const auto change = [at](const ChatRoom& room) {
        ChatRoom next = room;
        next.leftAt = at;
        return next;
    };
    _steps->rooms().updateRoomBy(roomId, change);
    saveListed(roomId);
    if (h.state().selectedChat && h.state().selectedChat->id == roomId) {
        ChatState::Changes changes;
        changes.selectedChat = std::optional<ChatRoom>(change(*h.state().selectedChat));
        _steps->setChatState(changes);
    }
}

void RoomCommands::removeChatRoomFromState(const QString& roomId, bool hideUntilNewMessage)
{
    ChatNotifier& h = *_holder;
    RoomRosterMap rosters = h.state().participantsByChatId;
    rosters.remove(roomId);
    QSet<QString> synced = h.state().initialSyncCompletedChatIds;
    synced.remove(roomId);
    _steps->cache().evictChat(roomId);
    ChatState::Changes changes;
    if (h.state().selectedChat && h.state().selectedChat->id == roomId) {
        _steps->messages().clearActive();
        changes.selectedChat = std::optional<ChatRoom>();
    }
    if (hideUntilNewMessage)
        _steps->rooms().markDeleted(roomId, Clock::instance().now());
    else
        _steps->rooms().removeRoomById(roomId);
    changes.participantsByChatId = rosters;
    changes.initialSyncCompletedChatIds = synced;
    _steps->setChatState(changes);
}

void RoomCommands::updateDraftPreview(const QString& roomId, const QString& text)
{
    _steps->drafts().setText(roomId, text);
}

QCoro::Task<void> RoomCommands::storeDraft(QString roomId, QString text)
{
    const AliveGuard alive = _steps->aliveGuard();
    co_await _steps->chatDb().drafts().saveDraftOrFail(roomId, text, std::nullopt, std::nullopt, std::nullopt);
    if (alive)
        updateDraftPreview(roomId, text);
}

void RoomCommands::updateDraftAttachmentsPreview(const QString& roomId, const QList<Json>& attachments)
{
    _steps->drafts().setAttachments(roomId, attachments);
}

} // namespace tolvik
