#include "providers/chat/rooms/room_by_id_provider.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/chat/holder/chat_cache_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

namespace tolvik {

namespace {

void roomByIdNote(const std::exception& error)
{
    qCDebug(logCategory("chat.room")) << "room read failed:" << error.what();
}

} // namespace

RoomByIdNotifier::RoomByIdNotifier(QString roomId, TeamsUserSource& user, ChatDatabaseHelper* store,
                                   RoomsNotifier* rooms)
    : StateNotifier(std::nullopt), _roomId(std::move(roomId)), _user(&user), _store(store), _rooms(rooms)
{
    if (rooms) {
        _listed = listedRoom(rooms->state().chatRooms, _roomId);
        listen(*rooms, this, [this](const RoomsState&) { onRoomsChanged(); });
    }
    listen(user, this, [this](const std::optional<QString>& userId) { onUserChanged(userId); }, true);
}

RoomByIdNotifier::~RoomByIdNotifier() = default;

void RoomByIdNotifier::onUserChanged(const std::optional<QString>& userId)
{
    if (isDisposed())
        return;
    const bool changed = userId != _userId;
    _userId = userId;
    if (changed) {
        // Another account's room must not stay up while this one's is read.
        ++_reads;
        _cached.reset();
        show();
    }
    if (userId)
        spawn(reload(), "chat.room.read");
}

QCoro::Task<void> RoomByIdNotifier::reload()
{
    const std::optional<QString> userId = _userId;
    if (!userId || _roomId.isEmpty() || !_store || isDisposed())
        co_return;
    QPointer<RoomByIdNotifier> self(this);
    const quint64 read = ++_reads;
    const QString roomId = _roomId;
    ChatDatabaseHelper* store = _store;
    std::optional<ChatRoom> room;
    try {
        room = co_await store->rooms().getCachedChatRoom(roomId);
    } catch (const std::exception& error) {
        roomByIdNote(error);
        co_return;
    }
    // A later read, a sign-out or an account switch overtook this one.
    if (!self || self->isDisposed() || self->_reads != read || self->_userId != userId)
        co_return;
    self->_cached = std::move(room);
    self->show();
}

void RoomByIdNotifier::onRoomsChanged()
{
    if (isDisposed() || !_rooms)
        return;
    const bool wasListed = _listed.has_value();
    _listed = listedRoom(_rooms->state().chatRooms, _roomId);
    show();
    // Left the list (removed, deleted for me): the cache knows what remains.
    if (wasListed && !_listed && _userId)
        spawn(reload(), "chat.room.read");
}

void RoomByIdNotifier::show()
{
    if (!_userId)
        setState(std::nullopt);
    else
        setState(_listed ? _listed : _cached);
}

const FamilyProvider<RoomByIdNotifier, QString> roomByIdProvider{
    "roomByIdProvider",
    [](StateContainer& container, const QString& roomId) {
        return std::make_unique<RoomByIdNotifier>(roomId, container.read(teamsUserProvider),
                                                  container.read(chatCacheProvider).state(),
                                                  &container.read(roomsNotifierProvider));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
