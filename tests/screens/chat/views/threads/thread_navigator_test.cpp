#include "screens/chat/views/threads/thread_navigator.h"

#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QTimer>
#include <QWidget>

namespace tolvik {
namespace {

ChatRoom navigatorRoom(const QString& id, std::optional<QString> parent = {}, std::optional<QString> root = {},
                       bool pending = false)
{
    ChatRoom room;
    room.id = id;
    room.name = id;
    room.parentRoomId = std::move(parent);
    room.rootRoomId = std::move(root);
    room.isPending = pending;
    return room;
}

// A window's pane state with scripted selection, keyboard, width and pages.
class ThreadNavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto hooks = std::make_shared<ThreadNavigatorHooks>();
        hooks->selectChat = [this](QString roomId) -> QCoro::Task<void> {
            ++selecting;
            selections.append(roomId);
            // A room visit starts at once, before the selection's first wait.
            resetRoomPanes(root);
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
            mainRoom = navigatorRoom(roomId);
            --selecting;
        };
        hooks->clearSelectedChat = [this] {
            cleared = true;
            mainRoom.reset();
        };
        hooks->primarySelectedChat = [this] { return mainRoom; };
        hooks->opensInPlace = [this] { return ctrlHeld; };
        hooks->usesSheet = [this](QPointer<QWidget>) { return narrow; };
        hooks->pushNodePage = [this](QPointer<QWidget>, ChatRoom room) -> QCoro::Task<void> {
            pushedPages.append(room.id);
            co_return;
        };
        hooks->popPage = [this](QPointer<QWidget>) {
            if (pagesBelow == 0)
                return false;
            --pagesBelow;
            return true;
        };
        hooks->goToChats = [this](QPointer<QWidget>) { wentToChats = true; };
        hooks->accountCheck = [this] {
            const int at = account;
            return std::function<bool()>([this, at] { return account == at; });
        };
        root.read(threadNavigatorHooksProvider).setState(hooks);
    }

    // A selection still waiting would resume into a freed fixture.
    void TearDown() override { test::pumpUntil([this] { return selecting == 0; }); }

    std::unique_ptr<StateContainer> scopeOf(ChatPane pane)
    {
        return std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{chatPaneProvider.overrideWith(
                      [pane](StateContainer&) { return std::make_unique<ValueNotifier<ChatPane>>(pane); })});
    }

    void open(StateContainer& state, const ChatRoom& room, std::optional<bool> inPlace = std::nullopt)
    {
        test::waitForTask(ThreadNavigator(state).open(&context, room, inPlace));
    }

    std::optional<QString> beside() const
    {
        const auto room = const_cast<StateContainer&>(root).read(secondaryChatNodeProvider).state();
        return room ? std::optional<QString>(room->id) : std::nullopt;
    }

    test::RecordingAnalytics analytics;
    StateContainer root;
    QWidget context;
    std::optional<ChatRoom> mainRoom = navigatorRoom(QStringLiteral("main"));
    QStringList selections;
    QStringList pushedPages;
    bool ctrlHeld = false;
    bool narrow = false;
    bool cleared = false;
    bool wentToChats = false;
    int pagesBelow = 0;
    int account = 1;
    int selecting = 0;
};

// Pages below the chat screens show a thread through the window's hooks: nothing until the
// opener is installed, then where the navigator puts it.
TEST_F(ThreadNavigatorTest, TheInstalledThreadOpenerOpensWhereTheNavigatorPutsIt)
{
    narrow = true;
    const ChatRoom thread = navigatorRoom(QStringLiteral("t1"), QStringLiteral("main"));
    openThreadFrom(&context, root, thread);
    test::drainEvents();
    EXPECT_TRUE(pushedPages.isEmpty());

    installChatThreadOpener(root);
    openThreadFrom(&context, root, thread);
    ASSERT_TRUE(test::pumpUntil([this] { return !pushedPages.isEmpty(); }));
    EXPECT_EQ(pushedPages, QStringList{thread.id});
}

TEST_F(ThreadNavigatorTest, NarrowWindowsPushANodePageFromEveryPaneEvenInPlace)
{
    narrow = true;
    ctrlHeld = true;
    const ChatRoom thread = navigatorRoom(QStringLiteral("t1"), QStringLiteral("main"));
    for (ChatPane pane : {ChatPane::primary, ChatPane::secondary, ChatPane::rail, ChatPane::column, ChatPane::page}) {
        SCOPED_TRACE(ThreadNavigator::paneName(pane).toStdString());
        pushedPages.clear();
        auto scope = scopeOf(pane);
        open(*scope, thread);
        open(*scope, thread, true);
        EXPECT_EQ(pushedPages, (QStringList{"t1", "t1"}));
        EXPECT_TRUE(selections.isEmpty());
        EXPECT_EQ(beside(), std::nullopt);
        EXPECT_FALSE(root.read(chatRailSummonedProvider).state());
    }
}

