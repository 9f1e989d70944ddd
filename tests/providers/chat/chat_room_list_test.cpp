#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/chat_room_list.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <memory>
#include <random>

namespace tolvik {

namespace {

using Item = ChatRoomList::Item;

Item roomListItem(const QString& id, const QString& name = QString())
{
    ChatRoom room;
    room.id = id;
    room.name = name.isEmpty() ? id : name;
    return std::make_shared<const ChatRoom>(room);
}

QStringList roomListIds(const ChatRoomList& list)
{
    QStringList ids;
    for (const ChatRoom& room : list)
        ids << room.id;
    return ids;
}

// Every way of reading the list agrees with the plain list it should equal.
void expectRoomListReads(const ChatRoomList& list, const QList<Item>& model)
{
    ASSERT_EQ(list.size(), model.size());
    QStringList ids;
    for (qsizetype i = 0; i < model.size(); ++i) {
        EXPECT_EQ(list.itemAt(i), model[i]) << "at " << i;
        ids << model[i]->id;
    }
    for (qsizetype i = 0; i < model.size(); ++i) {
        const QString& id = model[i]->id;
        EXPECT_EQ(list.indexOf(id), ids.indexOf(id)) << id.toStdString();
        EXPECT_EQ(list.indexOf(id, i), i) << id.toStdString() << " from " << i;
        EXPECT_EQ(list.indexOf(id, i + 1), ids.indexOf(id, i + 1)) << id.toStdString() << " after " << i;
        EXPECT_EQ(list.find(id), model[ids.indexOf(id)].get()) << id.toStdString();
        EXPECT_EQ(list.countOf(id), ids.count(id)) << id.toStdString();
    }
    EXPECT_EQ(list.indexOf(QStringLiteral("none")), -1);
    EXPECT_EQ(list.find(QStringLiteral("none")), nullptr);
    EXPECT_EQ(list.countOf(QStringLiteral("none")), 0);
    EXPECT_EQ(list.items(), model);
    EXPECT_EQ(roomListIds(list), ids);
    ASSERT_EQ(list.toList().size(), model.size());
}

} // namespace

// A model list beside it through a long run of random edits, ids listed twice among them.
TEST(ChatRoomList, ReadsInOrderAndFindsByIdThroughEveryEdit)
{
    std::mt19937 random(7);
    QList<Item> model;
    for (int i = 0; i < 40; ++i)
        model.append(roomListItem(QStringLiteral("r%1").arg(i)));
    ChatRoomList list = ChatRoomList::fromItems(model);
    expectRoomListReads(list, model);
    int made = 40;
    for (int step = 0; step < 400; ++step) {
        const int kind = int(random() % 5);
        const qsizetype count = model.size();
        if (kind == 0 || count == 0) {
            // Now and then an id already listed, so the same id sits at two places.
            const QString id = random() % 4 == 0 && count > 0 ? model[qsizetype(random() % count)]->id
                                                               : QStringLiteral("n%1").arg(made++);
            const qsizetype at = qsizetype(random() % (count + 1));
            const Item room = roomListItem(id);
            model.insert(at, room);
            list.insert(at, room);
        } else if (kind == 1) {
            const qsizetype at = qsizetype(random() % count);
            model.removeAt(at);
            list.removeAt(at);
        } else if (kind == 2) {
            const qsizetype at = qsizetype(random() % count);
            const Item room = roomListItem(model[at]->id, QStringLiteral("renamed %1").arg(step));
            model[at] = room;
            list.replace(at, room);
        } else {
            // A move, as an arrival makes: out of its place, into another.
            const qsizetype from = qsizetype(random() % count);
            const qsizetype to = kind == 3 ? 0 : qsizetype(random() % count);
            const Item room = model.takeAt(from);
            model.insert(to, room);
            list.removeAt(from);
            list.insert(to, room);
        }
        if (step % 20 == 0)
            expectRoomListReads(list, model);
    }
    expectRoomListReads(list, model);
}

// Rooms put again and again at one place use up the room between their neighbours' labels;
// the rooms around are then labelled again, and the list still reads in order. Each way of
// crowding, in a short list (labelled again whole) and a long one (labelled again around it).
TEST(ChatRoomList, KeepsItsOrderWhenRoomsCrowdIntoOnePlace)
{
    struct Case
    {
        const char* what;
        int listed;
        qsizetype (*place)(qsizetype size, int step);
    };
    const Case cases[] = {
        {"each below the first, short list", 2, [](qsizetype, int) -> qsizetype { return 1; }},
        {"each before the last, short list", 2, [](qsizetype size, int) -> qsizetype { return size - 1; }},
        {"each after the one before, long list", 300, [](qsizetype, int step) -> qsizetype { return 150 + step; }},
        {"each before the last, long list", 300, [](qsizetype size, int) -> qsizetype { return size - 1; }},
        {"each first, long list", 300, [](qsizetype, int) -> qsizetype { return 0; }},
        {"each below the first, long list", 300, [](qsizetype, int) -> qsizetype { return 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<Item> model;
        for (int i = 0; i < c.listed; ++i)
            model.append(roomListItem(QStringLiteral("r%1").arg(i)));
        ChatRoomList list = ChatRoomList::fromItems(model);
        for (int i = 0; i < 300; ++i) {
            const Item room = roomListItem(QStringLiteral("c%1").arg(i));
            const qsizetype at = c.place(model.size(), i);
            model.insert(at, room);
            list.insert(at, room);
        }
        expectRoomListReads(list, model);
    }
}

TEST(ChatRoomList, AnEditLeavesEveryOtherRoomAndEveryEarlierValueAsTheyWere)
{
    QList<Item> model;
    for (int i = 0; i < 1000; ++i)
        model.append(roomListItem(QStringLiteral("r%1").arg(i)));
    const ChatRoomList before = ChatRoomList::fromItems(model);

    // An arrival into room 700: a new version of it, moved to the top.
    ChatRoomList after = before;
    const qsizetype from = after.indexOf(QStringLiteral("r700"));
    ASSERT_EQ(from, 700);
    const Item arrived = roomListItem(QStringLiteral("r700"), QStringLiteral("with a message"));
    after.removeAt(from);
    after.insert(0, arrived);

    EXPECT_EQ(after.itemAt(0), arrived);
    EXPECT_EQ(after.find(QStringLiteral("r700")), arrived.get());
    EXPECT_EQ(after.indexOf(QStringLiteral("r701")), 701);
    EXPECT_EQ(after.indexOf(QStringLiteral("r699")), 700);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (i == from)
            continue;
        const Item& room = before.itemAt(i);
        // The very object the earlier value holds, not a copy of it.
        EXPECT_EQ(after.find(room->id), room.get()) << room->id.toStdString();
    }
    // The earlier value still reads as it did.
    EXPECT_EQ(before.itemAt(700), model[700]);
    EXPECT_EQ(before.indexOf(QStringLiteral("r700")), 700);
    EXPECT_EQ(before.items(), model);
    EXPECT_FALSE(after.sharesItemsWith(before));
    EXPECT_FALSE(after == before);
}

namespace {
bool roomListNamedNew(const ChatRoom& room)
{
    return room.unreadCount > 0;
}

Item roomListItemUnread(const QString& id, bool unread)
{
    ChatRoom room = *roomListItem(id);
    room.unreadCount = unread ? 1 : 0;
    return std::make_shared<const ChatRoom>(room);
}
} // namespace

// A tally kept in the tree follows every edit, in the edited value and not in the one before.
TEST(ChatRoomList, TalliesFollowEveryEditAndLeaveEarlierValuesAsTheyWere)
{
    std::mt19937 random(11);
    QList<Item> model;
    for (int i = 0; i < 300; ++i)
        model.append(roomListItemUnread(QStringLiteral("r%1").arg(i), i % 3 == 0));
    ChatRoomList list = ChatRoomList::fromItems(model);
    const auto counted = [](const QList<Item>& rooms) {
        return std::count_if(rooms.cbegin(), rooms.cend(), [](const Item& r) { return roomListNamedNew(*r); });
    };
    ASSERT_EQ(list.tally(0, roomListNamedNew), counted(model));
    for (int step = 0; step < 200; ++step) {
        const ChatRoomList before = list;
        const qsizetype countBefore = counted(model);
        const qsizetype at = qsizetype(random() % model.size());
        const Item room = roomListItemUnread(model[at]->id, random() % 2 == 0);
        if (step % 2 == 0) {
            model[at] = room;
            list.replace(at, room);
        } else {
            model.removeAt(at);
            model.insert(0, room);
            list.removeAt(at);
            list.insert(0, room);
        }
        ASSERT_EQ(list.tally(0, roomListNamedNew), counted(model)) << "step " << step;
        ASSERT_EQ(before.tally(0, roomListNamedNew), countBefore) << "step " << step;
    }
    EXPECT_EQ(ChatRoomList().tally(0, roomListNamedNew), 0);
}

TEST(ChatRoomList, EqualsAListOfEqualRoomsHoweverItWasMade)
{
    QList<Item> model;
    for (int i = 0; i < 50; ++i)
        model.append(roomListItem(QStringLiteral("r%1").arg(i)));
    const ChatRoomList held = ChatRoomList::fromItems(model);

    // The same rooms made afresh, and the same list reached by edits.
    QList<ChatRoom> plain;
    for (const Item& room : model)
        plain.append(*room);
    EXPECT_TRUE(ChatRoomList(plain) == held);
    ChatRoomList edited = held;
    edited.removeAt(10);
    edited.insert(10, model[10]);
    EXPECT_TRUE(edited == held);

    struct Case
    {
        const char* what;
        void (*edit)(ChatRoomList&, const QList<Item>&);
    };
    const Case cases[] = {
        {"one room changed in place",
         [](ChatRoomList& l, const QList<Item>&) { l.replace(30, roomListItem(QStringLiteral("r30"), QStringLiteral("new"))); }},
        {"one room moved to the top",
         [](ChatRoomList& l, const QList<Item>& m) {
             l.removeAt(30);
             l.insert(0, m[30]);
         }},
        {"two rooms swapped",
         [](ChatRoomList& l, const QList<Item>& m) {
             l.replace(3, m[4]);
             l.replace(4, m[3]);
         }},
        {"the last room gone", [](ChatRoomList& l, const QList<Item>&) { l.removeAt(l.size() - 1); }},
    };
    for (const Case& c : cases) {
        ChatRoomList changed = held;
        c.edit(changed, model);
        EXPECT_FALSE(changed == held) << c.what;
        EXPECT_FALSE(held == changed) << c.what;
    }
    EXPECT_TRUE(ChatRoomList() == ChatRoomList(QList<ChatRoom>()));
    ChatRoomList emptied{*model[0]};
    emptied.removeAt(0);
    EXPECT_TRUE(emptied.isEmpty());
    EXPECT_TRUE(emptied == ChatRoomList());
}

// Only the rooms on the parent links (and the tops they name) are looked up, each its last
// listed copy; a loop of links or a missing parent ends the walk.
TEST(ChatRoomList, RoomsOnParentLinksHoldOnlyTheChainsAsked)
{
    const auto room = [](const char* id, const char* parent = nullptr, const char* root = nullptr,
                         const char* name = nullptr) {
        ChatRoom made;
        made.id = QString::fromLatin1(id);
        made.name = QString::fromLatin1(name ? name : id);
        if (parent)
            made.parentRoomId = QString::fromLatin1(parent);
        if (root)
            made.rootRoomId = QString::fromLatin1(root);
        return made;
    };
    QList<ChatRoom> rooms{room("top"), room("mid", "top"), room("t1", "mid"), room("rooted", "gone", "top"),
                          room("loopA", "loopB"), room("loopB", "loopA"), room("mid", "top", nullptr, "second copy")};
    for (int i = 0; i < 50; ++i)
        rooms.append(room(QStringLiteral("other%1").arg(i).toLatin1().constData()));
    const ChatRoomList list(rooms);
    const auto ids = [](const QHash<QString, ChatRoom>& found) {
        QStringList out = found.keys();
        std::sort(out.begin(), out.end());
        return out.join(u',');
    };
    const struct
    {
        QList<std::optional<QString>> from;
        QString found;
    } cases[] = {
        {{QStringLiteral("t1")}, QStringLiteral("mid,t1,top")},
        {{QStringLiteral("t1"), QStringLiteral("other3")}, QStringLiteral("mid,other3,t1,top")},
        {{QStringLiteral("rooted")}, QStringLiteral("rooted,top")},
        {{QStringLiteral("loopA")}, QStringLiteral("loopA,loopB")},
        {{std::nullopt, QStringLiteral("nowhere"), QString()}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found.toStdString());
        EXPECT_EQ(ids(roomsOnParentLinks(list, c.from)), c.found);
    }
    EXPECT_EQ(roomsOnParentLinks(list, {QStringLiteral("t1")}).value(QStringLiteral("mid")).name,
              QStringLiteral("second copy"));
}

} // namespace tolvik
