#include "screens/chat_list/chats_secondary_sidebar.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/room_list_loader.h"

#include "providers/chat/history/message_cache_notifier.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat_list/transcript_ahead.h"
#include "widgets/chat/transcript/message_text_layouts.h"

#include "models/chat/threads/inline_threads.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "widgets/chat_list/chat_list_item.h"
#include "widgets/common/keyed_list.h"

#include "support/pump_until.h"
#include "support/fixtures/quiet_chat_list_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace tolvik {
namespace {

const Provider<ValueNotifier<QList<ChatRoom>>> scaleTestRooms{
    "scaleTestRooms", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatRoom>>>(); }};
const Provider<ValueNotifier<std::optional<ChatRoom>>> scaleTestSelected{
    "scaleTestSelected", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ChatRoom>>>(); }};

ChatRoom scaleRoom(int i)
{
    ChatRoom room;
    room.id = QStringLiteral("r%1").arg(i);
    room.name = QStringLiteral("Room %1").arg(i);
    room.type = ChatRoomType::group;
    room.lastMessageId = room.id + QStringLiteral("-m");
    room.lastMessageContent = QStringLiteral("hello from %1").arg(i);
    return room;
}

QList<ChatRoom> scaleRooms(int count)
{
    QList<ChatRoom> rooms;
    for (int i = 0; i < count; ++i)
        rooms << scaleRoom(i);
    return rooms;
}

// Each room row that exists now, with how often it has drawn.
QHash<QString, std::pair<QPointer<ChatListItem>, int>> sidebarRowsDrawn(const ChatsSecondarySidebar& sidebar)
{
    QHash<QString, std::pair<QPointer<ChatListItem>, int>> rows;
    for (ChatListItem* item : sidebar.items())
        rows.insert(item->roomId(), {QPointer<ChatListItem>(item), item->drawCount()});
    return rows;
}

class ChatsSidebarScaleTest : public ::testing::Test
{
protected:
    ChatsSidebarScaleTest()
        : state(root, test::withQuietChatListRows({
                          ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                          chatRoomsProvider.overrideWith([](Watch& w) { return w.watch(scaleTestRooms); }),
                          chatRoomsLoadingProvider.overrideWithValue(false),
                          selectedChatProvider.overrideWith([](Watch& w) { return w.watch(scaleTestSelected); }),
                          secondaryChatNodeProvider.inScope(),
                      }))
    {
    }

    ChatsSecondarySidebar* showSidebar(int rooms)
    {
        state.read(scaleTestRooms).setState(scaleRooms(rooms));
        window.resize(1200, 800);
        auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
        sidebar->setGeometry(0, 0, 360, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Wherever an earlier test left the pointer, it does not rest on this list (that holds the order).
        sidebar->holdOrder(false);
        return sidebar;
    }

    // Each room row that exists now, with how often it has drawn.
    static QHash<QString, std::pair<QPointer<ChatListItem>, int>> snapshot(const ChatsSecondarySidebar& sidebar)
    {
        return sidebarRowsDrawn(sidebar);
    }

    void select(const std::optional<ChatRoom>& room) { state.read(scaleTestSelected).setState(room); }

    // The keys of the rows lit now.
    static QStringList litRows(const ChatsSecondarySidebar& sidebar)
    {
        QStringList lit;
        for (ChatListItem* item : sidebar.items())
            if (item->row()->config().active)
                lit << item->roomId();
        return lit;
    }

    StateContainer root;
    StateContainer state;
    QWidget window;
};

TEST_F(ChatsSidebarScaleTest, AThousandRoomsMakeAScreenfulOfRowsThatAScrollReuses)
{
    ChatsSecondarySidebar* sidebar = showSidebar(1000);
    ASSERT_EQ(sidebar->listedIds().size(), 1000);
    // 700 points of 72-point rows, and a margin above and below.
    const int made = sidebar->list()->createdRowCount();
    EXPECT_GT(made, 5);
    EXPECT_LT(made, 30);
    ASSERT_NE(sidebar->itemFor(QStringLiteral("r0")), nullptr);
    EXPECT_EQ(sidebar->itemFor(QStringLiteral("r0"))->title(), QStringLiteral("Room 0"));
    EXPECT_EQ(sidebar->itemFor(QStringLiteral("r500")), nullptr) << "no row far off screen";

    // Down to the end, a screen at a time: the rows that leave are bound to the rooms that come.
    QScrollBar* bar = sidebar->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000 * 60);
    for (int value = 0; value < bar->maximum(); value += 600)
        bar->setValue(value);
    bar->setValue(bar->maximum());
    ChatListItem* last = sidebar->itemFor(QStringLiteral("r999"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(last->title(), QStringLiteral("Room 999"));
    EXPECT_EQ(last->preview(), QStringLiteral("hello from 999"));
    EXPECT_EQ(last->objectName(), QStringLiteral("r999"));
    EXPECT_EQ(sidebar->itemFor(QStringLiteral("r0")), nullptr);
    EXPECT_LT(sidebar->list()->createdRowCount(), made + 20) << "rows are reused, not made per room";
    // Every row shows the room it is bound to.
    for (ChatListItem* item : sidebar->items())
        EXPECT_EQ(item->title(), QStringLiteral("Room ") + item->roomId().mid(1));
}

TEST_F(ChatsSidebarScaleTest, TheRoomsWhoseRowsComeOnShowAreHandedToTheChatHolderToWarm)
{
    // The window's chat holder exists before its sidebar, as in the app.
    RoomListLoader& loader = ChatNotifier::of(state).roomList().loader();
    ChatsSecondarySidebar* sidebar = showSidebar(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return loader.warmedOnShow(QStringLiteral("r0")); })) << "the first screenful";

