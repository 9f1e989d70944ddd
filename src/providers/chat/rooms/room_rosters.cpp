#include "providers/chat/rooms/room_rosters.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/user/user.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

void rostersFetchFailed(const std::exception& error)
{
    qCDebug(logCategory("chat.rosters")) << "roster read failed:" << error.what();
}

} // namespace

std::optional<QList<ChatParticipant>> rosterWithIdentity(const QList<ChatParticipant>& roster, const User& user)
{
    const auto stale = [&](const ChatParticipant& p) {
        return p.id == user.id && (p.name != user.displayName || p.avatar != user.avatarUrl);
    };
    if (std::none_of(roster.cbegin(), roster.cend(), stale))
        return std::nullopt;
    QList<ChatParticipant> next;
    next.reserve(roster.size());
    for (const ChatParticipant& p : roster) {
        if (!stale(p)) {
            next.append(p);
            continue;
        }
        ChatParticipant renamed = p;
        renamed.name = user.displayName;
        renamed.avatar = user.avatarUrl;
        next.append(std::move(renamed));
    }
    return next;
}

std::optional<ChatRoom> roomWithSenderIdentity(const ChatRoom& room, const User& user)
{
    if (!(room.lastMessageSenderId == user.id) || !room.externalSource.value_or(QString()).isEmpty()
        || room.lastMessageSender == user.displayName)
        return std::nullopt;
    return room.copyWith({.lastMessageSender = user.displayName});
}

RoomRosters::RoomRosters(RosterStateSeam& seam, RoomsNotifier& rooms, RosterFetch fetch, ChatDatabaseHelper& cache,
                         QObject* parent)
    : QObject(parent), _seam(seam), _rooms(rooms), _fetch(std::move(fetch)), _cache(&cache)
{
}

ChatDatabaseHelper& RoomRosters::cache() const
{
    return *_cache;
}

QCoro::Task<RoomRosterMap> RoomRosters::fetch(QStringList roomIds)
{
    co_return co_await _fetch(std::move(roomIds));
}

void RoomRosters::touchParticipantsLru(const QString& roomId)
{
    _participantsLru.removeAll(roomId);
    _participantsLru.append(roomId);
}

void RoomRosters::cacheParticipants(const QString& roomId, const QList<ChatParticipant>& roster)
{
    const RoomRosterMap& current = _seam.participantsByChatId();
    const auto held = current.constFind(roomId);
    if (held != current.constEnd() && *held == roster) {
        touchParticipantsLru(roomId);
        return;
    }
    RoomRosterMap next = current;
    next.insert(roomId, roster);
    _seam.publishRosters(std::move(next), _seam.participants());
    touchParticipantsLru(roomId);
    evictParticipantsIfOverCap();
}

void RoomRosters::evictParticipantsIfOverCap()
{
    if (_participantsLru.size() <= kRosterCap)
        return;
    const std::optional<QString> open = _seam.openRoomId();
    RoomRosterMap next = _seam.participantsByChatId();
    while (_participantsLru.size() > kRosterCap) {
        const auto victim = std::find_if(_participantsLru.begin(), _participantsLru.end(),
                                         [&](const QString& id) { return id != open; });
        if (victim == _participantsLru.end())
            break;
        next.remove(*victim);
        _participantsLru.erase(victim);
    }
    _seam.publishRosters(std::move(next), _seam.participants());
}

void RoomRosters::setParticipants(const QString& roomId, const QList<ChatParticipant>& roster)
{
    RoomRosterMap next = _seam.participantsByChatId();
    next.insert(roomId, roster);
    _seam.publishRosters(std::move(next), _seam.openRoomId() == roomId ? roster : _seam.participants());
}

QCoro::Task<void> RoomRosters::refreshParticipantsForChat(QString roomId)
{
    QPointer<RoomRosters> self(this);
    QStringList ids;
    ids.append(roomId);
    RoomRosterMap fetched;
    try {
        fetched = co_await fetch(std::move(ids));
    } catch (const std::exception& error) {
        rostersFetchFailed(error);
        co_return;
    }
    if (!self || !fetched.contains(roomId))
        co_return;
    const QList<ChatParticipant> roster = fetched.value(roomId);
    self->cacheParticipants(roomId, roster);
    if (self->_seam.openRoomId() == roomId)
        self->_seam.publishRosters(self->_seam.participantsByChatId(), roster);
}

bool RoomRosters::needsRoster(const ChatRoom& room, const std::optional<QString>& userId) const
{
    const QList<ChatParticipant> roster = _seam.participantsByChatId().value(room.id);
    if (roster.isEmpty())
        return true;
    if (room.type != ChatRoomType::direct || !userId)
        return false;
    const QString reserved = ChatRoomExtensions::reservedActorId();
    return std::none_of(roster.cbegin(), roster.cend(),
                        [&](const ChatParticipant& p) { return p.id != *userId && p.id != reserved; });
}

