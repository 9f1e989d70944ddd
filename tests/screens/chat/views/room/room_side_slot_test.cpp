#include "screens/chat/room_side_slot.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_header_area.h"

#include "screens/chat/chat_detail_test_fixture.h"

#include "core/layout/linked_column_item_controls.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "screens/chat/room_selection.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/transcript/selection_bar.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/work/linked_column_chat_views.h"
#include "screens/work/linked_column_item_view.h"
#include "screens/work/linked_column_scope.h"
#include "support/ui/paint_count.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/responsive_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace tolvik {
namespace {

// The room screen of the primary pane with simple views for every side item.
class RoomSideSlotTest : public ChatDetailScreenTest
{
protected:
    void SetUp() override
    {
        ChatDetailScreenTest::SetUp();
        auto views = std::make_shared<RoomSideViews>();
        auto label = [](const QString& text) {
            auto* view = new QLabel(text);
            view->setObjectName(text);
            return view;
        };
        views->thread = [this, label](StateContainer&, ChatRoom thread, std::function<void(ChatRoom)> created) {
            createdCallback = std::move(created);
            return label(QStringLiteral("thread view ") + thread.id);
        };
        views->directory = [label](StateContainer&, ChatRoom room) { return label(QStringLiteral("dir ") + room.id); };
        views->linkedItem = [label](StateContainer&, RoomColumnItem item) { return label(item.item.id); };
        views->liveTranscript = [label](StateContainer&, LiveTranscriptEntry) { return label("live"); };
        views->schedulePanel = [label](StateContainer&, SchedulePanelRequest) { return label("schedule"); };
        views->meetingDetails = [label](StateContainer&, MeetingDetailsEntry) { return label("meeting"); };
        root.read(roomSideViewsProvider).setState(views);
        set([](DetailTestInputs& in) {
            in.selected = detailTestRoom("r1");
            in.messages = MessageList{{detailTestMessage("r1", 1)}};
        });
    }

    RoomSideSlot& openAt(int width)
    {
        ChatDetailScreen& made = makeScreen();
        made.resize(width, 800);
        test::drainEvents();
        return *made.headerArea().sideSlot();
    }
    void resizeTo(int width)
    {
        screen->resize(width, 800);
        test::drainEvents();
    }

    std::function<void(ChatRoom)> createdCallback;
};

TEST_F(RoomSideSlotTest, TheDirectoryShowsBesideTheRoomFromOneThousandTwentyWithTheHeaderAcrossBoth)
{
    RoomSideSlot& slot = openAt(1020);
    ASSERT_NE(slot.directoryView(), nullptr);
    EXPECT_EQ(slot.directoryView()->objectName(), QStringLiteral("threads_directory_r1"));
    EXPECT_TRUE(slot.sidePane()->isVisible());
    EXPECT_EQ(slot.sidePane()->width(), 420);
    EXPECT_TRUE(slot.headerOutside());
    EXPECT_EQ(screen->headerArea().header()->parentWidget(), &slot);
    EXPECT_EQ(screen->headerArea().header()->width(), 1020);
    // The header offers the side-column toggle instead of the threads button.
    EXPECT_TRUE(screen->headerArea().header()->inputs().linkedColumnToggle);
    EXPECT_TRUE(screen->headerArea().header()->inputs().linkedColumnOpen);

    resizeTo(1019);
    EXPECT_FALSE(slot.plan().directoryShown);
    EXPECT_FALSE(slot.sidePane()->isVisible());
    EXPECT_NE(screen->headerArea().header()->parentWidget(), &slot);
    // Unless the user opened it.
    root.read(threadsDirectoryOpenProvider).setState(true);
    test::drainEvents();
    EXPECT_TRUE(slot.plan().directoryShown);
}

TEST_F(RoomSideSlotTest, ARoomSwitchTurnsTheBuiltDirectoryToTheNewRoom)
{
    int built = 0;
    QStringList turnedTo;
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->directory = [&built](StateContainer&, ChatRoom room) {
        ++built;
        auto* view = new QLabel(QStringLiteral("dir ") + room.id);
        return view;
    };
    views->retargetDirectory = [&turnedTo](QWidget* view, const ChatRoom& room) {
        static_cast<QLabel*>(view)->setText(QStringLiteral("dir ") + room.id);
        turnedTo << room.id;
        return true;
    };
    root.read(roomSideViewsProvider).setState(views);
    RoomSideSlot& slot = openAt(1020);
    QPointer<QWidget> first = slot.directoryView();
    ASSERT_TRUE(first);
    EXPECT_EQ(built, 1);
    // One made ahead, before the window was wide enough to show it, was turned to r1.
    turnedTo.clear();

    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r2");
        in.messages = MessageList{{detailTestMessage("r2", 2)}};
    });
    EXPECT_EQ(slot.directoryView(), first.data());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(turnedTo, QStringList{QStringLiteral("r2")});
    EXPECT_EQ(first->objectName(), QStringLiteral("threads_directory_r2"));
    EXPECT_EQ(static_cast<QLabel*>(first.data())->text(), QStringLiteral("dir r2"));

    // A view that cannot be turned is built anew.
    views->retargetDirectory = [](QWidget*, const ChatRoom&) { return false; };
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r3");
        in.messages = MessageList{{detailTestMessage("r3", 3)}};
    });
    EXPECT_EQ(built, 2);
    ASSERT_TRUE(slot.directoryView());
    EXPECT_EQ(slot.directoryView()->objectName(), QStringLiteral("threads_directory_r3"));
}