    QScrollBar* bar = sidebar->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::pumpUntil([&] { return loader.warmedOnShow(QStringLiteral("r999")); })) << "the rows scrolled to";
    EXPECT_FALSE(loader.warmedOnShow(QStringLiteral("r500"))) << "a room never on show is not read";
}

// Hidden and made shorter, the sidebar lays its list out only as it shows again, inside Qt's
// show of the sidebar: the rows that no longer fit are let go there, while Qt walks copies of
// the sidebar's and its widgets' child lists. Nothing in them may be freed under that walk
// (it crashed the app once narrowed); the shown rows still follow their rooms.
TEST_F(ChatsSidebarScaleTest, RowsLetGoAsTheSidebarShowsShorterFreeNothingQtIsShowing)
{
    ChatsSecondarySidebar* sidebar = showSidebar(50);
    const int tall = sidebar->items().size();
    ASSERT_NE(sidebar->itemFor(QStringLiteral("r8")), nullptr);

    sidebar->hide();
    sidebar->resize(360, 140);
    QList<QPointer<QObject>> walked;
    for (QObject* object : sidebar->findChildren<QObject*>())
        walked << QPointer<QObject>(object);
    sidebar->show();
    ASSERT_TRUE(sidebar->isVisible());
    for (const QPointer<QObject>& object : walked)
        EXPECT_FALSE(object.isNull()) << "an object under the sidebar was freed while Qt showed it";
    EXPECT_LT(sidebar->items().size(), tall);
    EXPECT_EQ(sidebar->itemFor(QStringLiteral("r8")), nullptr) << "a row beyond the shorter list is let go";
    ChatListItem* first = sidebar->itemFor(QStringLiteral("r0"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    for (ChatListItem* item : sidebar->items())
        EXPECT_EQ(item->title(), QStringLiteral("Room ") + item->roomId().mid(1));

    // A kept row is still bound: someone typing in its room shows there.
    state.read(typingInRoomProvider(QStringLiteral("r0"))).setState({QStringLiteral("u-x")});
    EXPECT_TRUE(test::pumpUntil([&] {
        ChatListItem* row = sidebar->itemFor(QStringLiteral("r0"));
        return row && !row->row()->showsPreviewLine();
    }));
}

TEST_F(ChatsSidebarScaleTest, OneRoomsChangeRedrawsItsRowOnlyAndAnEqualListNothing)
{
    ChatsSecondarySidebar* sidebar = showSidebar(50);
    const auto before = snapshot(*sidebar);
    ASSERT_GT(before.size(), 5);
    ASSERT_TRUE(before.contains(QStringLiteral("r3")));

    // The same rooms again, copied: nothing draws.
    state.read(scaleTestRooms).setState(scaleRooms(50));
    QCoreApplication::processEvents();
    EXPECT_EQ(snapshot(*sidebar), before);

    // A new message in one room: its row, in place, and no other.
    QList<ChatRoom> rooms = scaleRooms(50);
    rooms[3].lastMessageContent = QStringLiteral("news");
    rooms[3].unreadCount = 1;
    state.read(scaleTestRooms).setState(rooms);
    ASSERT_TRUE(test::pumpUntil([&] {
        ChatListItem* row = sidebar->itemFor(QStringLiteral("r3"));
        return row && row->preview() == QStringLiteral("news");
    }));
    const auto after = snapshot(*sidebar);
    EXPECT_EQ(after.value(QStringLiteral("r3")).first, before.value(QStringLiteral("r3")).first) << "updated in place";
    EXPECT_EQ(after.value(QStringLiteral("r3")).second, before.value(QStringLiteral("r3")).second + 1);
    EXPECT_EQ(sidebar->itemFor(QStringLiteral("r3"))->row()->badges(), QStringList{QStringLiteral("1")});
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (it.key() != QLatin1String("r3"))
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();

    // One room's own holder (someone typing there): that row only.
    state.read(typingInRoomProvider(QStringLiteral("r5"))).setState({QStringLiteral("u-x")});
    ASSERT_TRUE(test::pumpUntil([&] { return !sidebar->itemFor(QStringLiteral("r5"))->row()->showsPreviewLine(); }));
    const auto typed = snapshot(*sidebar);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (it.key() != QLatin1String("r5"))
            EXPECT_EQ(typed.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(typed.value(QStringLiteral("r5")).first, after.value(QStringLiteral("r5")).first);
}

TEST_F(ChatsSidebarScaleTest, NewActivityMovesTheRoomsRowToTheTopAndKeepsItsWidget)
{
    ChatsSecondarySidebar* sidebar = showSidebar(10);
    const auto before = snapshot(*sidebar);
    ASSERT_TRUE(before.contains(QStringLiteral("r7")));

    QList<ChatRoom> rooms = scaleRooms(10);
    ChatRoom moved = rooms.takeAt(7);
    moved.lastMessageContent = QStringLiteral("just now");
    rooms.prepend(moved);
    state.read(scaleTestRooms).setState(rooms);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().value(0) == QStringLiteral("r7"); }))
        << sidebar->rowKeys().join(',').toStdString();
    ChatListItem* top = sidebar->itemFor(QStringLiteral("r7"));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top, before.value(QStringLiteral("r7")).first.data());
    EXPECT_EQ(top->preview(), QStringLiteral("just now"));
    // Now at the top of the list, over the row that was first.
    QTest::qWait(0);
    EXPECT_LT(top->geometry().top(), sidebar->itemFor(QStringLiteral("r0"))->geometry().top());
    const auto after = snapshot(*sidebar);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (it.key() != QLatin1String("r7"))
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(ChatsSidebarScaleTest, ASwitchRelightsTheTwoRowsItChangesWithoutBuildingTheList)
{
    ChatsSecondarySidebar* sidebar = showSidebar(1000);
    QCoreApplication::processEvents();
    const int built = sidebar->rebuildCount();
    const auto before = snapshot(*sidebar);
    ASSERT_TRUE(before.contains(QStringLiteral("r2")) && before.contains(QStringLiteral("r5")));

    // From nothing to r2, from r2 to r5, then nothing: each time the rows that change and no other.
    struct Step
    {
        std::optional<int> room;
        QStringList lit;
        QStringList drawn;
    };
    const QList<Step> steps = {{2, {QStringLiteral("r2")}, {QStringLiteral("r2")}},
                               {5, {QStringLiteral("r5")}, {QStringLiteral("r2"), QStringLiteral("r5")}},
                               {std::nullopt, {}, {QStringLiteral("r5")}}};
    auto last = before;
    for (const Step& step : steps) {
        select(step.room ? std::optional<ChatRoom>(scaleRoom(*step.room)) : std::nullopt);
        const std::optional<QString> wanted = step.room ? std::optional<QString>(QStringLiteral("r%1").arg(*step.room))
                                                        : std::nullopt;
        ASSERT_TRUE(test::pumpUntil([&] { return sidebar->activeId() == wanted && litRows(*sidebar) == step.lit; }))
            << litRows(*sidebar).join(',').toStdString();
        const auto now = snapshot(*sidebar);
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            EXPECT_EQ(now.value(it.key()).first, it.value().first) << it.key().toStdString();
            EXPECT_EQ(now.value(it.key()).second, it.value().second + (step.drawn.contains(it.key()) ? 1 : 0))
                << it.key().toStdString();
        }
        last = now;
    }
    EXPECT_EQ(sidebar->rebuildCount(), built) << "a switch alone does not walk the rooms";
    EXPECT_EQ(sidebar->listedIds().size(), 1000);
}

