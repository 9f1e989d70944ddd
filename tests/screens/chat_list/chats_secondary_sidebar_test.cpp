#include "screens/chat_list/chats_secondary_sidebar.h"

#include "providers/chat/sends/chat_list_ticks_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/call_log/call_history_lens.h"
#include "screens/chat/draft_room.h"
#include "widgets/chat_list/chat_lens_controls.h"
#include "widgets/chat_list/chat_list_item.h"
#include "widgets/chat_list/chat_list_threads.h"
#include "widgets/common/keyed_list.h"
#include "widgets/feature_layout/scroll_hiding_header.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/gesture.h"
#include "widgets/ui/controls/app_search_field.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/quiet_chat_list_rows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

ChatRoom sidebarRoom(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.name = name;
    room.type = ChatRoomType::group;
    room.parentRoomId = parent;
    room.lastMessageId = id + QStringLiteral("-m");
    room.lastMessageContent = QStringLiteral("hi");
    return room;
}

QStringList sidebarIds(const QList<ChatRoomList::Item>& rooms)
{
    QStringList ids;
    for (const ChatRoomList::Item& room : rooms)
        ids << room->id;
    return ids;
}

QString sidebarLabel(const ChatRoom& room)
{
    return room.name.value_or(QString());
}

TEST(ChatListShownRoomsTest, ThreadMatchesFollowNameMatchesAndDormantRoomsWaitForSelection)
{
    const QList<ChatRoom> rooms = {sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha")),
                                   sidebarRoom(QStringLiteral("b"), QStringLiteral("Budget")),
                                   sidebarRoom(QStringLiteral("c"), QStringLiteral("Budget review"))};
    const QList<ChatRoomList::Item> threads = ChatRoomList{
        sidebarRoom(QStringLiteral("t"), QStringLiteral("budget numbers"), QStringLiteral("a"))}.items();
    EXPECT_EQ(sidebarIds(chatListShownRooms(rooms, threads, std::nullopt, QStringLiteral("BUDGET"), std::nullopt,
                                            sidebarLabel)),
              (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));

    ChatRoom doc = sidebarRoom(QStringLiteral("d"), QStringLiteral("Spec doc"));
    doc.type = ChatRoomType::document;
    doc.lastMessageId.reset();
    const QList<ChatRoom> withDoc = rooms + QList<ChatRoom>{doc};
    EXPECT_FALSE(sidebarIds(chatListShownRooms(withDoc, {}, std::nullopt, {}, std::nullopt, sidebarLabel))
                     .contains(QStringLiteral("d")));
    EXPECT_TRUE(sidebarIds(chatListShownRooms(withDoc, {}, QStringLiteral("d"), {}, std::nullopt, sidebarLabel))
                    .contains(QStringLiteral("d")));

    // A held order keeps places; a newly listed room goes last.
    const QList<ChatRoom> moved = {sidebarRoom(QStringLiteral("n"), QStringLiteral("New")), rooms[2], rooms[0], rooms[1]};
    EXPECT_EQ(sidebarIds(chatListShownRooms(moved, {}, std::nullopt, {},
                                            QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                            sidebarLabel)),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("n")}));
}

TEST(ChatListShownRoomsTest, EmptyTexts)
{
    EXPECT_EQ(chatListEmptyText(false, false), QStringLiteral("No chats yet"));
    EXPECT_EQ(chatListEmptyText(false, true), QStringLiteral("No matching chats"));
    EXPECT_EQ(chatListEmptyText(true, false), QStringLiteral("No archived chats"));
    EXPECT_EQ(chatListEmptyText(true, true), QStringLiteral("No matching archived chats"));
}

const Provider<ValueNotifier<QList<ChatRoom>>> sidebarTestRooms{
    "sidebarTestRooms", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatRoom>>>(); }};
const Provider<ValueNotifier<bool>> sidebarTestLoading{
    "sidebarTestLoading", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};
const Provider<ValueNotifier<std::optional<ChatRoom>>> sidebarTestSelected{
    "sidebarTestSelected", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ChatRoom>>>(); }};

const Provider<ValueNotifier<QList<ChatRoom>>> sidebarTestArchived{
    "sidebarTestArchived", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatRoom>>>(); }};
const Provider<ValueNotifier<bool>> sidebarTestCalendarGate{
    "sidebarTestCalendarGate", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};
const Provider<ValueNotifier<bool>> sidebarTestSplitGate{
    "sidebarTestSplitGate", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

class ChatsSecondarySidebarTest : public ::testing::Test
{
protected:
    ChatsSecondarySidebarTest()
        : state(root, test::withQuietChatListRows({
                          ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                          chatRoomsProvider.overrideWith([](Watch& w) { return w.watch(sidebarTestRooms); }),
                          chatRoomsLoadingProvider.overrideWith([](Watch& w) { return w.watch(sidebarTestLoading); }),
                          selectedChatProvider.overrideWith([](Watch& w) { return w.watch(sidebarTestSelected); }),
                          archivedChatRoomsProvider.overrideWith([](Watch& w) { return w.watch(sidebarTestArchived); }),
                          featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature& feature) {
                              return ComputedNotifier<FeaturePolicyDecision>::create(c, [feature](Watch& w) {
                                  bool on = true;
                                  if (feature == AppFeature::calendar)
                                      on = w.watch(sidebarTestCalendarGate);
                                  else if (feature == AppFeature::chatInboxUpdates)
                                      on = w.watch(sidebarTestSplitGate);
                                  return on ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
                              });
                          }),
                          secondaryChatNodeProvider.inScope(),
                      }))
    {
    }

    QStringList itemIds(const ChatsSecondarySidebar& sidebar) const
    {
        QStringList ids;
        for (ChatListItem* item : sidebar.items())
            ids << item->objectName();
        return ids;
    }

    StateContainer root;
    StateContainer state;
};

