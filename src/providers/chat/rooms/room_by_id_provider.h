#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class RoomsNotifier;
class TeamsUserSource;

// One room: the room list holder's copy while the room is listed there, so
// every write to the list shows at once; otherwise the signed-in user's chat
// cache ("brisko_chat.db"): none while nobody is signed in, before the first
// read, or when the cache does not hold it. The cache is read again when the
// signed-in user changes, when the room leaves the list and on reload(); a
// read that ends after the user changed is dropped.
class RoomByIdNotifier final : public StateNotifier<std::optional<ChatRoom>>
{
public:
    // `store` none: signed out, only listed rooms are known.
    RoomByIdNotifier(QString roomId, TeamsUserSource& user, ChatDatabaseHelper* store, RoomsNotifier* rooms = nullptr);
    ~RoomByIdNotifier() override;

    const QString& roomId() const { return _roomId; }
    // Reads the room again (after the room store was written). Never throws.
    [[nodiscard]] QCoro::Task<void> reload();

private:
    void onUserChanged(const std::optional<QString>& userId);
    void onRoomsChanged();
    void show();

    QString _roomId;
    QPointer<TeamsUserSource> _user;
    ChatDatabaseHelper* _store;
    QPointer<RoomsNotifier> _rooms;
    std::optional<ChatRoom> _listed;
    std::optional<ChatRoom> _cached;
    std::optional<QString> _userId;
    quint64 _reads = 0;
};

// Room id -> the room, or none. Members go once nobody listens.
extern const FamilyProvider<RoomByIdNotifier, QString> roomByIdProvider;

} // namespace tolvik