// Every switch places the header over the room and the directory again. Raising a widget repaints
// all of it, so a switch that keeps the stacking as it was must not repaint the side pane, nor
// the header's buttons, when what they show stays; the header stays above the pane.
TEST_F(RoomSideSlotTest, ARoomSwitchRepaintsNeitherTheDirectoryNorTheHeadersButtonsWhenTheyShowTheSame)
{
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->directory = [](StateContainer&, ChatRoom) { return new QLabel(QStringLiteral("Threads")); };
    views->retargetDirectory = [](QWidget*, const ChatRoom&) { return true; };
    root.read(roomSideViewsProvider).setState(views);
    RoomSideSlot& slot = openAt(1020);
    ASSERT_TRUE(slot.directoryView());
    ASSERT_TRUE(slot.headerOutside());
    auto* search = screen->headerArea().header()->findChild<QWidget*>(QStringLiteral("chat_header_search"));
    ASSERT_NE(search, nullptr);
    const auto headerAbovePane = [&] {
        const QObjectList& order = slot.children();
        return order.indexOf(screen->headerArea().header()) > order.indexOf(slot.sidePane());
    };
    ASSERT_TRUE(headerAbovePane());
    test::PaintCount painted{slot.directoryView(), search};

    const auto switchTo = [this](const char* room) {
        set([room](DetailTestInputs& in) {
            in.selected = detailTestRoom(room);
            in.messages = MessageList{{detailTestMessage(QString::fromLatin1(room), 2)}};
        });
    };
    // The screen's first switch repaints all of it, whatever the slot does: counted from the second.
    switchTo("r2");
    for (const char* room : {"r3", "r4"}) {
        SCOPED_TRACE(room);
        painted.countAfter([&] { switchTo(room); });
        EXPECT_EQ(screen->headerArea().header()->title(), QStringLiteral("Room ") + QString::fromLatin1(room));
        EXPECT_EQ(painted.count(slot.directoryView()), 0);
        EXPECT_EQ(painted.count(search), 0);
        EXPECT_TRUE(headerAbovePane());
    }
}