TEST_F(ThreadNavigatorTest, PrimaryPaneOpensBesideOrInPlaceByTheKeyboardButPendingThreadsAlwaysBeside)
{
    const ChatRoom created = navigatorRoom(QStringLiteral("t1"), QStringLiteral("main"));
    const ChatRoom pending =
        navigatorRoom(QStringLiteral("pending-thread:m1"), QStringLiteral("main"), std::nullopt, true);

    open(root, created);
    EXPECT_EQ(beside(), QStringLiteral("t1"));
    EXPECT_TRUE(selections.isEmpty());

    ctrlHeld = true;
    open(root, created);
    EXPECT_EQ(selections, QStringList{"t1"});
    EXPECT_EQ(mainRoom->id, QStringLiteral("t1"));

    open(root, pending);
    EXPECT_EQ(selections, QStringList{"t1"});
    EXPECT_EQ(beside(), QStringLiteral("pending-thread:m1"));
    // An explicit in-place request does not select a pending room either.
    open(root, pending, true);
    EXPECT_EQ(selections, QStringList{"t1"});
}

TEST_F(ThreadNavigatorTest, ShowingAThreadBesideClearsTheItemsItReplacesAndReportsTheSurface)
{
    root.read(roomColumnItemProvider).setState(RoomColumnItem{{LinkedColumnItemKind::task, "k1"}, "main"});
    root.read(liveTranscriptPaneProvider).setState(LiveTranscriptEntry{QStringLiteral("main"), ChatMessage{}, std::nullopt});
    root.read(meetingNotepadProvider).setState(MeetingNotepadEntry{QStringLiteral("main"), ChatMessage{}});
    root.read(threadsDirectoryOpenProvider).setState(true);
    open(root, navigatorRoom(QStringLiteral("t1"), QStringLiteral("main")));
    EXPECT_EQ(root.read(roomColumnItemProvider).state(), std::nullopt);
    EXPECT_EQ(root.read(liveTranscriptPaneProvider).state(), std::nullopt);
    // The notepad and the directory flag stay; the panel's ranks decide what shows.
    EXPECT_TRUE(root.read(meetingNotepadProvider).state().has_value());
    EXPECT_TRUE(root.read(threadsDirectoryOpenProvider).state());

    ASSERT_FALSE(analytics.calls().isEmpty());
    const auto& event = analytics.calls().last();
    EXPECT_EQ(event.name, QStringLiteral("chat_thread_opened"));
    EXPECT_EQ(event.properties.value("thread_id", ""), "t1");
    EXPECT_EQ(event.properties.value("room_id", ""), "main");
    EXPECT_EQ(event.properties.value("surface", ""), "primary");
}

TEST_F(ThreadNavigatorTest, ExpandsTheRootRoomNotTheParentAndLeavesItForRoomsWithoutAParent)
{
    root.read(expandedThreadRootProvider).setState(QStringLiteral("before"));
    open(root, navigatorRoom(QStringLiteral("top")), true);
    EXPECT_EQ(root.read(expandedThreadRootProvider).state(), QStringLiteral("before"));

    open(root, navigatorRoom(QStringLiteral("t2"), QStringLiteral("t1"), QStringLiteral("root")));
    EXPECT_EQ(root.read(expandedThreadRootProvider).state(), QStringLiteral("root"));
    open(root, navigatorRoom(QStringLiteral("t3"), QStringLiteral("p3")));
    EXPECT_EQ(root.read(expandedThreadRootProvider).state(), QStringLiteral("p3"));
}

TEST_F(ThreadNavigatorTest, FromBesideTheRoomACreatedThreadMovesIntoTheMainPane)
{
    auto secondary = scopeOf(ChatPane::secondary);
    root.read(secondaryChatNodeProvider).setState(navigatorRoom(QStringLiteral("t1"), QStringLiteral("main")));
    open(*secondary, navigatorRoom(QStringLiteral("t2"), QStringLiteral("t1"), QStringLiteral("main")));
    EXPECT_EQ(selections, QStringList{"t1"});
    EXPECT_EQ(mainRoom->id, QStringLiteral("t1"));
    EXPECT_EQ(beside(), QStringLiteral("t2")); // written after the visit start cleared the slot

    // The main room itself: nothing moves, the event still goes out.
    const qsizetype events = analytics.calls().size();
    open(*secondary, navigatorRoom(QStringLiteral("t1"), QStringLiteral("main")));
    EXPECT_EQ(selections, QStringList{"t1"});
    EXPECT_EQ(beside(), QStringLiteral("t2"));
    EXPECT_EQ(analytics.calls().size(), events + 1);

    // A pending thread beside is replaced, never selected.
    root.read(secondaryChatNodeProvider)
        .setState(navigatorRoom(QStringLiteral("pending-thread:x"), QStringLiteral("t1"), std::nullopt, true));
    open(*secondary, navigatorRoom(QStringLiteral("t4"), QStringLiteral("t1")));
    EXPECT_EQ(selections, QStringList{"t1"});
    EXPECT_EQ(beside(), QStringLiteral("t4"));
}