TEST_F(ChatsSecondarySidebarTest, ShowsSkeletonWhileLoadingThenEmptyStatesByQuery)
{
    state.read(sidebarTestLoading).setState(true);
    ChatsSecondarySidebar sidebar(state, {});
    EXPECT_TRUE(sidebar.showsSkeleton());
    EXPECT_EQ(sidebar.searchField()->editor()->placeholderText(), QStringLiteral("Search chats..."));

    state.read(sidebarTestLoading).setState(false);
    ASSERT_TRUE(test::pumpUntil([&] { return !sidebar.showsSkeleton(); }));
    EXPECT_EQ(sidebar.emptyText(), QStringLiteral("No chats yet"));

    state.read(sidebarTestRooms).setState({sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha"))});
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.items().size() == 1; }));
    EXPECT_TRUE(sidebar.emptyText().isEmpty());

    sidebar.searchField()->editor()->setFocus();
    QTest::keyClicks(sidebar.searchField()->editor(), QStringLiteral("  zz "));
    EXPECT_EQ(sidebar.query(), QStringLiteral("zz"));
    EXPECT_EQ(sidebar.emptyText(), QStringLiteral("No matching chats"));
    QTest::keyClick(sidebar.searchField()->editor(), Qt::Key_Escape);
    EXPECT_TRUE(sidebar.query().isEmpty());
    EXPECT_EQ(sidebar.items().size(), 1);
}

TEST_F(ChatsSecondarySidebarTest, TapSelectsTheRoomOpensTheRoomScreenAndMarksItActive)
{
    const ChatRoom alpha = sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha"));
    const ChatRoom beta = sidebarRoom(QStringLiteral("b"), QStringLiteral("Beta"));
    state.read(sidebarTestRooms).setState({alpha, beta});
    QWidget window;
    window.resize(1200, 800);
    auto* host = new ChatsSecondarySidebar(state, {}, &window);
    ChatsSecondarySidebar& sidebar = *host;
    sidebar.resize(360, 700);
    ASSERT_EQ(itemIds(sidebar), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(sidebar.activeId().has_value());

    Q_EMIT sidebar.items().at(1)->row()->tapped();
    EXPECT_EQ(state.read(chatSelectHookProvider).state(), QStringLiteral("b"));
    EXPECT_EQ(state.read(navigationProvider).state().activeFeature, QStringLiteral("chats"));

    // A thread open beside its room marks the room's row.
    state.read(sidebarTestSelected).setState(beta);
    state.read(secondaryChatNodeProvider).setState(sidebarRoom(QStringLiteral("t"), QStringLiteral("T"), QStringLiteral("b")));
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.activeId() == QStringLiteral("b"); }));
    EXPECT_TRUE(sidebar.items().at(1)->row()->config().active);
    EXPECT_FALSE(sidebar.items().at(0)->row()->config().active);
}