TEST_F(RoomSideSlotTest, AfterTheFirstPaintADirectoryWaitsOffstageForTheFirstRoomThatShowsOne)
{
    QStringList built;
    QStringList turnedTo;
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->directory = [&built](StateContainer&, ChatRoom room) {
        built << room.id;
        return new QLabel(QStringLiteral("dir ") + room.id);
    };
    views->retargetDirectory = [&turnedTo](QWidget* view, const ChatRoom& room) {
        static_cast<QLabel*>(view)->setText(QStringLiteral("dir ") + room.id);
        turnedTo << room.id;
        return true;
    };
    root.read(roomSideViewsProvider).setState(views);
    set([](DetailTestInputs& in) { in.selected.reset(); });
    RoomSideSlot& slot = openAt(1020);
    ASSERT_TRUE(test::pumpUntil([&] { return !built.isEmpty(); }));
    // Made for no room, and nothing of it shows.
    EXPECT_EQ(built, QStringList{QString()});
    EXPECT_EQ(slot.directoryView(), nullptr);
    EXPECT_FALSE(slot.sidePane()->isVisible());
    auto* spare = slot.findChild<QLabel*>(QStringLiteral("threads_directory_spare"));
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(spare->isVisible());

    // The first switch turns it to the room instead of building one.
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = MessageList{{detailTestMessage("r1", 1)}};
    });
    EXPECT_EQ(slot.directoryView(), spare);
    EXPECT_EQ(built.size(), 1);
    EXPECT_EQ(turnedTo, QStringList{QStringLiteral("r1")});
    EXPECT_EQ(spare->objectName(), QStringLiteral("threads_directory_r1"));
    EXPECT_TRUE(spare->isVisible());
    EXPECT_EQ(spare->text(), QStringLiteral("dir r1"));
}

TEST_F(RoomSideSlotTest, ADirectoryReadiedForTheFirstRoomStaysOutOfSightWhenThatRoomShowsNone)
{
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->retargetDirectory = [](QWidget* view, const ChatRoom& room) {
        static_cast<QLabel*>(view)->setText(QStringLiteral("dir ") + room.id);
        return true;
    };
    root.read(roomSideViewsProvider).setState(views);
    root.read(roomsNotifierProvider).setRooms({detailTestRoom("listed")});
    set([](DetailTestInputs& in) { in.selected.reset(); });
    RoomSideSlot& slot = openAt(1020);
    QLabel* spare = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        spare = slot.findChild<QLabel*>(QStringLiteral("threads_directory_spare"));
        return spare != nullptr;
    }));
    screen->prepareFirstRoom();
    test::drainEvents();
    // Laid out beside where the room goes, inside the pane that is still hidden.
    EXPECT_FALSE(spare->isHidden());
    EXPECT_FALSE(spare->isVisible());
    EXPECT_FALSE(slot.sidePane()->isVisible());
    EXPECT_EQ(spare->height(), slot.sidePane()->height());
    EXPECT_GT(spare->width(), 0);

    // The first room keeps its side column closed and opens a thread there instead.
    root.read(roomLinkedColumnHiddenProvider).setState(QStringLiteral("r2"));
    root.read(secondaryChatNodeProvider).setState(detailTestRoom("t1"));
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r2");
        in.messages = MessageList{{detailTestMessage("r2", 1)}};
    });
    test::drainEvents();
    ASSERT_TRUE(slot.sidePane()->isVisible());
    ASSERT_NE(slot.itemView(), nullptr);
    EXPECT_TRUE(slot.itemView()->isVisible());
    EXPECT_EQ(slot.directoryView(), nullptr);
    EXPECT_FALSE(spare->isVisible()) << "nothing of a directory shows under the thread";
}

TEST_F(RoomSideSlotTest, NoDirectoryIsMadeAheadWhenOneShowsFromTheStartOrCannotBeTurned)
{
    int built = 0;
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->directory = [&built](StateContainer&, ChatRoom room) {
        ++built;
        return new QLabel(QStringLiteral("dir ") + room.id);
    };
    root.read(roomSideViewsProvider).setState(views);
    // Without a way to turn a directory to another room, one made ahead would be of no use.
    set([](DetailTestInputs& in) { in.selected.reset(); });
    RoomSideSlot& slot = openAt(1020);
    test::drainEvents();
    EXPECT_EQ(built, 0);
    EXPECT_EQ(slot.findChild<QWidget*>(QStringLiteral("threads_directory_spare")), nullptr);
    dropScreen();

    // A room open from the start has its directory already.
    views->retargetDirectory = [](QWidget*, const ChatRoom&) { return true; };
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = MessageList{{detailTestMessage("r1", 1)}};
    });
    RoomSideSlot& again = openAt(1020);
    test::drainEvents();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(again.findChild<QWidget*>(QStringLiteral("threads_directory_spare")), nullptr);
}

