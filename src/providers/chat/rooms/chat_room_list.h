#pragma once

// The room list as the rooms holder keeps it: every room held once behind a
// shared pointer, in a persistent tree that each value shares with the values
// made from it. Changing, moving, adding or removing one room makes a few new
// tree nodes (about the log of the rooms); every other room, and most of the
// tree, stay the same objects. Finding a room by id or place takes as long.
//
// It reads like a `const QList<ChatRoom>` (range-for, size, at, first) and
// turns into one where a caller wants the plain list. Walking it from
// begin() flattens the pointers once per value, and toList() copies the rooms
// once per value: hot paths look rooms up by id or place instead.

#include "models/chat/rooms/chat_room.h"

#include <QHash>
#include <QList>
#include <QString>

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>

namespace tolvik {

class ChatRoomList
{
public:
    using Item = std::shared_ptr<const ChatRoom>;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ChatRoom;
        using difference_type = std::ptrdiff_t;
        using pointer = const ChatRoom*;
        using reference = const ChatRoom&;

        const_iterator() = default;
        explicit const_iterator(QList<Item>::const_iterator at) : _at(at) {}

        reference operator*() const { return **_at; }
        pointer operator->() const { return _at->get(); }
        reference operator[](difference_type n) const { return **(_at + n); }
        const_iterator& operator++() { ++_at; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++_at; return old; }
        const_iterator& operator--() { --_at; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --_at; return old; }
        const_iterator& operator+=(difference_type n) { _at += n; return *this; }
        const_iterator& operator-=(difference_type n) { _at -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a._at - b._at; }
        bool operator==(const const_iterator& other) const { return _at == other._at; }
        auto operator<=>(const const_iterator& other) const { return (_at - other._at) <=> 0; }

    private:
        QList<Item>::const_iterator _at{};
    };
    using iterator = const_iterator;
    using value_type = ChatRoom;
    using size_type = qsizetype;
    using difference_type = std::ptrdiff_t;
    using const_reference = const ChatRoom&;
    using reference = const ChatRoom&;

    ChatRoomList() = default;
    ChatRoomList(const QList<ChatRoom>& rooms); // NOLINT(google-explicit-constructor): reads as the list it holds
    ChatRoomList(std::initializer_list<ChatRoom> rooms);
    static ChatRoomList fromItems(QList<Item> items);

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }
    const ChatRoom& at(qsizetype i) const { return *itemAt(i); }
    const ChatRoom& operator[](qsizetype i) const { return at(i); }
    // The room at `i`, or a default one past the end (as QList::value).
    ChatRoom value(qsizetype i) const { return i >= 0 && i < size() ? at(i) : ChatRoom(); }
    const ChatRoom& first() const { return at(0); }
    const ChatRoom& last() const { return at(size() - 1); }
    const ChatRoom& front() const { return first(); }
    const ChatRoom& back() const { return last(); }
    const_iterator begin() const { return const_iterator(items().cbegin()); }
    const_iterator end() const { return const_iterator(items().cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The shared rooms themselves, flattened once per value: the same pointer means the same,
    // unchanged room.
    const QList<Item>& items() const;
    const Item& itemAt(qsizetype i) const;
    // The same stored list (a copy of this value, not edited since): what a holder
    // remembers about one value, it may take as known of the other.
    bool sharesItemsWith(const ChatRoomList& other) const { return _d && _d == other._d; }
    // The index of the first room with `id` (at `from` or after), or -1.
    qsizetype indexOf(const QString& id, qsizetype from = 0) const;
    // The first room with `id`, or null.
    const ChatRoom* find(const QString& id) const;
    // How many rooms with `id` are listed.
    qsizetype countOf(const QString& id) const;

    // How many rooms `counts`, a fixed rule given under one of kTallySlots slots (a rule is
    // always given under the same slot). Each tree node keeps its part of the count, so a value
    // made by changing a few rooms counts only the nodes that are new: about the log of the rooms.
    static constexpr int kTallySlots = 4;
    // Who holds each slot, so no two rules share one.
    enum TallySlot : int { badgeWithUpdates = 0, badgeWithoutUpdates = 1, unreadMail = 2, unreadUpdates = 3 };
    qsizetype tally(int slot, bool (*counts)(const ChatRoom&)) const;

    // As a plain list, made once per value.
    const QList<ChatRoom>& toList() const;
    operator const QList<ChatRoom>&() const { return toList(); } // NOLINT(google-explicit-constructor)

    // Edits share the rest of the list with the values they came from, never copy a room.
    void append(const ChatRoom& room);
    void append(Item room);
    void prepend(const ChatRoom& room);
    void prepend(Item room);
    void replace(qsizetype i, const ChatRoom& room);
    void replace(qsizetype i, Item room);
    // Before the room now at `i` (at the end when `i` is the size).
    void insert(qsizetype i, Item room);
    void removeAt(qsizetype i);

    friend bool operator==(const ChatRoomList& a, const ChatRoomList& b) { return a.sameRooms(b); }
    friend bool operator==(const ChatRoomList& a, const QList<ChatRoom>& b) { return a.toList() == b; }

private:
    struct Data;

    bool sameRooms(const ChatRoomList& other) const;
    Data& edit();

    std::shared_ptr<Data> _d;
};

// The rooms on the parent links from each of `ids`, and the top rooms they name, by id (each the
// last listed copy): what a thread's crumbs or home label read, looked up instead of an index
// of every room made at each build.
QHash<QString, ChatRoom> roomsOnParentLinks(const ChatRoomList& rooms, const QList<std::optional<QString>>& ids);

} // namespace tolvik