TEST_F(ChatsSidebarScaleTest, ASwitchThatChangesMoreThanTheHighlightShowsAllOfIt)
{
    ChatsSecondarySidebar* sidebar = showSidebar(20);
    ChatRoom doc = scaleRoom(20);
    doc.type = ChatRoomType::document;
    doc.lastMessageId.reset();
    state.read(scaleTestRooms).setState(scaleRooms(20) + QList<ChatRoom>{doc});
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->listedIds().size() == 20; }));

    // A dormant room is listed only while selected, and leaves when the selection does.
    select(doc);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->listedIds().contains(QStringLiteral("r20")); }));
    EXPECT_EQ(sidebar->activeId(), QStringLiteral("r20"));
    select(scaleRoom(1));
    ASSERT_TRUE(test::pumpUntil([&] { return !sidebar->listedIds().contains(QStringLiteral("r20")); }));
    EXPECT_EQ(litRows(*sidebar), QStringList{QStringLiteral("r1")});

    // The selection and a room's news in one turn: both show.
    QList<ChatRoom> rooms = scaleRooms(20);
    rooms[3].lastMessageContent = QStringLiteral("news");
    state.read(scaleTestRooms).setState(rooms + QList<ChatRoom>{doc});
    select(scaleRoom(3));
    ASSERT_TRUE(test::pumpUntil([&] {
        ChatListItem* row = sidebar->itemFor(QStringLiteral("r3"));
        return row && row->preview() == QStringLiteral("news") && litRows(*sidebar) == QStringList{QStringLiteral("r3")};
    })) << litRows(*sidebar).join(',').toStdString();

    // A selection not listed lights nothing; a narrow window lights nothing either.
    select(scaleRoom(99));
    ASSERT_TRUE(test::pumpUntil([&] { return !sidebar->activeId(); }));
    EXPECT_TRUE(litRows(*sidebar).isEmpty());
    window.resize(500, 800);
    select(scaleRoom(4));
    QTest::qWait(40);
    EXPECT_FALSE(sidebar->activeId().has_value());
    EXPECT_TRUE(litRows(*sidebar).isEmpty());
}