TEST_F(RoomSideSlotTest, WhileMessagesAreSelectedTheirBarTakesTheHeadersPlaceWithoutAnEmptyBand)
{
    RoomSideSlot& slot = openAt(1020);
    ASSERT_TRUE(slot.headerOutside());
    const int headerHeight = screen->headerArea().header()->height();
    ASSERT_GT(headerHeight, 0);
    QWidget* roomColumn = screen->messageMenus().selectionBar()->parentWidget();
    ASSERT_NE(roomColumn, nullptr);
    EXPECT_GE(roomColumn->mapTo(&slot, QPoint()).y(), headerHeight);

    screen->messageMenus().selection()->longPress(detailTestMessage("r1", 1));
    test::drainEvents();
    ASSERT_TRUE(screen->messageMenus().selectionBar()->isVisible());
    EXPECT_FALSE(screen->headerArea().header()->isVisible());
    // The bar sits at the top: no blank band is kept for the hidden header.
    EXPECT_EQ(screen->messageMenus().selectionBar()->mapTo(&slot, QPoint()).y(), 0);
    EXPECT_EQ(slot.sidePane()->y(), 0);

    // Narrower and back while selecting: the header stays hidden wherever it moves.
    resizeTo(900);
    resizeTo(1020);
    EXPECT_FALSE(screen->headerArea().header()->isVisible());
    EXPECT_EQ(screen->messageMenus().selectionBar()->mapTo(&slot, QPoint()).y(), 0);

    screen->messageMenus().selection()->clear();
    test::drainEvents();
    EXPECT_TRUE(screen->headerArea().header()->isVisible());
    EXPECT_EQ(screen->headerArea().header()->parentWidget(), &slot);
    EXPECT_GE(roomColumn->mapTo(&slot, QPoint()).y(), screen->headerArea().header()->height()) << "the room sits below the header again";
}

TEST_F(RoomSideSlotTest, AThreadCoversTheRoomBelowEightHundredSixtyAndSharesFromThere)
{
    RoomSideSlot& slot = openAt(859);
    root.read(secondaryChatNodeProvider).setState(detailTestRoom("t1"));
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("secondary_node_t1"));
    EXPECT_FALSE(slot.plan().roomShown);
    EXPECT_EQ(slot.sidePane()->width(), 859);
    EXPECT_FALSE(slot.sidePane()->handleShown());
    EXPECT_EQ(screen->headerArea().header()->parentWidget()->objectName(), QStringLiteral("room_header_slot"));

    QWidget* view = slot.itemView();
    resizeTo(860);
    EXPECT_TRUE(slot.plan().roomShown);
    EXPECT_EQ(slot.sidePane()->width(), 420);
    EXPECT_TRUE(slot.sidePane()->handleShown());
    // The same thread keeps its view.
    EXPECT_EQ(slot.itemView(), view);

    // A pending thread that becomes a room is replaced by the room.
    ASSERT_TRUE(createdCallback);
    createdCallback(detailTestRoom("t-created"));
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("secondary_node_t-created"));
}

TEST_F(RoomSideSlotTest, NothingShowsBesideTheRoomOnNarrowWindowsUntilItWidensAgain)
{
    RoomSideSlot& slot = openAt(767);
    root.read(secondaryChatNodeProvider).setState(detailTestRoom("t1"));
    root.read(threadsDirectoryOpenProvider).setState(true);
    test::drainEvents();
    EXPECT_FALSE(slot.plan().usesSlot);
    EXPECT_FALSE(slot.sidePane()->isVisible());
    EXPECT_EQ(slot.itemView(), nullptr);

    resizeTo(1400);
    EXPECT_EQ(slot.itemKey(), QStringLiteral("secondary_node_t1"));
    EXPECT_TRUE(slot.sidePane()->isVisible());
}