// With the keyboard in the list, Down and Up open the next and the previous room as a click does,
// instead of scrolling; past either end nothing more opens.
TEST_F(ChatsSecondarySidebarTest, DownAndUpInTheListOpenTheNextAndThePreviousRoom)
{
    const ChatRoom alpha = sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha"));
    const ChatRoom beta = sidebarRoom(QStringLiteral("b"), QStringLiteral("Beta"));
    const ChatRoom gamma = sidebarRoom(QStringLiteral("c"), QStringLiteral("Gamma"));
    state.read(sidebarTestRooms).setState({alpha, beta, gamma});
    QWidget window;
    window.resize(1200, 800);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->resize(360, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(itemIds(*sidebar), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    KeyedList* list = sidebar->list();
    list->setFocus(Qt::TabFocusReason);
    const int scrolled = list->verticalScrollBar()->value();
    std::optional<QString> opened;
    state.read(chatSelectHookProvider).setHandler([&opened](const QString& roomId) { opened = roomId; });

    const struct
    {
        std::optional<ChatRoom> open;
        Qt::Key key;
        std::optional<QString> opens;
    } cases[] = {
        {std::nullopt, Qt::Key_Down, QStringLiteral("a")},
        {alpha, Qt::Key_Down, QStringLiteral("b")},
        {beta, Qt::Key_Down, QStringLiteral("c")},
        {gamma, Qt::Key_Down, std::nullopt},
        {gamma, Qt::Key_Up, QStringLiteral("b")},
        {alpha, Qt::Key_Up, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open ? c.open->id.toStdString() : std::string("none"));
        state.read(sidebarTestSelected).setState(c.open);
        opened.reset();
        test::drainEvents();
        QTest::keyClick(list, c.key);
        test::drainEvents();
        EXPECT_EQ(opened, c.opens);
        EXPECT_TRUE(list->hasFocus()) << "the keys left the list";
        EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    }
    state.read(chatSelectHookProvider).setHandler({});
}

TEST_F(ChatsSecondarySidebarTest, HeldOrderKeepsRowsInPlaceUntilThePointerLeaves)
{
    const ChatRoom alpha = sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha"));
    const ChatRoom beta = sidebarRoom(QStringLiteral("b"), QStringLiteral("Beta"));
    const ChatRoom gamma = sidebarRoom(QStringLiteral("c"), QStringLiteral("Gamma"));
    state.read(sidebarTestRooms).setState({alpha, beta});
    ChatsSecondarySidebar sidebar(state, {});
    sidebar.holdOrder(true);
    state.read(sidebarTestRooms).setState({gamma, beta, alpha});
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.items().size() == 3; }));
    EXPECT_EQ(itemIds(sidebar), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    sidebar.holdOrder(false);
    EXPECT_EQ(itemIds(sidebar), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(ChatsSecondarySidebarTest, ThePointerOverARowHoldsTheOrderAndClosingUnderItTakesTheRowsDownQuietly)
{
    const ChatRoom alpha = sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha"));
    const ChatRoom beta = sidebarRoom(QStringLiteral("b"), QStringLiteral("Beta"));
    state.read(sidebarTestRooms).setState({alpha, beta});
    auto sidebar = std::make_unique<ChatsSecondarySidebar>(state, ChatsSidebarOptions{});
    sidebar->resize(360, 700);
    sidebar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
    ASSERT_EQ(itemIds(*sidebar), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    ChatListItem* row = sidebar->items().first();
    // The cursor itself, off every window and onto the row: a test mouse move would be a drag
    // when an earlier test left a button down.
    const QPoint away = sidebar->mapToGlobal(QPoint(-20, -20));
    QCursor::setPos(away);
    QCursor::setPos(row->mapToGlobal(row->rect().center()));
    ASSERT_TRUE(test::pumpUntil([&] { return row->underMouse(); }));
    state.read(sidebarTestRooms).setState({beta, alpha});
    test::drainEvents();
    EXPECT_EQ(itemIds(*sidebar), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The rows go while the pointer is on one: the leave this tells the list must not rebuild it
    // halfway through its own destruction.
    sidebar.reset();
    QCursor::setPos(away);
}

ChatRoom sidebarSoloMail(const QString& id, const QString& name)
{
    ChatRoom room = sidebarRoom(id, name);
    room.type = ChatRoomType::mail;
    room.hasInboundEmail = true;
    room.internalMemberCount = 1;
    return room;
}

TEST_F(ChatsSecondarySidebarTest, InboxAndUpdatesListTheirSectionsNarrowedByTheFilterMenuAndChip)
{
    state.read(sidebarTestSplitGate).setState(true);
    const ChatRoom alpha = sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha"));
    const ChatRoom mail = sidebarSoloMail(QStringLiteral("m"), QStringLiteral("Mailbox"));
    ChatRoom news = sidebarRoom(QStringLiteral("n"), QStringLiteral("News"));
    news.defaultListSection = ChatListSection::updates;
    news.unreadCount = 1;
    state.read(sidebarTestRooms).setState({alpha, mail, news});
    ChatsSecondarySidebar sidebar(state, {});
    EXPECT_EQ(sidebar.shownLens(), ChatListLens::inbox) << "a new sidebar starts on Chats, shown as Inbox";
    EXPECT_EQ(sidebar.title(), QStringLiteral("Inbox"));
    EXPECT_EQ(itemIds(sidebar), (QStringList{QStringLiteral("a"), QStringLiteral("m")}));
    EXPECT_FALSE(sidebar.filterButton()->isHidden());
    EXPECT_EQ(sidebar.lensRow()->lenses(), (QList<ChatListLens>{ChatListLens::inbox, ChatListLens::updates,
                                                                 ChatListLens::calls, ChatListLens::archived}));
    EXPECT_EQ(sidebar.lensRow()->counts().updates, 1);

    sidebar.setFilter(ChatListFilter::email);
    ASSERT_TRUE(test::pumpUntil([&] { return itemIds(sidebar) == QStringList{QStringLiteral("m")}; }));
    ASSERT_NE(sidebar.filterChip(), nullptr);
    auto* chip = static_cast<ChatListFilterChip*>(sidebar.filterChip());
    EXPECT_EQ(chip->badge()->accessibleName(), QStringLiteral("Remove the Email filter"));
    EXPECT_EQ(sidebar.filterButton()->icon()->accessibleName(), QStringLiteral("Filter chats: Email"));

    // A filter that no room passes reads as a narrowed list, also without a query.
    sidebar.setFilter(ChatListFilter::mentions);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.items().isEmpty(); }));
    EXPECT_EQ(sidebar.emptyText(), QStringLiteral("No matching chats"));
    // Another filter's chip replaces the old one, which leaves at once.
    chip = static_cast<ChatListFilterChip*>(sidebar.filterChip());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->badge()->accessibleName(), QStringLiteral("Remove the Mentions filter"));
    EXPECT_EQ(sidebar.findChildren<QWidget*>(QStringLiteral("chat-list-filter-chip")).size(), 1);

    // A tap on the chip clears the filter.
    chip = static_cast<ChatListFilterChip*>(sidebar.filterChip());
    chip->badge()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.items().size() == 2; }));
    EXPECT_FALSE(sidebar.filter().has_value());
    EXPECT_EQ(sidebar.filterButton()->icon()->accessibleName(), QStringLiteral("Filter chats"));

    sidebar.setFilter(ChatListFilter::unread);
    sidebar.setLens(ChatListLens::updates);
    ASSERT_TRUE(test::pumpUntil([&] { return itemIds(sidebar) == QStringList{QStringLiteral("n")}; }));
    EXPECT_FALSE(sidebar.filter().has_value()) << "choosing a lens clears the filter";
    EXPECT_EQ(sidebar.title(), QStringLiteral("Updates"));
    EXPECT_EQ(sidebar.searchField()->editor()->placeholderText(), QStringLiteral("Search updates..."));

    // The gate going off shows the chosen Updates as Chats; the one-person mail room is not a chat.
    state.read(sidebarTestSplitGate).setState(false);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.shownLens() == ChatListLens::chats; }));
    ASSERT_TRUE(test::pumpUntil([&] { return itemIds(sidebar) == QStringList({"a", "n"}); }));
    EXPECT_TRUE(sidebar.filterButton()->isHidden());
    sidebar.setLens(ChatListLens::mail);
    ASSERT_TRUE(test::pumpUntil([&] { return itemIds(sidebar) == QStringList{QStringLiteral("m")}; }));
    EXPECT_EQ(sidebar.title(), QStringLiteral("Mail"));
}