// A catch-up changes and reorders rooms far below the screen turn after turn: the rows on
// screen stay as drawn, and each room shows its last preview, count and place once scrolled to.
// Over the account's own room list, as the app holds it: an arrival's change set names its room.
class ChatsSidebarArrivalTest : public ::testing::Test
{
protected:
    ChatsSidebarArrivalTest()
        : state(root, test::withQuietChatListRows({
                          ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                          activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("t1"))),
                          chatRoomsProvider.inScope(),
                          chatRoomsLoadingProvider.overrideWithValue(false),
                          selectedChatProvider.overrideWithValue(std::optional<ChatRoom>()),
                          secondaryChatNodeProvider.inScope(),
                      }))
    {
    }

    // Room i is older the larger i is, so the list reads r0, r1, ...
    static ChatRoom arrivalRoom(int i)
    {
        ChatRoom room = scaleRoom(i);
        room.teamId = QStringLiteral("t1");
        room.lastMessageAt = Instant::fromSeconds(1'700'000'000 - 60 * i);
        return room;
    }

    ChatsSecondarySidebar* showSidebar(int count)
    {
        QList<ChatRoom> rooms;
        for (int i = 0; i < count; ++i)
            rooms << arrivalRoom(i);
        root.read(roomsNotifierProvider).setRooms(rooms);
        EXPECT_EQ(state.read(chatRoomsProvider).state().size(), count) << root.read(roomsNotifierProvider).state().chatRooms.size();
        window.resize(1200, 800);
        auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
        sidebar->setGeometry(0, 0, 360, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        sidebar->holdOrder(false);
        QCoreApplication::processEvents();
        return sidebar;
    }

    // A new message in room `i`, newer than any before it.
    void arrive(int i, const QString& text)
    {
        static qint64 at = 1'700'000'100;
        root.read(roomsNotifierProvider).updateRoomNewestFirst(QStringLiteral("r%1").arg(i), [text](const ChatRoom& old) {
            ChatRoom room = old;
            room.lastMessageId = text;
            room.lastMessageContent = text;
            room.lastMessageAt = Instant::fromSeconds(++at);
            room.unreadCount = old.unreadCount + 1;
            return room;
        });
    }

    StateContainer root;
    StateContainer state;
    QWidget window;
};

TEST_F(ChatsSidebarArrivalTest, AnArrivalMovesItsOneRowWithoutBuildingTheList)
{
    ChatsSecondarySidebar* sidebar = showSidebar(1000);
    ASSERT_EQ(sidebar->listedIds().size(), 1000);
    ASSERT_EQ(sidebar->rowKeys().value(0), QStringLiteral("r0"));
    const int built = sidebar->rebuildCount();
    const auto before = sidebarRowsDrawn(*sidebar);

    // A row on show, then one far below it, then the top row again: each comes first, read anew.
    // Arrivals in one turn are placed together, whatever order their ids come in.
    struct Step
    {
        QList<int> rooms;
        QStringList top;
    };
    const QList<Step> steps = {{{3}, {"r3", "r0", "r1", "r2", "r4"}},
                               {{700}, {"r700", "r3", "r0", "r1", "r2"}},
                               {{700}, {"r700", "r3", "r0", "r1", "r2"}},
                               {{2}, {"r2", "r700", "r3", "r0", "r1"}},
                               {{900, 1, 800, 3}, {"r3", "r800", "r1", "r900", "r2"}}};
    for (const Step& step : steps) {
        QHash<QString, QString> texts;
        for (int room : step.rooms) {
            const QString text = QStringLiteral("news %1 %2").arg(room).arg(sidebar->listedIds().indexOf(QStringLiteral("r%1").arg(room)));
            texts.insert(QStringLiteral("r%1").arg(room), text);
            arrive(room, text);
        }
        ASSERT_TRUE(test::pumpUntil([&] {
            for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
                ChatListItem* row = sidebar->itemFor(it.key());
                if (!row || row->preview() != it.value())
                    return false;
            }
            return sidebar->rowKeys().mid(0, 5) == step.top;
        })) << sidebar->rowKeys().mid(0, 6).join(',').toStdString();
        EXPECT_EQ(sidebar->listedIds().mid(0, 5), step.top);
        EXPECT_EQ(sidebar->listedIds().size(), 1000);
        EXPECT_EQ(sidebar->rowKeys().size(), 1000);
    }
    EXPECT_EQ(sidebar->rebuildCount(), built) << "a preview change does not walk the rooms";
    // A row that stayed on show was neither remade nor drawn again.
    const auto after = sidebarRowsDrawn(*sidebar);
    EXPECT_EQ(after.value(QStringLiteral("r0")), before.value(QStringLiteral("r0")));
    EXPECT_EQ(after.value(QStringLiteral("r3")).first, before.value(QStringLiteral("r3")).first) << "moved, not remade";
}