TEST_F(RoomSideSlotTest, ItemsShowByRankAndOnlyForTheirOwnRoom)
{
    RoomSideSlot& slot = openAt(1400);
    root.read(liveTranscriptPaneProvider).setState(LiveTranscriptEntry{QStringLiteral("other"), ChatMessage{}, std::nullopt});
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QString());
    EXPECT_FALSE(slot.directoryView()->isHidden());

    root.read(roomColumnItemProvider).setState(RoomColumnItem{{LinkedColumnItemKind::task, "task-9"}, "r1"});
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("room_column_task-task-9"));
    // The directory stays built underneath.
    ASSERT_NE(slot.directoryView(), nullptr);
    EXPECT_TRUE(slot.directoryView()->isHidden());

    root.read(secondaryChatNodeProvider).setState(detailTestRoom("t1"));
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("secondary_node_t1"));

    // A docked schedule panel covers the thread at 420 points, without a handle.
    root.read(dockedSchedulePanelProvider).setState(SchedulePanelRequest{QStringLiteral("r1")});
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("schedule-panel-r1"));
    EXPECT_EQ(slot.sidePane()->width(), 420);
    EXPECT_FALSE(slot.sidePane()->handleShown());
    root.read(dockedSchedulePanelProvider).setState(std::nullopt);
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("secondary_node_t1"));

    // A meeting's details show beside the room they were docked by, and not beside another.
    root.read(secondaryChatNodeProvider).setState(std::nullopt);
    MeetingDetailsEntry details;
    details.meeting.id = QStringLiteral("m1");
    details.besideRoomId = QStringLiteral("other");
    root.read(meetingDetailsProvider).setState(details);
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("room_column_task-task-9")) << "docked beside another room";
    details.besideRoomId = QStringLiteral("r1");
    root.read(meetingDetailsProvider).setState(details);
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("meeting_details_m1"));
}