TEST_F(ChatsSecondarySidebarTest, ChatsSubFiltersArchivedListAndCalendarGate)
{
    ChatRoom direct = sidebarRoom(QStringLiteral("d"), QStringLiteral("Dee"));
    direct.type = ChatRoomType::direct;
    direct.unreadCount = 2;
    ChatRoom team = sidebarRoom(QStringLiteral("t"), QStringLiteral("Team"));
    team.type = ChatRoomType::team;
    const ChatRoom group = sidebarRoom(QStringLiteral("g"), QStringLiteral("Group"));
    state.read(sidebarTestRooms).setState({direct, team, group});
    ChatsSecondarySidebar sidebar(state, {});
    // Rows exist for what is on screen.
    sidebar.resize(360, 700);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    EXPECT_EQ(itemIds(sidebar), (QStringList{"d", "t", "g"}));
    sidebar.setSubtab(ChatSubtab::groups);
    ASSERT_TRUE(test::pumpUntil([&] { return itemIds(sidebar) == QStringList{QStringLiteral("g")}; }));
    sidebar.setSubtab(ChatSubtab::unread);
    ASSERT_TRUE(test::pumpUntil([&] { return itemIds(sidebar) == QStringList{QStringLiteral("d")}; }));
    // The sub-filter is no filter for the empty text.
    state.read(sidebarTestRooms).setState({team, group});
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.items().isEmpty(); }));
    EXPECT_EQ(sidebar.emptyText(), QStringLiteral("No chats yet"));

    sidebar.setLens(ChatListLens::archived);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.title() == QStringLiteral("Archived"); }));
    EXPECT_FALSE(sidebar.subtab().has_value());
    EXPECT_EQ(sidebar.emptyText(), QStringLiteral("No archived chats"));
    ChatRoom old = sidebarRoom(QStringLiteral("o"), QStringLiteral("Old plans"));
    old.isArchived = true;
    ChatRoom oldThread = sidebarRoom(QStringLiteral("ot"), QStringLiteral("Old thread"), QStringLiteral("o"));
    oldThread.isArchived = true;
    state.read(sidebarTestArchived).setState({old, oldThread});
    ASSERT_TRUE(test::pumpUntil([&] { return itemIds(sidebar) == QStringList{QStringLiteral("archived_o")}; }));
    QTest::keyClicks(sidebar.searchField()->editor(), QStringLiteral("zz"));
    EXPECT_EQ(sidebar.emptyText(), QStringLiteral("No matching archived chats"));

    // Calls lists no rooms and has no search field; with no lens installed it has no body either.
    sidebar.setLens(ChatListLens::calls);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.title() == QStringLiteral("Calls"); }));
    EXPECT_TRUE(sidebar.items().isEmpty());
    EXPECT_EQ(sidebar.callsLens(), nullptr);

    // With the calendar on, a chosen Calls lens shows as Chats and Calls is not offered.
    state.read(sidebarTestCalendarGate).setState(true);
    sidebar.setLens(ChatListLens::calls);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.title() == QStringLiteral("Chats"); }));
    EXPECT_EQ(sidebar.shownLens(), ChatListLens::chats);
    EXPECT_FALSE(sidebar.lensRow()->lenses().contains(ChatListLens::calls));
}

TEST_F(ChatsSecondarySidebarTest, SwipesStepTheShownLensOnNarrowWindowsOnlyAndStopAtEitherEnd)
{
    state.read(sidebarTestSplitGate).setState(true);
    QWidget window;
    window.resize(500, 800);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto swipe = [sidebar](double from, double to) {
        sidebar->lensSwipe()->dragStart(from);
        sidebar->lensSwipe()->dragUpdate(to);
        sidebar->lensSwipe()->dragEnd();
        test::drainEvents();
    };
    ASSERT_TRUE(sidebar->lensSwipe()->isEnabled());
    swipe(100, 300); // to the right: the previous lens, and Inbox is the first
    EXPECT_EQ(sidebar->shownLens(), ChatListLens::inbox);
    swipe(300, 100);
    EXPECT_EQ(sidebar->shownLens(), ChatListLens::updates);
    EXPECT_EQ(sidebar->title(), QStringLiteral("Updates"));
    sidebar->stepLens(1);
    sidebar->stepLens(1);
    EXPECT_EQ(sidebar->shownLens(), ChatListLens::archived);
    sidebar->stepLens(1);
    EXPECT_EQ(sidebar->shownLens(), ChatListLens::archived) << "no wrap-around";

    // Widening moves the sidebar into its column of the wide layout.
    window.resize(1200, 800);
    sidebar->resize(340, 800);
    test::drainEvents();
    EXPECT_FALSE(sidebar->lensSwipe()->isEnabled());
}