// Rows moved one at a time stay in the order a full sort gives, through arrivals newer, older and
// as new as other rows (several in one turn), reads, pins and archiving.
TEST_F(ChatsSidebarArrivalTest, MovedRowsKeepTheFullSortsOrderThroughRandomChanges)
{
    constexpr int kRooms = 120;
    ChatsSecondarySidebar* sidebar = showSidebar(kRooms);
    RoomsNotifier& rooms = root.read(roomsNotifierProvider);
    const ChatListInputs inputs{QStringLiteral("t1"), std::nullopt, false, std::nullopt};
    const auto fullSort = [&] {
        QStringList ids;
        for (const ChatRoom& room : chatListRows(rooms.state(), inputs))
            ids << room.id;
        return ids;
    };
    std::mt19937 random(11);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const auto roomId = [&pick] { return QStringLiteral("r%1").arg(pick(kRooms)); };
    const auto activityOf = [&rooms](const QString& id) {
        const ChatRoom* room = rooms.state().chatRooms.find(id);
        return room && room->lastMessageAt ? *room->lastMessageAt : Instant::fromSeconds(0);
    };
    const auto archived = [&rooms](const QString& id) {
        const ChatRoom* room = rooms.state().chatRooms.find(id);
        return room && room->isArchived;
    };
    qint64 clock = 1'700'000'100;
    // A change that leaves the order as it was may build the list a turn after its step: the
    // step after it is not judged.
    bool lastMovesOnly = false;
    int judged = 0;
    int builtOnMoves = 0;
    for (int step = 0; step < 150; ++step) {
        const int op = pick(10);
        const int builtBefore = sidebar->rebuildCount();
        // Whether only rows of the list changed (an archived room's change tells other holders too).
        bool movesOnly = op < 8;
        QString what;
        if (op < 6) {
            // One to four arrivals in one turn: newer than any, as new as another row, or older.
            for (int n = 1 + pick(4); n > 0; --n) {
                const QString id = roomId();
                movesOnly = movesOnly && !archived(id);
                const int kind = pick(3);
                const Instant at = kind == 0 ? Instant::fromSeconds(++clock)
                    : kind == 1              ? activityOf(roomId())
                                             : Instant::fromSeconds(1'700'000'000 - 60 * pick(kRooms) - 30);
                what += QStringLiteral("%1 at %2; ").arg(id).arg(at.micros());
                rooms.updateRoomNewestFirst(id, [at, step](const ChatRoom& old) {
                    ChatRoom room = old;
                    room.lastMessageContent = QStringLiteral("step %1").arg(step);
                    room.lastMessageAt = at;
                    room.unreadCount = old.unreadCount + 1;
                    return room;
                });
            }
        } else if (op < 8) {
            const QString id = roomId();
            movesOnly = !archived(id);
            what = QStringLiteral("read ") + id;
            rooms.updateRoomBy(id, [](const ChatRoom& old) { return old.copyWith({.unreadCount = 0}); });
        } else if (op == 8) {
            const QString id = roomId();
            what = QStringLiteral("pin toggle ") + id;
            if (rooms.state().pinnedChatIds.contains(id))
                rooms.unpin(id);
            else
                rooms.pin(id);
        } else {
            const QString id = roomId();
            what = QStringLiteral("archive toggle ") + id;
            rooms.updateRoomBy(id, [](const ChatRoom& old) {
                ChatRoom room = old;
                room.isArchived = !old.isArchived;
                return room;
            });
        }
        const QStringList expected = fullSort();
        ASSERT_TRUE(test::pumpUntil([&] { return sidebar->listedIds() == expected && sidebar->rowKeys() == expected; }))
            << "step " << step << ": " << qPrintable(what) << "\nlisted " << qPrintable(sidebar->listedIds().mid(0, 12).join(','))
            << "\nwanted " << qPrintable(expected.mid(0, 12).join(','));
        KeyedList* list = sidebar->list();
        for (const QString& id : expected)
            ASSERT_EQ(list->keyAt(list->indexOf(id)), id) << "step " << step;
        if (movesOnly && lastMovesOnly) {
            ++judged;
            builtOnMoves += sidebar->rebuildCount() - builtBefore;
        }
        lastMovesOnly = movesOnly;
    }
    // Another holder now and then tells of a change (the archived rooms read again) and builds it.
    ASSERT_GT(judged, 50);
    EXPECT_LE(builtOnMoves, judged / 10) << "arrivals and reads built the whole list";
}

TEST_F(ChatsSidebarArrivalTest, WhatChangesTheListsShapeStillBuildsItAndAHeldOrderWaits)
{
    ChatsSecondarySidebar* sidebar = showSidebar(20);
    // Held while the pointer rests on the list: the preview reads anew, the row stays.
    sidebar->holdOrder(true);
    arrive(5, QStringLiteral("held"));
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->itemFor(QStringLiteral("r5"))->preview() == QStringLiteral("held"); }));
    EXPECT_EQ(sidebar->rowKeys().value(5), QStringLiteral("r5"));
    sidebar->holdOrder(false);
    EXPECT_EQ(sidebar->rowKeys().value(0), QStringLiteral("r5"));

    // Archived: the room leaves the list.
    const int built = sidebar->rebuildCount();
    root.read(roomsNotifierProvider).updateRoomBy(QStringLiteral("r6"), [](const ChatRoom& old) {
        ChatRoom room = old;
        room.isArchived = true;
        return room;
    });
    ASSERT_TRUE(test::pumpUntil([&] { return !sidebar->rowKeys().contains(QStringLiteral("r6")); }));
    EXPECT_GT(sidebar->rebuildCount(), built);
    EXPECT_EQ(sidebar->listedIds().size(), 19);

    // A dormant room (no messages) that an update wakes joins the list where it belongs.
    ChatRoom quiet = arrivalRoom(30);
    quiet.type = ChatRoomType::document;
    quiet.lastMessageAt.reset();
    quiet.lastMessageId.reset();
    quiet.lastMessageContent.reset();
    root.read(roomsNotifierProvider).addRoom(quiet);
    QCoreApplication::processEvents();
    const bool quietListed = sidebar->listedIds().contains(QStringLiteral("r30"));
    arrive(30, QStringLiteral("awake"));
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().value(0) == QStringLiteral("r30"); }))
        << quietListed << sidebar->rowKeys().mid(0, 3).join(',').toStdString();
    EXPECT_EQ(sidebar->itemFor(QStringLiteral("r30"))->preview(), QStringLiteral("awake"));
}