// A window narrowed under a docked schedule panel takes the panel, as it is, into a sheet over the
// room instead of letting it cover the room; widened again, the same panel docks once more.
TEST_F(RoomSideSlotTest, ADockedSchedulePanelMovesOverTheRoomWhenTheWindowNarrowsAndBackWhenItWidens)
{
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->schedulePanel = [](StateContainer&, SchedulePanelRequest) {
        auto* form = new QLineEdit;
        form->setObjectName(QStringLiteral("schedule"));
        return form;
    };
    int covers = 0;
    views->coverWithSchedulePanel = [&covers](QWidget* context, QWidget* panel) {
        ++covers;
        ResponsiveSheetOptions options;
        options.rightSideAlways = true;
        openResponsiveSheet(context, [panel](PanelRoute&) { return panel; }, QStringLiteral("Schedule meeting"), options);
        panel->show();
    };
    root.read(roomSideViewsProvider).setState(views);
    RoomSideSlot& slot = openAt(1400);
    new OverlayHost(screen.get());
    root.read(dockedSchedulePanelProvider).setState(SchedulePanelRequest{QStringLiteral("r1")});
    test::drainEvents();
    QPointer<QLineEdit> form = qobject_cast<QLineEdit*>(slot.itemView());
    ASSERT_NE(form, nullptr);
    form->setFocus();
    QTest::keyClicks(form, QStringLiteral("Roadmap"));

    const struct
    {
        int width;
        bool docked;
    } cases[] = {{1400, true}, {820, false}, {400, false}, {1400, true}, {820, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        resizeTo(c.width);
        ASSERT_TRUE(form) << "the panel was dropped";
        EXPECT_EQ(form->text(), QStringLiteral("Roadmap"));
        EXPECT_TRUE(slot.plan().roomShown);
        EXPECT_EQ(root.read(dockedSchedulePanelProvider).state().has_value(), c.docked);
        EXPECT_EQ(slot.itemView() == form, c.docked);
        PanelRoute* route = PanelRoute::of(form);
        EXPECT_EQ(route != nullptr, !c.docked);
        if (route)
            EXPECT_EQ(route->presentation(), PanelPresentation::sideSheet);
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(test::pumpUntil([&form] { return form && form->hasFocus(); }, 2000)) << "typing stopped";
    }
    EXPECT_EQ(covers, 2);
    EXPECT_EQ(PanelRoute::openRoutes(screen.get()).size(), 1);

    // Closed over the room, it stays closed when the window widens.
    PanelRoute::of(form)->dismiss();
    resizeTo(1400);
    EXPECT_EQ(root.read(dockedSchedulePanelProvider).state(), std::nullopt);
    EXPECT_FALSE(slot.itemKey().startsWith(QLatin1String("schedule-panel-")));
}

// Narrowed while the room is out of sight (a narrow window shows the list instead), the docked
// panel is kept aside as it is: over the room once the room shows, docked again where it fits.
TEST_F(RoomSideSlotTest, ADockedSchedulePanelNarrowedOutOfSightIsKeptUntilTheRoomShows)
{
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->schedulePanel = [](StateContainer&, SchedulePanelRequest) { return new QLineEdit; };
    views->coverWithSchedulePanel = [](QWidget* context, QWidget* panel) {
        ResponsiveSheetOptions options;
        options.rightSideAlways = true;
        openResponsiveSheet(context, [panel](PanelRoute&) { return panel; }, QStringLiteral("Schedule meeting"), options);
        panel->show();
    };
    root.read(roomSideViewsProvider).setState(views);
    RoomSideSlot& slot = openAt(1400);
    new OverlayHost(screen.get());
    root.read(dockedSchedulePanelProvider).setState(SchedulePanelRequest{QStringLiteral("r1")});
    test::drainEvents();
    QPointer<QLineEdit> form = qobject_cast<QLineEdit*>(slot.itemView());
    ASSERT_NE(form, nullptr);
    form->setText(QStringLiteral("Roadmap"));

    slot.hide();
    resizeTo(820);
    ASSERT_TRUE(form);
    EXPECT_EQ(PanelRoute::of(form), nullptr) << "no sheet over a room out of sight";
    EXPECT_TRUE(root.read(dockedSchedulePanelProvider).state().has_value());
    slot.show();
    resizeTo(821);
    ASSERT_TRUE(form);
    EXPECT_NE(PanelRoute::of(form), nullptr);
    EXPECT_EQ(root.read(dockedSchedulePanelProvider).state(), std::nullopt);

    PanelRoute::of(form)->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Kept aside and widened again before the room showed: docked as it was.
    root.read(dockedSchedulePanelProvider).setState(SchedulePanelRequest{QStringLiteral("r1")});
    resizeTo(1400);
    form = qobject_cast<QLineEdit*>(slot.itemView());
    ASSERT_NE(form, nullptr);
    form->setText(QStringLiteral("Roadmap"));
    slot.hide();
    resizeTo(820);
    resizeTo(1400);
    slot.show();
    resizeTo(1401);
    ASSERT_TRUE(form);
    EXPECT_EQ(slot.itemView(), form);
    EXPECT_EQ(form->text(), QStringLiteral("Roadmap"));
}

TEST_F(RoomSideSlotTest, AGoalOrTerminalInTheRoomsColumnShowsAsAColumnItemThatOpensOnwardInTheRoom)
{
    // The room's own linked items, not the fixture's labels.
    StateContainer fresh;
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->linkedItem = fresh.read(roomSideViewsProvider).state()->linkedItem;
    root.read(roomSideViewsProvider).setState(views);
    installLinkedColumnChatViews(root);
    RoomSideSlot& slot = openAt(1400);
    root.read(roomColumnItemProvider).setState(RoomColumnItem{LinkedColumnItem::goal(QStringLiteral("g1")), "r1"});
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("room_column_goal-g1"));
    // Not a Q_OBJECT class: found by its type among the shown item's widgets.
    auto columnItem = [&slot]() -> LinkedColumnItemView* {
        if (!slot.itemView())
            return nullptr;
        if (auto* view = dynamic_cast<LinkedColumnItemView*>(slot.itemView()))
            return view;
        for (QWidget* w : slot.itemView()->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<LinkedColumnItemView*>(w))
                return view;
        return nullptr;
    };
    LinkedColumnItemView* item = columnItem();
    ASSERT_NE(item, nullptr);

    // What the goal opens replaces it in this room's column.
    ASSERT_TRUE(LinkedColumnScope::openIn(item->content(), LinkedColumnItem::terminal("t1", "x1"), true));
    test::drainEvents();
    ASSERT_TRUE(root.read(roomColumnItemProvider).state());
    EXPECT_EQ(root.read(roomColumnItemProvider).state()->item.key(), QStringLiteral("terminal-x1"));
    EXPECT_EQ(root.read(roomColumnItemProvider).state()->roomId, QStringLiteral("r1"));

    // Its back control empties the column.
    ASSERT_NE(columnItem(), nullptr);
    EXPECT_EQ(columnItem()->item().key(), QStringLiteral("terminal-x1"));
    const std::optional<LinkedColumnItemControls> controls = LinkedColumnItemControls::maybeOf(columnItem()->content());
    ASSERT_TRUE(controls);
    controls->leave();
    test::drainEvents();
    EXPECT_EQ(root.read(roomColumnItemProvider).state(), std::nullopt);
}