ChatRoom sidebarThread(const QString& id, const QString& parent, qint64 age)
{
    ChatRoom thread = sidebarRoom(id, QStringLiteral("Thread ") + id, parent);
    thread.lastMessageAt = Instant::fromMillis(1'750'000'000'000 - age);
    return thread;
}

template <typename Row>
Row* sidebarRowOf(const ChatsSecondarySidebar& sidebar, const QString& key)
{
    for (QWidget* widget : sidebar.findChildren<QWidget*>(key))
        if (auto* row = dynamic_cast<Row*>(widget))
            return row;
    return nullptr;
}

TEST_F(ChatsSecondarySidebarTest, OneRoomUnfoldsItsThreadsWithSeeAllAndTheActiveRowFollowsShownThreads)
{
    const ChatRoom alpha = sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha"));
    const ChatRoom beta = sidebarRoom(QStringLiteral("b"), QStringLiteral("Beta"));
    QList<ChatRoom> store = {alpha, beta};
    // t1 is the newest; t6 mentions the viewer and t8 is unread, so both show while folded.
    for (int i = 1; i <= 8; ++i) {
        ChatRoom thread = sidebarThread(QStringLiteral("t%1").arg(i), QStringLiteral("a"), i);
        if (i == 6)
            thread.unreadMentionCount = 1;
        if (i == 8)
            thread.unreadCount = 2;
        store << thread;
    }
    store << sidebarThread(QStringLiteral("b1"), QStringLiteral("b"), 20);
    state.read(roomsNotifierProvider).setRooms(store);
    state.read(sidebarTestRooms).setState({alpha, beta});
    QWidget window;
    window.resize(1200, 800);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->resize(360, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Beta's only thread is read, so it waits for beta to unfold.
    const QStringList folded = {QStringLiteral("a"), QStringLiteral("t6"), QStringLiteral("t8"), QStringLiteral("b")};
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().mid(0, 4) == folded; }))
        << sidebar->rowKeys().join(',').toStdString();

    // Both rooms carry a toggle; alpha's counts its threads' unread and mentions.
    auto toggleOf = [&](int index) {
        return dynamic_cast<ChatListThreadToggle*>(sidebar->items().at(index)->row()->config().threadToggle);
    };
    ASSERT_NE(toggleOf(0), nullptr);
    EXPECT_EQ(toggleOf(0)->pipText(), QStringLiteral("2"));
    EXPECT_EQ(toggleOf(0)->toolTip(), QStringLiteral("Show threads"));
    ASSERT_NE(toggleOf(1), nullptr);
    EXPECT_TRUE(toggleOf(1)->pipText().isEmpty());

    Q_EMIT sidebar->items().at(0)->row()->threadToggleTapped();
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().contains(QStringLiteral("see_all_threads_a")); }));
    EXPECT_EQ(sidebar->rowKeys().mid(0, 10),
              (QStringList{QStringLiteral("a"), QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"),
                           QStringLiteral("t4"), QStringLiteral("t5"), QStringLiteral("t6"), QStringLiteral("t8"),
                           QStringLiteral("see_all_threads_a"), QStringLiteral("b")}));
    EXPECT_EQ(sidebarRowOf<SeeAllThreadsRow>(*sidebar, QStringLiteral("see_all_threads_a"))->text(),
              QStringLiteral("See all 8 threads"));
    EXPECT_TRUE(toggleOf(0)->isExpanded());
    EXPECT_EQ(toggleOf(0)->toolTip(), QStringLiteral("Hide threads"));

    // A shown thread is its own active row; one left out marks its room.
    state.read(sidebarTestSelected).setState(store.at(4)); // t3
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->activeId() == QStringLiteral("t3"); }));
    EXPECT_TRUE(sidebarRowOf<ChatListThreadRow>(*sidebar, QStringLiteral("t3"))->isActive());
    state.read(sidebarTestSelected).setState(store.at(8)); // t7
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->activeId() == QStringLiteral("a"); }));

    // Unfolding beta folds alpha: one room at a time. A second tap folds beta.
    Q_EMIT sidebar->items().at(1)->row()->threadToggleTapped();
    ASSERT_TRUE(test::pumpUntil([&] { return state.read(expandedThreadRootProvider).state() == QStringLiteral("b"); }));
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().mid(0, 5) == folded + QStringList{"b1"}; }))
        << sidebar->rowKeys().join(',').toStdString();
    EXPECT_TRUE(toggleOf(1)->isExpanded());
    EXPECT_FALSE(toggleOf(0)->isExpanded());
    Q_EMIT sidebar->items().at(1)->row()->threadToggleTapped();
    EXPECT_FALSE(state.read(expandedThreadRootProvider).state().has_value());

    // Tapping a thread opens it and unfolds its room.
    sidebarRowOf<ChatListThreadRow>(*sidebar, QStringLiteral("t8"))->tap();
    EXPECT_EQ(state.read(expandedThreadRootProvider).state(), QStringLiteral("a"));
    EXPECT_EQ(state.read(chatSelectHookProvider).state(), QStringLiteral("t8"));
}