// Unfolding a room's threads changes the rows under it in place; the rows then read as a build
// of every row would make them, through folds, a second room, a lens that leaves the room out and
// arrivals moving rows in the same turn.
class ChatsSidebarUnfoldTest : public ::testing::Test
{
protected:
    ChatsSidebarUnfoldTest()
        : state(root, test::withQuietChatListRows({
                          ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                          activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("t1"))),
                          chatRoomsProvider.inScope(),
                          chatRoomsLoadingProvider.overrideWithValue(false),
                          selectedChatProvider.overrideWith([](Watch& w) { return w.watch(scaleTestSelected); }),
                          secondaryChatNodeProvider.inScope(),
                      }))
    {
    }

    static ChatRoom unfoldRoom(int i, std::optional<QString> parent = std::nullopt)
    {
        ChatRoom room = scaleRoom(i);
        room.teamId = QStringLiteral("t1");
        room.lastMessageAt = Instant::fromSeconds(1'700'000'000 - 60 * i);
        if (parent) {
            room.id = QStringLiteral("%1-t%2").arg(*parent).arg(i);
            room.name = QStringLiteral("Thread %1").arg(i);
            room.parentRoomId = parent;
        }
        return room;
    }

    StateContainer root;
    StateContainer state;
    QWidget window;
};

