#pragma once

#include <qcoro/qcorotask.h>
#include <exception>

#include <QPointer>
#include <QString>
#include <QStringList>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;
class StateContainer;

// What a room's details panels read and change about the room: each call goes through the window's
// account's chat as it is at the time of the call (NotSignedInException with none), unless a chat
// and store are injected (not owned: they must outlive every call).
class RoomInfoCalls
{
public:
    // What a room's panel shows for a failed change: the connection sentence, the backend's own
    // words for a refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure,
                               const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
    explicit RoomInfoCalls(StateContainer* state, ChatService* chat = nullptr, ChatDatabaseHelper* db = nullptr);

    // `level` as the wire spells it.
    [[nodiscard]] QCoro::Task<void> setNotificationLevel(QString roomId, QString level) const;
    [[nodiscard]] QCoro::Task<void> setMuted(QString roomId, bool muted) const;
    // The ids of the messages the viewer starred in the room.
    [[nodiscard]] QCoro::Task<QStringList> starredMessageIds(QString roomId) const;
    // The new picture's address.
    [[nodiscard]] QCoro::Task<QString> uploadAvatar(QString roomId, QString filePath) const;
    [[nodiscard]] QCoro::Task<void> rename(QString roomId, QString name) const;
    [[nodiscard]] QCoro::Task<void> leave(QString roomId, QString userId) const;
    [[nodiscard]] QCoro::Task<void> deleteRoom(QString roomId) const;
    // The account's stored row of the room, marked deleted at `at` (wire time).
    [[nodiscard]] QCoro::Task<void> markStoredRoomDeleted(QString roomId, QString at) const;

private:
    ChatService& chat() const;
    ChatDatabaseHelper& db() const;

    QPointer<StateContainer> _state;
    ChatService* _chat;
    ChatDatabaseHelper* _db;
};

} // namespace tolvik