QCoro::Task<void> RoomRosters::refreshParticipantsForRooms(QList<ChatRoom> rooms)
{
    const std::optional<QString> userId = _seam.signedInUserId();
    QStringList missing;
    for (const ChatRoom& room : rooms) {
        if (needsRoster(room, userId))
            missing.append(room.id);
    }
    if (missing.isEmpty())
        co_return;
    QPointer<RoomRosters> self(this);
    // The roster read answers from the cache when the network fails.
    const RoomRosterMap fetched = co_await fetch(std::move(missing));
    if (!self)
        co_return;
    RoomRosterMap next = self->_seam.participantsByChatId();
    next.insert(fetched);
    self->_seam.publishRosters(std::move(next), self->_seam.participants());
}

QCoro::Task<void> RoomRosters::hydrateRoomRosters(QStringList roomIds)
{
    if (roomIds.isEmpty())
        co_return;
    QPointer<RoomRosters> self(this);
    RoomRosterMap fetched;
    try {
        fetched = co_await fetch(std::move(roomIds));
    } catch (const std::exception& error) {
        rostersFetchFailed(error);
        co_return;
    }
    if (!self)
        co_return;
    RoomRosterMap next = self->_seam.participantsByChatId();
    for (auto it = fetched.cbegin(); it != fetched.cend(); ++it) {
        if (!it.value().isEmpty())
            next.insert(it.key(), it.value());
    }
    QList<ChatParticipant> open = self->_seam.participants();
    if (const std::optional<QString> openId = self->_seam.openRoomId(); openId && next.contains(*openId))
        open = next.value(*openId);
    self->_seam.publishRosters(std::move(next), std::move(open));
}

void RoomRosters::applyPersonIdentity(const User& user)
{
    applyPersonIdentities({user});
}

void RoomRosters::queuePersonIdentity(const User& user)
{
    const bool posted = !_queuedIdentities.isEmpty();
    _queuedIdentities.removeIf([&](const User& queued) { return queued.id == user.id; });
    _queuedIdentities.append(user);
    if (posted)
        return;
    QPointer<RoomRosters> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->applyPersonIdentities(std::exchange(self->_queuedIdentities, {}));
        },
        Qt::QueuedConnection);
}

void RoomRosters::applyPersonIdentities(const QList<User>& users)
{
    if (users.isEmpty())
        return;
    QHash<QString, const User*> byId;
    byId.reserve(users.size());
    for (const User& user : users) {
        byId.insert(user.id, &user);
        spawn(cache().participants().setParticipantIdentity(user.id, user.displayName, user.avatarUrl),
              "chat.rosters.identity");
    }

    // Only the rooms whose last message one of them sent are copied and told.
    QList<ChatRoom> renamed;
    for (const ChatRoomList::Item& room : _rooms.state().chatRooms.items()) {
        if (!room->lastMessageSenderId)
            continue;
        const auto it = byId.constFind(*room->lastMessageSenderId);
        if (it == byId.cend())
            continue;
        if (std::optional<ChatRoom> next = roomWithSenderIdentity(*room, **it))
            renamed.append(std::move(*next));
    }
    if (!renamed.isEmpty()) {
        _rooms.replaceRooms(renamed);
        spawn(cache().rooms().saveChatRooms(std::move(renamed)), "chat.rosters.identity");
    }

    const auto withIdentities = [&](const QList<ChatParticipant>& roster) {
        std::optional<QList<ChatParticipant>> next;
        for (const User& user : users) {
            if (std::optional<QList<ChatParticipant>> changed = rosterWithIdentity(next ? *next : roster, user))
                next = std::move(changed);
        }
        return next;
    };
    bool rosterChanged = false;
    RoomRosterMap next = _seam.participantsByChatId();
    for (auto it = next.begin(); it != next.end(); ++it) {
        if (std::optional<QList<ChatParticipant>> roster = withIdentities(it.value())) {
            it.value() = std::move(*roster);
            rosterChanged = true;
        }
    }
    std::optional<QList<ChatParticipant>> open = withIdentities(_seam.participants());
    if (!rosterChanged && !open)
        return;
    _seam.publishRosters(rosterChanged ? std::move(next) : _seam.participantsByChatId(),
                         open ? std::move(*open) : _seam.participants());
}

void RoomRosters::relabelActor(const QString& actorId, const QString& name)
{
    const auto relabel = [&](const QList<ChatParticipant>& roster) {
        QList<ChatParticipant> next = roster;
        for (ChatParticipant& p : next) {
            if (p.id == actorId)
                p.name = name;
        }
        return next;
    };
    RoomRosterMap next = _seam.participantsByChatId();
    for (auto it = next.begin(); it != next.end(); ++it)
        it.value() = relabel(it.value());
    _seam.publishRosters(std::move(next), relabel(_seam.participants()));
}

void RoomRosters::persistActorName(const QString& actorId, const QString& name)
{
    spawn(cache().participants().renameParticipantActor(actorId, name), "chat.rosters.rename");
}

} // namespace tolvik