TEST_F(ChatsSidebarUnfoldTest, UnfoldingChangesOnlyTheRowsUnderTheRootAndReadsAsAFullBuild)
{
    QList<ChatRoom> rooms;
    for (int i = 0; i < 30; ++i)
        rooms << unfoldRoom(i);
    // r1: seven threads, the last unread so it shows while folded; r4: two.
    for (int i = 1; i <= 7; ++i) {
        ChatRoom thread = unfoldRoom(100 + i, QStringLiteral("r1"));
        thread.unreadCount = i == 7 ? 1 : 0;
        rooms << thread;
    }
    for (int i = 1; i <= 2; ++i)
        rooms << unfoldRoom(200 + i, QStringLiteral("r4"));
    RoomsNotifier& notifier = root.read(roomsNotifierProvider);
    notifier.setRooms(rooms);
    const auto roomOf = [&notifier](const QString& id) { return *notifier.state().chatRooms.find(id); };
    window.resize(1200, 800);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->setGeometry(0, 0, 360, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sidebar->holdOrder(false);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().contains(QStringLiteral("r1-t107")); }));
    ValueNotifier<std::optional<QString>>& expanded = state.read(expandedThreadRootProvider);
    qint64 clock = 1'700'000'100;
    const auto arrive = [&](const QString& id) {
        notifier.updateRoomNewestFirst(id, [at = ++clock](const ChatRoom& old) {
            ChatRoom room = old;
            room.lastMessageContent = QStringLiteral("news %1").arg(at);
            room.lastMessageAt = Instant::fromSeconds(at);
            room.unreadCount = old.unreadCount + 1;
            return room;
        });
    };
    const QString seeAllR1 = seeAllThreadsKey(QStringLiteral("r1"));

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
        bool inPlace; // no build of every row
    };
    const QList<Step> steps = {
        {"unfold r1", [&] { expanded.setState(QStringLiteral("r1")); },
         [&] { return sidebar->rowKeys().contains(seeAllR1); }, true},
        {"open a thread shown only unfolded", [&] { state.read(scaleTestSelected).setState(roomOf("r1-t103")); },
         [&] { return sidebar->activeId() == QStringLiteral("r1-t103"); }, true},
        {"fold r1: its room is lit", [&] { expanded.setState(std::nullopt); },
         [&] { return !sidebar->rowKeys().contains(seeAllR1) && sidebar->activeId() == QStringLiteral("r1"); }, true},
        {"unfold r1 again", [&] { expanded.setState(QStringLiteral("r1")); },
         [&] { return sidebar->activeId() == QStringLiteral("r1-t103"); }, true},
        {"unfold r4 folds r1", [&] { expanded.setState(QStringLiteral("r4")); },
         [&] { return sidebar->rowKeys().contains(QStringLiteral("r4-t202")) && !sidebar->rowKeys().contains(seeAllR1); },
         true},
        {"unfold r1 as messages move rows", [&] {
             arrive(QStringLiteral("r7"));
             expanded.setState(QStringLiteral("r1"));
             arrive(QStringLiteral("r9"));
         },
         [&] {
             return sidebar->rowKeys().mid(0, 2) == QStringList{"r9", "r7"} && sidebar->rowKeys().contains(seeAllR1);
         },
         true},
        {"the unread lens leaves r1 and r4 out", [&] { sidebar->setSubtab(ChatSubtab::unread); },
         [&] { return sidebar->subtab() && !sidebar->rowKeys().contains(QStringLiteral("r1")); }, false},
        {"unfold r4 while neither is listed, as a message moves a row", [&] {
             expanded.setState(QStringLiteral("r4"));
             arrive(QStringLiteral("r7"));
         },
         [&] { return sidebar->rowKeys().value(0) == "r7" && !sidebar->rowKeys().contains(QStringLiteral("r4-t202")); },
         true},
        {"every room again, r4 unfolded", [&] { sidebar->setSubtab(std::nullopt); },
         [&] { return sidebar->rowKeys().contains(QStringLiteral("r4-t202")); }, false},
        {"fold r4 as a message moves a row", [&] {
             expanded.setState(std::nullopt);
             arrive(QStringLiteral("r3"));
         },
         [&] { return !sidebar->rowKeys().contains(QStringLiteral("r4-t202")) && sidebar->rowKeys().value(0) == "r3"; },
         true},
    };
    KeyedList* list = sidebar->list();
    const auto listKeys = [list] {
        QStringList keys;
        for (int i = 0; i < list->count(); ++i)
            keys << list->keyAt(i);
        return keys;
    };
    for (const Step& step : steps) {
        test::drainEvents();
        const int built = sidebar->rebuildCount();
        step.act();
        ASSERT_TRUE(test::pumpUntil(step.done)) << step.what << ": " << sidebar->rowKeys().join(',').toStdString();
        test::drainEvents();
        if (step.inPlace)
            EXPECT_EQ(sidebar->rebuildCount(), built) << step.what;
        const QStringList looks = sidebar->rowLooks();
        const QStringList keys = listKeys();
        const std::optional<QString> active = sidebar->activeId();
        sidebar->holdOrder(false); // builds every row
        EXPECT_EQ(looks, sidebar->rowLooks()) << step.what;
        EXPECT_EQ(keys, listKeys()) << step.what;
        EXPECT_EQ(active, sidebar->activeId()) << step.what;
    }
}

TEST_F(ChatsSidebarScaleTest, ABurstForRoomsOffScreenShowsWhereTheyAreOnceScrolledTo)
{
    ChatsSecondarySidebar* sidebar = showSidebar(200);
    QCoreApplication::processEvents();
    const auto before = snapshot(*sidebar);
    ASSERT_TRUE(before.contains(QStringLiteral("r0")));
    ASSERT_FALSE(before.contains(QStringLiteral("r150")));
    ASSERT_TRUE(state.contains(typingInRoomProvider(QStringLiteral("r0"))));

    QList<ChatRoom> rooms = scaleRooms(200);
    constexpr int kTurns = 10;
    int rebuilt = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        for (int i = 150; i < 200; ++i) {
            ChatRoom& room = rooms[i];
            room.lastMessageId = QStringLiteral("%1-m%2").arg(room.id).arg(turn);
            room.lastMessageContent = QStringLiteral("burst %1 in %2").arg(turn).arg(room.id);
            room.unreadCount = turn + 1;
        }
        // The changed rooms swap places among themselves every turn.
        std::reverse(rooms.begin() + 150, rooms.end());
        rebuilt = sidebar->rebuildCount();
        state.read(scaleTestRooms).setState(rooms);
        QCoreApplication::processEvents();
    }
    // Built again from the last change at most a frame later.
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rebuildCount() > rebuilt; }));
    test::drainEvents();
    // An even number of swaps: back in their first order.
    EXPECT_EQ(sidebar->listedIds().mid(150, 3), (QStringList{"r150", "r151", "r152"}));
    EXPECT_EQ(snapshot(*sidebar), before) << "no row on screen drew again";

    sidebar->list()->scrollToKey(QStringLiteral("r150"), KeyedList::ScrollAlignment::Top);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->itemFor(QStringLiteral("r152")) != nullptr; }));
    for (const QString& id : {QStringLiteral("r150"), QStringLiteral("r151"), QStringLiteral("r152")}) {
        ChatListItem* row = sidebar->itemFor(id);
        ASSERT_NE(row, nullptr) << qPrintable(id);
        EXPECT_EQ(row->preview(), QStringLiteral("burst %1 in %2").arg(kTurns - 1).arg(id));
        EXPECT_EQ(row->row()->badges(), QStringList{QString::number(kTurns)}) << qPrintable(id);
    }
    EXPECT_LT(sidebar->itemFor(QStringLiteral("r150"))->geometry().top(),
              sidebar->itemFor(QStringLiteral("r151"))->geometry().top());

    // The rooms scrolled away are followed by nothing, their own holders included.
    EXPECT_EQ(sidebar->itemFor(QStringLiteral("r0")), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return !state.contains(typingInRoomProvider(QStringLiteral("r0"))); }));
    EXPECT_FALSE(state.contains(chatListTickForRoomProvider(QStringLiteral("r0"))));
}