// Down and Up step through every room and thread row in the list's order, skipping "see all"; the
// same in the archive and in a search.
TEST_F(ChatsSecondarySidebarTest, DownAndUpStepThroughThreadsTheArchiveAndASearchInRowOrder)
{
    const ChatRoom pinned = sidebarRoom(QStringLiteral("p"), QStringLiteral("Plans"));
    const ChatRoom alpha = sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha"));
    const ChatRoom beta = sidebarRoom(QStringLiteral("b"), QStringLiteral("Beta"));
    QList<ChatRoom> store = {pinned, alpha, beta};
    // t6 mentions the viewer and t8 is unread, so both show while alpha is folded.
    for (int i = 1; i <= 8; ++i) {
        ChatRoom thread = sidebarThread(QStringLiteral("t%1").arg(i), QStringLiteral("a"), i);
        if (i == 6)
            thread.unreadMentionCount = 1;
        if (i == 8)
            thread.unreadCount = 2;
        if (i == 2)
            thread.name = QStringLiteral("Plans for t2");
        store << thread;
    }
    ChatRoom old = sidebarRoom(QStringLiteral("o"), QStringLiteral("Old plans"));
    old.isArchived = true;
    ChatRoom older = sidebarRoom(QStringLiteral("q"), QStringLiteral("Quiet plans"));
    older.isArchived = true;
    store << old << older;
    state.read(roomsNotifierProvider).setRooms(store);
    state.read(sidebarTestRooms).setState({pinned, alpha, beta});
    state.read(sidebarTestArchived).setState({old, older});
    QWidget window;
    window.resize(1200, 800);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->resize(360, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().mid(0, 5) == QStringList{"p", "a", "t6", "t8", "b"}; }))
        << sidebar->rowKeys().join(',').toStdString();
    KeyedList* list = sidebar->list();
    auto roomOf = [&store](const QString& id) {
        for (const ChatRoom& room : std::as_const(store))
            if (room.id == id)
                return room;
        return ChatRoom();
    };
    std::optional<QString> opened;
    state.read(chatSelectHookProvider).setHandler([&opened](const QString& roomId) { opened = roomId; });
    // Presses `key` until nothing more opens, each opened room becoming the open one.
    auto walk = [&](Qt::Key key) {
        QStringList seen;
        for (int guard = 0; guard < 40; ++guard) {
            opened.reset();
            list->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list, key);
            test::drainEvents();
            if (!opened)
                break;
            seen << *opened;
            state.read(sidebarTestSelected).setState(roomOf(*opened));
            test::drainEvents();
        }
        return seen;
    };

    EXPECT_EQ(walk(Qt::Key_Down), (QStringList{"p", "a", "t6", "t8", "b"}));
    // Unfolded, going back up passes every thread alpha shows, and not its "see all".
    state.read(expandedThreadRootProvider).setState(QStringLiteral("a"));
    ASSERT_TRUE(test::pumpUntil([&] {
        return sidebar->rowKeys().mid(0, 11)
            == QStringList{"p", "a", "t1", "t2", "t3", "t4", "t5", "t6", "t8", "see_all_threads_a", "b"};
    })) << sidebar->rowKeys().join(',').toStdString();
    EXPECT_EQ(walk(Qt::Key_Up), (QStringList{"t8", "t6", "t5", "t4", "t3", "t2", "t1", "a", "p"}));
    // From the middle, one step each way.
    state.read(sidebarTestSelected).setState(roomOf(QStringLiteral("t3")));
    test::drainEvents();
    opened.reset();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(opened, QStringLiteral("t4"));
    state.read(sidebarTestSelected).setState(roomOf(QStringLiteral("t1")));
    test::drainEvents();
    opened.reset();
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(opened, QStringLiteral("a"));

    // The archive's rows are under their own names; an open room not listed there starts at either end.
    state.read(sidebarTestSelected).setState(beta);
    sidebar->setLens(ChatListLens::archived);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys() == QStringList{"archived_o", "archived_q"}; }))
        << sidebar->rowKeys().join(',').toStdString();
    EXPECT_EQ(walk(Qt::Key_Up), (QStringList{"q", "o"}));
    EXPECT_EQ(walk(Qt::Key_Down), (QStringList{"q"}));

    // A search lists what matches: Plans, and Alpha for a thread's name; Beta goes.
    state.read(sidebarTestSelected).setState(std::nullopt);
    state.read(expandedThreadRootProvider).setState(std::nullopt);
    sidebar->setLens(ChatListLens::chats);
    sidebar->searchField()->editor()->setFocus();
    QTest::keyClicks(sidebar->searchField()->editor(), QStringLiteral("plans"));
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->query() == QStringLiteral("plans") && sidebar->rowKeys().contains("p"); }));
    ASSERT_EQ(sidebar->rowKeys(), (QStringList{"p", "a", "t6", "t8"})) << sidebar->rowKeys().join(',').toStdString();
    EXPECT_EQ(walk(Qt::Key_Down), (QStringList{"p", "a", "t6", "t8"}));
    // Opening a thread unfolds its root, here too; the rows change on the sidebar's next rebuild, which
    // a person's next press always finds done (a press within its 16 ms would find the rows before).
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().contains("t1"); }))
        << sidebar->rowKeys().join(',').toStdString();
    EXPECT_EQ(walk(Qt::Key_Up), (QStringList{"t6", "t5", "t4", "t3", "t2", "t1", "a", "p"}));
    state.read(chatSelectHookProvider).setHandler({});
}

