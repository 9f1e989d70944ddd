#include "providers/chat/rooms/chat_room_list.h"

namespace tolvik {

namespace {
const QList<ChatRoomList::Item>& chatRoomListNoItems()
{
    static const QList<ChatRoomList::Item> none;
    return none;
}
} // namespace

ChatRoomList::ChatRoomList(const QList<ChatRoom>& rooms)
{
    if (rooms.isEmpty())
        return;
    _d = std::make_shared<Data>();
    _d->items.reserve(rooms.size());
    for (const ChatRoom& room : rooms)
        _d->items.append(std::make_shared<const ChatRoom>(room));
    _d->flat = rooms;
}

ChatRoomList::ChatRoomList(std::initializer_list<ChatRoom> rooms) : ChatRoomList(QList<ChatRoom>(rooms)) {}

ChatRoomList ChatRoomList::fromItems(QList<Item> items)
{
    ChatRoomList list;
    if (items.isEmpty())
        return list;
    list._d = std::make_shared<Data>();
    list._d->items = std::move(items);
    return list;
}

const QList<ChatRoomList::Item>& ChatRoomList::items() const
{
    return _d ? _d->items : chatRoomListNoItems();
}

qsizetype ChatRoomList::indexOf(const QString& id) const
{
    const QList<Item>& all = items();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i]->id == id)
            return i;
    }
    return -1;
}

const ChatRoom* ChatRoomList::find(const QString& id) const
{
    const qsizetype at = indexOf(id);
    return at < 0 ? nullptr : itemAt(at).get();
}

const QList<ChatRoom>& ChatRoomList::toList() const
{
    static const QList<ChatRoom> none;
    if (!_d)
        return none;
    if (!_d->flat) {
        QList<ChatRoom> flat;
        flat.reserve(_d->items.size());
        for (const Item& room : _d->items)
            flat.append(*room);
        _d->flat = std::move(flat);
    }
    return *_d->flat;
}

QList<ChatRoomList::Item>& ChatRoomList::editItems()
{
    if (!_d)
        _d = std::make_shared<Data>();
    else if (_d.use_count() > 1)
        _d = std::make_shared<Data>(Data{_d->items, std::nullopt});
    _d->flat.reset();
    return _d->items;
}

void ChatRoomList::append(const ChatRoom& room)
{
    editItems().append(std::make_shared<const ChatRoom>(room));
}

void ChatRoomList::append(Item room)
{
    editItems().append(std::move(room));
}

void ChatRoomList::prepend(const ChatRoom& room)
{
    editItems().prepend(std::make_shared<const ChatRoom>(room));
}

void ChatRoomList::replace(qsizetype i, const ChatRoom& room)
{
    editItems()[i] = std::make_shared<const ChatRoom>(room);
}

bool ChatRoomList::sameRooms(const ChatRoomList& other) const
{
    if (_d == other._d)
        return true;
    const QList<Item>& mine = items();
    const QList<Item>& theirs = other.items();
    if (mine.size() != theirs.size())
        return false;
    for (qsizetype i = 0; i < mine.size(); ++i) {
        if (mine[i] != theirs[i] && !(*mine[i] == *theirs[i]))
            return false;
    }
    return true;
}

} // namespace tolvik