// The rooms on show get their newest texts laid out ahead, one room a quiet step; a room off
// screen gets none until the list scrolls to it, and a scroll during a pass starts no other.
TEST_F(ChatsSidebarScaleTest, TheRoomsOnShowAreLaidOutAheadOneAStepAndAScrollBringsTheNext)
{
    ChatsSecondarySidebar* sidebar = showSidebar(200);
    auto* transcript = new MessageListView(state, &window);
    transcript->setGeometry(360, 0, 700, 700);
    transcript->show();
    MessageListInputs open;
    open.room = scaleRoom(199);
    for (int n = 0; n < 30; ++n) {
        ChatMessage message;
        message.id = QStringLiteral("open-%1").arg(n);
        message.roomId = open.room.id;
        message.senderId = QStringLiteral("ann");
        message.content = QStringLiteral("open room line %1").arg(n);
        message.createdAt = Instant::fromSeconds(1'717'000'000 + n * 60);
        open.messages << message;
    }
    transcript->setInputs(open);
    test::drainEvents();
    QList<QPair<QString, QList<ChatMessage>>> cached;
    // The rooms at the top and those a scroll brings (the cache holds a bounded number of rooms).
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 145, 146, 147, 148, 149, 150, 151, 152, 153}) {
        QList<ChatMessage> messages;
        for (int n = 0; n < 20; ++n) {
            ChatMessage message;
            message.id = QStringLiteral("r%1-%2").arg(i).arg(n);
            message.roomId = QStringLiteral("r%1").arg(i);
            message.senderId = QStringLiteral("bob");
            message.content = QStringLiteral("room %1 says line %2 is ready").arg(i).arg(n);
            message.createdAt = Instant::fromSeconds(1'717'000'000 + n * 60);
            messages << message;
        }
        cached << QPair<QString, QList<ChatMessage>>(QStringLiteral("r%1").arg(i), messages);
    }
    state.read(messageCacheNotifierProvider).setCachesFor(cached);

    QList<QList<std::function<void()>>> passes;
    std::unique_ptr<QObject> running;
    TranscriptAhead ahead(*sidebar, *transcript, [&](QList<std::function<void()>> steps) -> QObject* {
        passes << steps;
        running = std::make_unique<QObject>();
        return running.get();
    });
    const QStringList onShow = sidebar->roomIdsInView();
    ASSERT_GT(onShow.size(), 3);
    ASSERT_FALSE(onShow.contains(QStringLiteral("r150")));
    ahead.schedule();
    ASSERT_EQ(passes.size(), 1);
    EXPECT_EQ(passes.first().size(), onShow.size());
    ahead.schedule();
    EXPECT_EQ(passes.size(), 1) << "one pass at a time";

    const MessageTextLayouts& madeAhead = *transcript->bubbleContext().textLayouts->ahead();
    passes.first().first()();
    const int oneRoom = madeAhead.size();
    EXPECT_GT(oneRoom, 0);
    for (qsizetype i = 1; i < passes.first().size(); ++i)
        passes.first()[i]();
    EXPECT_EQ(madeAhead.size(), std::min<qsizetype>(oneRoom * onShow.size(), MessageTextLayouts::kAheadCapacity));
    EXPECT_FALSE(ahead.step()) << "every room on show is laid out";
    EXPECT_FALSE(transcript->layOutAhead(onShow.first()));
    running.reset();
    ahead.schedule();
    EXPECT_EQ(passes.size(), 1) << "nothing left to lay out: no pass, no wake-up";

    // The pass is over: a scroll to rooms further down starts the next, for those rooms.
    running.reset();
    sidebar->scrollArea()->verticalScrollBar()->setValue(150 * 72);
    test::drainEvents();
    ASSERT_EQ(passes.size(), 2);
    ASSERT_TRUE(sidebar->roomIdsInView().contains(QStringLiteral("r150")));
    while (ahead.step()) {
    }
    EXPECT_FALSE(transcript->layOutAhead(QStringLiteral("r150")));
    delete transcript;
}

} // namespace
} // namespace tolvik