TEST_F(RoomSideSlotTest, TheHeaderToggleHidesTheColumnAndItsLinkedItemForThisRoom)
{
    RoomSideSlot& slot = openAt(1400);
    root.read(roomColumnItemProvider).setState(RoomColumnItem{{LinkedColumnItemKind::document, "doc-1"}, "r1"});
    root.read(meetingNotepadProvider).setState(MeetingNotepadEntry{QStringLiteral("r1"), ChatMessage{}});
    test::drainEvents();
    slot.toggleLinkedColumn();
    test::drainEvents();
    EXPECT_FALSE(slot.plan().directoryShown);
    EXPECT_EQ(root.read(roomLinkedColumnHiddenProvider).state(), QStringLiteral("r1"));
    EXPECT_EQ(root.read(roomColumnItemProvider).state(), std::nullopt);
    EXPECT_TRUE(root.read(meetingNotepadProvider).state().has_value());

    slot.toggleLinkedColumn();
    test::drainEvents();
    EXPECT_TRUE(slot.plan().directoryShown);
    EXPECT_EQ(root.read(roomLinkedColumnHiddenProvider).state(), std::nullopt);
}

TEST_F(RoomSideSlotTest, ColumnsInsideTheSlotDecideLayoutsByTheWindowNotTheirOwnWidth)
{
    RoomSideSlot& slot = openAt(1020);
    ASSERT_NE(slot.directoryView(), nullptr);
    EXPECT_EQ(viewportWidth(slot.directoryView()), 1020);
    EXPECT_FALSE(usesSheet(slot.directoryView()));
    EXPECT_FALSE(usesSheet(screen->messageList()));
}

TEST_F(RoomSideSlotTest, TheChatStatesRequestOpensTheThreadBesideThePrimaryRoomOnce)
{
    RoomSideSlot& slot = openAt(1400);
    root.read(autoOpenThreadProvider).setState(detailTestRoom("t7"));
    test::pumpUntil([&slot] { return slot.itemKey() == QLatin1String("secondary_node_t7"); });
    EXPECT_EQ(slot.itemKey(), QStringLiteral("secondary_node_t7"));
    EXPECT_EQ(root.read(autoOpenThreadProvider).state(), std::nullopt);
}

TEST_F(RoomSideSlotTest, WithoutADirectoryViewTheRoomStandsAloneAndNoToggleIsOffered)
{
    auto views = std::make_shared<RoomSideViews>(*root.read(roomSideViewsProvider).state());
    views->directory = nullptr;
    root.read(roomSideViewsProvider).setState(views);
    RoomSideSlot& slot = openAt(1400);
    EXPECT_FALSE(slot.plan().usesSlot);
    EXPECT_FALSE(screen->headerArea().header()->inputs().linkedColumnToggle);
    // An item still shows beside the room.
    root.read(secondaryChatNodeProvider).setState(detailTestRoom("t1"));
    test::drainEvents();
    EXPECT_EQ(slot.itemKey(), QStringLiteral("secondary_node_t1"));
    EXPECT_TRUE(slot.plan().roomShown);
}