TEST(ChatListThreadsTest, ToggleAndInlineRowsPickWhatShows)
{
    // The pip: a count ("99+" above 99) wins over the mention's "@"; nothing for neither.
    const struct
    {
        qint64 count;
        bool mention;
        QString text;
    } pips[] = {{0, false, {}}, {0, true, QStringLiteral("@")}, {3, true, QStringLiteral("3")},
                {100, false, QStringLiteral("99+")}};
    for (const auto& pip : pips)
        EXPECT_EQ(ChatListThreadToggle(false, pip.count, pip.mention).pipText(), pip.text) << pip.count;

    // Five threads unfolded leave no "see all"; a sixth read one does.
    const ChatRoom room = sidebarRoom(QStringLiteral("r"), QStringLiteral("Room"));
    QList<ChatRoom> threads;
    for (int i = 1; i <= 5; ++i)
        threads << sidebarThread(QStringLiteral("x%1").arg(i), QStringLiteral("r"), i);
    QWidget parent;
    InlineThreadRowsInput input;
    input.expanded = true;
    auto keys = [&](const QList<ChatRoom>& of) {
        QStringList out;
        for (QWidget* row : inlineThreadRows(input, room, of, &parent))
            out << row->objectName();
        return out;
    };
    EXPECT_EQ(keys(threads).size(), 5);
    EXPECT_EQ(keys(threads + QList<ChatRoom>{sidebarThread(QStringLiteral("x6"), QStringLiteral("r"), 6)}).last(),
              QStringLiteral("see_all_threads_r"));
    input.expanded = false;
    EXPECT_TRUE(keys(threads).isEmpty());
}

TEST_F(ChatsSecondarySidebarTest, TheBandSlidesAwayScrollingDownComesBackScrollingUpAndPadsEveryBody)
{
    QList<ChatRoom> many;
    for (int i = 0; i < 40; ++i)
        many << sidebarRoom(QStringLiteral("r%1").arg(i), QStringLiteral("Room %1").arg(i));
    state.read(sidebarTestRooms).setState(many);
    installCallsLens(state);
    QWidget window;
    window.resize(1200, 800);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->setGeometry(0, 0, 360, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // All forty are listed; rows exist for what is on screen and a margin.
    ASSERT_EQ(sidebar->listedIds().size(), 40);
    EXPECT_LT(sidebar->items().size(), 20);
    ScrollHidingHeader* band = sidebar->band();
    ASSERT_NE(band, nullptr);
    // The search field and the lens pills ride in the band; the list's own pills do not.
    EXPECT_TRUE(band->header()->isAncestorOf(sidebar->searchField()));
    EXPECT_TRUE(band->header()->isAncestorOf(sidebar->lensRow()));
    EXPECT_FALSE(band->header()->isAncestorOf(sidebar->subtabPills()));
    const auto pageTop = [sidebar] { return sidebar->page()->layout()->contentsMargins().top(); };
    ASSERT_TRUE(test::pumpUntil([&] { return band->headerHeight() > 0 && pageTop() == qRound(band->headerHeight()); }))
        << pageTop() << " / " << band->headerHeight();
    // The first pills and rows start under the band, not behind it.
    EXPECT_GE(sidebar->subtabPills()->mapTo(sidebar->page(), QPoint(0, 0)).y(), qRound(band->headerHeight()));

    QScrollBar* bar = sidebar->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 400);
    bar->setValue(10);
    EXPECT_EQ(band->shownTarget(), 1.0) << "within the first points the band stays";
    bar->setValue(300);
    EXPECT_EQ(band->shownTarget(), 0.0);
    bar->setValue(250);
    EXPECT_EQ(band->shownTarget(), 1.0) << "any scroll up brings it back";
    bar->setValue(400);
    EXPECT_EQ(band->shownTarget(), 0.0);

    // Calls has no search field: the band is lower and every body follows it.
    const double withSearch = band->headerHeight();
    sidebar->setLens(ChatListLens::calls);
    ASSERT_TRUE(test::pumpUntil([&] { return band->headerHeight() < withSearch && pageTop() == qRound(band->headerHeight()); }))
        << pageTop() << " / " << band->headerHeight();
    // The call log's lens covers the rooms' list and starts under the band too.
    auto* lens = dynamic_cast<CallHistoryLens*>(sidebar->callsLens());
    ASSERT_NE(lens, nullptr);
    EXPECT_TRUE(lens->isVisible());
    EXPECT_FALSE(sidebar->scrollArea()->isVisible());
    EXPECT_EQ(lens->layout()->contentsMargins().top(), pageTop());
    EXPECT_EQ(band->shownTarget(), 1.0) << "a list that cannot scroll shows the band";
    sidebar->setLens(ChatListLens::archived);
    ASSERT_TRUE(test::pumpUntil([&] { return band->headerHeight() == withSearch && pageTop() == qRound(withSearch); }));
}

ScheduledCall sidebarMeeting(const QString& id, ScheduledCallStatus status, qint64 startSeconds, qint64 updatedSeconds)
{
    ScheduledCall meeting;
    meeting.id = id;
    meeting.status = status;
    meeting.scheduledStart = Instant::fromSeconds(startSeconds);
    meeting.updatedAt = Instant::fromSeconds(updatedSeconds);
    return meeting;
}