TEST_F(ThreadNavigatorTest, RailOpensInTheChatsFeatureOrInTheRailAndClosesItsDraft)
{
    auto rail = scopeOf(ChatPane::rail);
    open(*rail, navigatorRoom(QStringLiteral("t1"), QStringLiteral("main")));
    EXPECT_TRUE(wentToChats);
    EXPECT_EQ(beside(), QStringLiteral("t1"));

    const ChatRoom pending =
        navigatorRoom(QStringLiteral("pending-thread:m"), QStringLiteral("p"), std::nullopt, true);
    test::waitForTask(openChatNodeInRail(*rail, pending));
    EXPECT_EQ(selections, QStringList{"p"});
    EXPECT_EQ(root.read(railDraftNodeProvider).state()->id, pending.id);
    EXPECT_TRUE(root.read(chatRailSummonedProvider).state());

    ThreadNavigator(*rail).close(&context, pending);
    EXPECT_EQ(root.read(railDraftNodeProvider).state(), std::nullopt);
    EXPECT_FALSE(root.read(chatRailSummonedProvider).state());
    EXPECT_EQ(mainRoom->id, QStringLiteral("p"));
    EXPECT_FALSE(cleared);
}

TEST_F(ThreadNavigatorTest, AnAccountSwitchDuringTheRailSelectionWritesNothing)
{
    const ChatRoom pending =
        navigatorRoom(QStringLiteral("pending-thread:m"), QStringLiteral("p"), std::nullopt, true);
    auto task = openChatNodeInRail(root, pending);
    account = 2;
    test::waitForTask(std::move(task));
    EXPECT_EQ(root.read(railDraftNodeProvider).state(), std::nullopt);
    EXPECT_FALSE(root.read(chatRailSummonedProvider).state());

    account = 3;
    auto created = openChatNodeInRail(root, navigatorRoom(QStringLiteral("r2")));
    account = 4;
    test::waitForTask(std::move(created));
    EXPECT_FALSE(root.read(chatRailSummonedProvider).state());
}

TEST_F(ThreadNavigatorTest, ClosingByPane)
{
    // A thread closes into its parent.
    ThreadNavigator(root).close(&context, navigatorRoom(QStringLiteral("t1"), QStringLiteral("p1")));
    test::pumpUntil([this] { return selections == QStringList{"p1"}; });
    EXPECT_EQ(selections, QStringList{"p1"});

    // A top-level room pops the page below it, else clears the selection.
    pagesBelow = 1;
    ThreadNavigator(root).close(&context, navigatorRoom(QStringLiteral("top")));
    EXPECT_EQ(pagesBelow, 0);
    EXPECT_FALSE(cleared);
    ThreadNavigator(root).close(&context, navigatorRoom(QStringLiteral("top")));
    EXPECT_TRUE(cleared);

    auto secondary = scopeOf(ChatPane::secondary);
    root.read(secondaryChatNodeProvider).setState(navigatorRoom(QStringLiteral("t9"), QStringLiteral("p1")));
    ThreadNavigator(*secondary).close(&context, navigatorRoom(QStringLiteral("t9"), QStringLiteral("p1")));
    EXPECT_EQ(beside(), std::nullopt);
}

TEST_F(ThreadNavigatorTest, TheDirectoryDocksAfterItsSelectionAndStaysHiddenForTheRoomOnceClosed)
{
    root.read(secondaryChatNodeProvider).setState(navigatorRoom(QStringLiteral("t1"), QStringLiteral("main")));
    root.read(roomLinkedColumnHiddenProvider).setState(QStringLiteral("other"));
    test::waitForTask(ThreadNavigator(root).openDirectory(&context, navigatorRoom(QStringLiteral("r2"))));
    EXPECT_EQ(selections, QStringList{"r2"});
    EXPECT_TRUE(root.read(threadsDirectoryOpenProvider).state());
    EXPECT_EQ(beside(), std::nullopt);
    EXPECT_EQ(root.read(roomLinkedColumnHiddenProvider).state(), std::nullopt);

    ThreadNavigator(root).closeDirectory(&context);
    EXPECT_FALSE(root.read(threadsDirectoryOpenProvider).state());
    EXPECT_EQ(root.read(roomLinkedColumnHiddenProvider).state(), QStringLiteral("r2"));
}

TEST_F(ThreadNavigatorTest, OpeningANewPendingThreadRemembersItsAnchor)
{
    ChatMessage source;
    source.id = QStringLiteral("m1");
    source.content = QStringLiteral("hello");
    const ChatRoom pending =
        navigatorRoom(QStringLiteral("pending-thread:m1"), QStringLiteral("main"), std::nullopt, true);
    test::waitForTask(ThreadNavigator(root).openNew(&context, pending, source));
    EXPECT_EQ(root.read(pendingThreadAnchorsProvider).state().value(pending.id).content, QStringLiteral("hello"));
    EXPECT_EQ(beside(), pending.id);
}

} // namespace
} // namespace tolvik