// A header's shown parts: kind, name, text and place, in a stable order.
QStringList roomSideHeaderParts(const ChatHeader& header)
{
    QStringList parts;
    for (const QWidget* part : header.findChildren<QWidget*>()) {
        if (!part->isVisibleTo(&header))
            continue;
        const auto* label = qobject_cast<const QLabel*>(part);
        const QRect at = part->geometry();
        parts << QStringLiteral("%1 '%2' '%3' %4,%5 %6x%7")
                     .arg(QString::fromLatin1(part->metaObject()->className()), part->objectName(),
                          label ? label->text() : QString())
                     .arg(at.x())
                     .arg(at.y())
                     .arg(at.width())
                     .arg(at.height());
    }
    parts.sort();
    return parts;
}

TEST_F(RoomSideSlotTest, AHeaderMadeAheadOfTheFirstRoomShowsThatRoomAsAHeaderMadeForIt)
{
    const QStringList people{QStringLiteral("me"), QStringLiteral("ann"), QStringLiteral("bob")};
    QList<ChatParticipant> roster;
    for (const QString& id : people)
        roster.append(ChatParticipant{.id = id, .name = id.toUpper()});
    struct Case
    {
        const char* what;
        bool bridged; // a bridged room offers no call or schedule: other parts than the listed group's
        bool rosterAhead; // the members were read before the warm-up (else only the rooms' member ids are known)
        bool idsListed = true; // the listed rooms name their members
    };
    for (const Case& c : {Case{"a group like the one listed", false, true},
                          Case{"a group whose members are read only as it opens", false, false},
                          Case{"a group of which nothing of its members is known ahead", false, false, false},
                          Case{"a bridged room", true, true}}) {
        SCOPED_TRACE(c.what);
        ChatRoom listed = detailTestRoom("listed");
        if (c.idsListed)
            listed.participantIds = people;
        ChatRoom opened = detailTestRoom("opened");
        if (c.idsListed)
            opened.participantIds = people;
        if (c.bridged)
            opened.externalSource = QStringLiteral("slack");
        root.read(roomsNotifierProvider).setRooms({listed, opened});
        set([&](DetailTestInputs& in) {
            in.selected.reset();
            in.participants = c.rosterAhead ? roster : QList<ChatParticipant>();
            in.messages = {};
        });
        auto openIt = [&](DetailTestInputs& in) { in.selected = opened; };

        // Made for the listed room while no room shows: hidden, already where a room puts it.
        RoomSideSlot& slot = openAt(1020);
        screen->prepareFirstRoom();
        ChatHeader* header = screen->headerArea().header();
        EXPECT_TRUE(header->isHidden());
        EXPECT_EQ(header->parentWidget(), &slot);
        QPointer<QLabel> title = header->findChild<QLabel*>(QStringLiteral("chat_header_title"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("Room listed"));

        // The room's rows and members are read before it is selected, as from the chat cache.
        set([&](DetailTestInputs& in) {
            in.participants = roster;
            in.messages = MessageList{{detailTestMessage(opened.id, 1)}};
        });
        set(openIt);
        test::drainEvents();
        EXPECT_TRUE(header->isVisible());
        EXPECT_EQ(header->title(), QStringLiteral("Room opened"));
        if (!c.bridged)
            EXPECT_FALSE(title.isNull()) << "the parts made ahead were built again";
        const QStringList warmed = roomSideHeaderParts(*header);
        EXPECT_TRUE(std::any_of(warmed.cbegin(), warmed.cend(), [](const QString& part) {
            return part.startsWith(QStringLiteral("QLabel 'chat_header_title' 'Room opened'"));
        })) << warmed.join(u'\n').toStdString();

        // The same room opened on a screen that made nothing ahead shows the same parts.
        dropScreen();
        set([](DetailTestInputs& in) { in.selected.reset(); });
        openAt(1020);
        set(openIt);
        test::drainEvents();
        EXPECT_EQ(roomSideHeaderParts(*screen->headerArea().header()), warmed);
        dropScreen();
    }
}

} // namespace
} // namespace tolvik