TEST_F(ChatsSecondarySidebarTest, MeetingsStopCountingOnTheCallsPillWhenTheirBannerHides)
{
    constexpr qint64 ten = 1714557600; // 2024-05-01T10:00:00Z
    test::FakeClock clock(Instant::fromSeconds(ten + 150));
    const QList<ScheduledCall> meetings = {
        sidebarMeeting(QStringLiteral("at-ten"), ScheduledCallStatus::scheduled, ten, ten - 3600),
        sidebarMeeting(QStringLiteral("started"), ScheduledCallStatus::started, ten, ten + 120),
        sidebarMeeting(QStringLiteral("cancelled"), ScheduledCallStatus::cancelled, ten + 60, ten),
        sidebarMeeting(QStringLiteral("long-gone"), ScheduledCallStatus::scheduled, ten - 3600, ten - 7200),
    };
    // A scheduled meeting hides 600 s after its start, a started one 60 s after its last update.
    EXPECT_EQ(nextMeetingHideAt(meetings, clock.now()), Instant::fromSeconds(ten + 180));
    EXPECT_EQ(nextMeetingHideAt(meetings, Instant::fromSeconds(ten + 180)), Instant::fromSeconds(ten + 600));
    EXPECT_EQ(nextMeetingHideAt(meetings, Instant::fromSeconds(ten + 600)), std::nullopt);

    state.read(meetingsProvider).setUpcoming(meetings);
    ChatsSecondarySidebar sidebar(state, {});
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.lensRow()->counts().upcomingMeetings == 2; }))
        << sidebar.lensRow()->counts().upcomingMeetings;
    clock.advanceMs(29'000);
    test::drainEvents();
    EXPECT_EQ(sidebar.lensRow()->counts().upcomingMeetings, 2);
    clock.advanceMs(1'000); // 10:03
    test::drainEvents();
    EXPECT_EQ(sidebar.lensRow()->counts().upcomingMeetings, 1);
    clock.advanceMs(419'000);
    test::drainEvents();
    EXPECT_EQ(sidebar.lensRow()->counts().upcomingMeetings, 1);
    clock.advanceMs(1'000); // 10:10
    test::drainEvents();
    EXPECT_EQ(sidebar.lensRow()->counts().upcomingMeetings, 0);

    // A new list schedules anew: a meeting starting now counts until 600 s later.
    state.read(meetingsProvider).setUpcoming(
        {sidebarMeeting(QStringLiteral("later"), ScheduledCallStatus::scheduled, ten + 600, ten)});
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.lensRow()->counts().upcomingMeetings == 1; }));
    clock.advanceMs(600'000);
    test::drainEvents();
    EXPECT_EQ(sidebar.lensRow()->counts().upcomingMeetings, 0);
}

DraftRoomListRow* sidebarDraftRow(const ChatsSecondarySidebar& sidebar)
{
    for (DraftRoomListRow* row : sidebar.findChildren<DraftRoomListRow*>())
        if (row->isVisible())
            return row;
    return nullptr;
}

TEST_F(ChatsSecondarySidebarTest, TheNewChatHeadsTheListExceptWhileSearchingOrInUpdates)
{
    state.read(sidebarTestSplitGate).setState(true);
    state.read(sidebarTestRooms).setState({sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha")),
                                           sidebarRoom(QStringLiteral("b"), QStringLiteral("Beta"))});
    // The window's chat holder exists before its sidebar, as in the app.
    NewChatDraftNotifier& drafts = ChatNotifier::of(state).actions().newChatDraft();
    QWidget window;
    window.resize(1200, 800);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->setGeometry(0, 0, 360, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(sidebar->rowKeys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    const NewChatDraft draft = drafts.begin();
    const QString key = QStringLiteral("draft-row-") + draft.id;
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().value(0) == key; }))
        << sidebar->rowKeys().join(',').toStdString();
    EXPECT_EQ(sidebar->rowKeys().mid(1), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(sidebar->listedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << "the draft is no room";
    // The key is listed before its row widget is laid out and shown.
    ASSERT_TRUE(test::pumpUntil([&] { return sidebarDraftRow(*sidebar) != nullptr; }));
    EXPECT_FALSE(sidebarDraftRow(*sidebar)->row()->config().active);

    // Shown in the primary pane, its row is lit.
    drafts.show();
    ASSERT_TRUE(test::pumpUntil([&] {
        DraftRoomListRow* row = sidebarDraftRow(*sidebar);
        return row && row->row() && row->row()->config().active;
    }));

    // A query hides it, also while rooms match.
    QTest::keyClicks(sidebar->searchField()->editor(), QStringLiteral("alp"));
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys() == QStringList{QStringLiteral("a")}; }))
        << sidebar->rowKeys().join(',').toStdString();
    sidebar->searchField()->clear();
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys().value(0) == key; }));

    // Updates never shows it.
    ChatRoom news = sidebarRoom(QStringLiteral("n"), QStringLiteral("News"));
    news.defaultListSection = ChatListSection::updates;
    state.read(sidebarTestRooms).setState({sidebarRoom(QStringLiteral("a"), QStringLiteral("Alpha")), news});
    sidebar->setLens(ChatListLens::updates);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys() == QStringList{QStringLiteral("n")}; }))
        << sidebar->rowKeys().join(',').toStdString();
    sidebar->setLens(ChatListLens::inbox);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys() == QStringList({key, "a"}); }))
        << sidebar->rowKeys().join(',').toStdString();

    // Discarded, it leaves the list.
    drafts.discard(draft.id);
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->rowKeys() == QStringList{QStringLiteral("a")}; }))
        << sidebar->rowKeys().join(',').toStdString();
}

} // namespace
} // namespace tolvik
