#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/user/user.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class RoomsNotifier;

using RoomRosterMap = QMap<QString, QList<ChatParticipant>>;

// What the rosters need of the chat state holder that publishes them: its
// current rosters, a way to publish new ones, the open room and the signed-in
// user. The chat state holder implements it.
class RosterStateSeam
{
public:
    virtual ~RosterStateSeam() = default;
    virtual const RoomRosterMap& participantsByChatId() const = 0;
    // The open room's roster.
    virtual const QList<ChatParticipant>& participants() const = 0;
    virtual void publishRosters(RoomRosterMap participantsByChatId, QList<ChatParticipant> participants) = 0;
    virtual std::optional<QString> openRoomId() const = 0;
    virtual std::optional<QString> signedInUserId() const = 0;
};

// Rosters of the given rooms (the cached ones overlaid by fresh ones).
using RosterFetch = std::function<QCoro::Task<RoomRosterMap>(QStringList roomIds)>;

// The roster of `roster` with the user's current name and avatar; none when
// no member of it needs to change.
std::optional<QList<ChatParticipant>> rosterWithIdentity(const QList<ChatParticipant>& roster, const User& user);
// The room with the user's current name on its last message when the user sent it
// (outside rooms keep theirs); none when it needs no change.
std::optional<ChatRoom> roomWithSenderIdentity(const ChatRoom& room, const User& user);

// The member lists of the rooms the chat state knows. Rosters cached or
// opened here are bounded to the 30 most recently used rooms, never evicting
// the open room's; rosters put in by loads are not tracked and stay.
class RoomRosters final : public QObject
{
public:
    static constexpr int kRosterCap = 30;

    // `fetch`: the account's roster read; `cache`: its chat cache.
    RoomRosters(RosterStateSeam& seam, RoomsNotifier& rooms, RosterFetch fetch, ChatDatabaseHelper& cache,
                QObject* parent = nullptr);

    void cacheParticipants(const QString& roomId, const QList<ChatParticipant>& roster);
    // Marks the room most recently used (opening it does too).
    void touchParticipantsLru(const QString& roomId);
    void setParticipants(const QString& roomId, const QList<ChatParticipant>& roster);
    // Never fails; the previous roster stays on any failure.
    [[nodiscard]] QCoro::Task<void> refreshParticipantsForChat(QString roomId);
    // Fetches the rosters the given rooms lack (none, empty, or a direct chat without a peer).
    [[nodiscard]] QCoro::Task<void> refreshParticipantsForRooms(QList<ChatRoom> rooms);
    // After a reconnect: fresh rosters for these rooms; empty answers keep what is held.
    [[nodiscard]] QCoro::Task<void> hydrateRoomRosters(QStringList roomIds);
    // A person's new name or avatar into rosters, room previews and the chat cache.
    void applyPersonIdentity(const User& user);
    // People's new names or avatars in one pass: only the rooms and rosters holding one of them change.
    void applyPersonIdentities(const QList<User>& users);
    // The same at the end of this event-loop turn, with whatever else the turn brings
    // (an identity answer names its people one by one).
    void queuePersonIdentity(const User& user);
    // What is shown now; always publishes.
    void relabelActor(const QString& actorId, const QString& name);
    // What the chat cache shows next time.
    void persistActorName(const QString& actorId, const QString& name);

    const QStringList& participantsLru() const { return _participantsLru; }

private:
    void evictParticipantsIfOverCap();
    ChatDatabaseHelper& cache() const;
    QCoro::Task<RoomRosterMap> fetch(QStringList roomIds);
    bool needsRoster(const ChatRoom& room, const std::optional<QString>& userId) const;

    RosterStateSeam& _seam;
    RoomsNotifier& _rooms;
    RosterFetch _fetch;
    ChatDatabaseHelper* _cache;
    QStringList _participantsLru;
    QList<User> _queuedIdentities;
};

} // namespace tolvik
