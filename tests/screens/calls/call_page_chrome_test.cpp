#include "screens/calls/call_page.h"

#include "core/calls/call_badges.h"
#include "providers/calls/call_page/call_fullscreen_controller.h"
#include "providers/calls/call_page/call_page_state.h"
#include "providers/calls/call_page/call_page_views.h"
#include "screens/calls/call_people_panel.h"
#include "screens/calls/window_call_fullscreen.h"
#include "services/calls/call_session_registry.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_dock_reveal.h"
#include "widgets/calls/call_fullscreen_stage.h"
#include "widgets/calls/call_side_panel.h"
#include "widgets/calls/device_picker.h"
#include "widgets/calls/dock/call_dock.h"
#include "providers/calls/call_page/call_page_media_controls.h"
#include "widgets/common/layer_controller.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/ui/controls/app_button.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace tolvik {
namespace {

// A window seam whose answers wait until told.
struct ChromeFakeWindow
{
    QList<Completer<bool>> enters;
    int leaves = 0;
    std::function<void(bool)> systemChanged;
};

class ChromeFakePlatform final : public CallFullscreenPlatform
{
public:
    explicit ChromeFakePlatform(ChromeFakeWindow& window) : _window(window) {}
    QCoro::Task<bool> enter() override
    {
        _window.enters.append(Completer<bool>());
        return _window.enters.last().task();
    }
    QCoro::Task<void> leave() override
    {
        ++_window.leaves;
        co_return;
    }
    void setSystemChanged(std::function<void(bool)> callback) override { _window.systemChanged = std::move(callback); }
    void dispose() override {}

private:
    ChromeFakeWindow& _window;
};

ChatParticipant chromePerson(const char* id, const char* name)
{
    ChatParticipant person;
    person.id = QString::fromLatin1(id);
    person.name = QString::fromLatin1(name);
    return person;
}

RemoteParticipantState chromeRemote(const char* identity, const char* name)
{
    RemoteParticipantState remote;
    remote.identity = QString::fromLatin1(identity);
    remote.userId = QString::fromLatin1(identity);
    remote.displayName = QString::fromLatin1(name);
    return remote;
}

struct ChromeRig
{
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    int minimized = 0;
    ChromeFakeWindow window;

    CallPageDeps deps()
    {
        CallPageDeps d{clock, clock, registry};
        d.userId = QStringLiteral("user-me");
        d.email = QStringLiteral("mira@example.com");
        d.joinMedia = [](QString) -> QCoro::Task<CallMediaJoinResult> { co_return CallMediaJoinResult{}; };
        return d;
    }

    CallPageArgs args(bool outgoing = false)
    {
        CallPageArgs a;
        a.callId = outgoing ? QString() : QStringLiteral("call_abc");
        a.chatRoom.id = QStringLiteral("room-1");
        a.chatRoom.name = QStringLiteral("Design review");
        a.participants = {chromePerson("user-me", "Mira"), chromePerson("user-jo", "Jo")};
        a.media = CallMediaCredentials{};
        a.isOutgoingCall = outgoing;
        return a;
    }

    // A joined call page whose full screen goes through the fake window.
    std::unique_ptr<CallPageState> joined(bool withJo = true)
    {
        auto state = std::make_unique<CallPageState>(args(), deps());
        state->chromeViews().setMinimizeAction([this] { ++minimized; });
        state->chromeViews().setFullscreenPlatform([this] { return std::make_unique<ChromeFakePlatform>(window); });
        state->start();
        state->update([withJo](CallPageRecord& r) {
            r.joined = true;
            if (withJo)
                r.remotes = {chromeRemote("user-jo", "Jo")};
        });
        return state;
    }
};

TEST(CallPageChrome, APullMinimisesFrom100PointsAndOnlyWhenStartedNearTheTop)
{
    struct Case
    {
        const char* name;
        double startY;
        QList<double> moves;
        bool minimizes;
    };
    const Case cases[] = {
        {"starts 121 points down", 121, {150}, false},
        {"99 points snaps back", 120, {60, 39}, false},
        {"100 points minimises", 0, {60, 40}, true},
        {"pulling back up does not reduce it", 10, {80, -50, 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChromeRig rig;
        auto state = rig.joined();
        CallPageChromeViews& chrome = state->chromeViews();
        chrome.pullStarted(c.startY);
        for (double move : c.moves)
            chrome.pullMoved(move);
        if (chrome.pulling())
            EXPECT_GE(chrome.contentOpacity(), 0.5);
        EXPECT_EQ(chrome.pullEnded(), c.minimizes);
        EXPECT_EQ(rig.minimized, c.minimizes ? 1 : 0);
        EXPECT_FALSE(chrome.pulling());
        EXPECT_EQ(chrome.pullOffset(), 0);
    }
}

TEST(CallPageChrome, ThePullIsInertWithAPanelInFullScreenWhileRingingOutOrBeforeJoining)
{
    struct Case
    {
        const char* name;
        std::function<void(ChromeRig&, CallPageState&)> set;
    };
    const Case cases[] = {
        {"people open", [](ChromeRig&, CallPageState& s) { s.toggleCallPeople(); }},
        {"chat open", [](ChromeRig&, CallPageState& s) { s.toggleCallChat(); }},
        {"ringing out", [](ChromeRig&, CallPageState& s) { s.update([](CallPageRecord& r) { r.outgoingRinging = true; }); }},
        {"not joined", [](ChromeRig&, CallPageState& s) { s.update([](CallPageRecord& r) { r.joined = false; }); }},
        {"full screen", [](ChromeRig&, CallPageState& s) { s.chromeViews().toggleFullscreen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChromeRig rig;
        auto state = rig.joined();
        c.set(rig, *state);
        CallPageChromeViews& chrome = state->chromeViews();
        EXPECT_FALSE(chrome.pullAllowed());
        chrome.pullStarted(0);
        chrome.pullMoved(200);
        EXPECT_FALSE(chrome.pullEnded());
        EXPECT_EQ(rig.minimized, 0);
    }
}

TEST(CallPageChrome, BackClosesTheChatThenLeavesFullScreenThenMinimisesAndIsNotHandledOnceEnded)
{
    ChromeRig rig;
    auto state = rig.joined();
    CallPageChromeViews& chrome = state->chromeViews();
    state->callViews().pinParticipant(QStringLiteral("user-jo"));
    chrome.toggleFullscreen();
    state->toggleCallChat();
    ASSERT_TRUE(chrome.fullscreenActive());

    EXPECT_EQ(chrome.backStep(), CallBackStep::chat);
    EXPECT_TRUE(chrome.handleBack());
    EXPECT_FALSE(state->record().chatOpen);
    EXPECT_TRUE(chrome.fullscreenActive());
    EXPECT_EQ(chrome.backStep(), CallBackStep::fullscreen);
    EXPECT_TRUE(chrome.handleBack());
    EXPECT_FALSE(chrome.fullscreenActive());
    EXPECT_EQ(rig.minimized, 0);
    EXPECT_TRUE(chrome.handleBack());
    EXPECT_EQ(rig.minimized, 1);

    state->update([](CallPageRecord& r) { r.ended = true; });
    EXPECT_EQ(chrome.backStep(), CallBackStep::none);
    EXPECT_FALSE(chrome.handleBack());
}

TEST(CallPageChrome, TheStatusSaysConnectingWhileTheCalleesTileDoesAndTheClockOnceTheyArrive)
{
    ChromeRig rig;
    auto state = rig.joined(false);
    // Jo is expected (a seed) but no media arrived yet.
    ConnectingSeed seed;
    seed.userId = QStringLiteral("user-jo");
    seed.identity = QStringLiteral("user-jo");
    seed.since = rig.clock.now();
    seed.name = QStringLiteral("Jo");
    state->update([seed](CallPageRecord& r) {
        r.seeds = {seed};
        r.callStatus = QStringLiteral("Connected");
    });
    CallPageShown shown = callPageShown(*state);
    ASSERT_EQ(shown.body, CallPageBody::inCall);
    ASSERT_EQ(shown.layout.tiles.size(), 2);
    EXPECT_EQ(callBadgeLabels(personBadges(shown.layout.tiles.at(1).card.person)), QStringList{"Connecting"});
    EXPECT_EQ(shown.statusLabel, QStringLiteral("Connecting..."));
    EXPECT_EQ(shown.kindLabel, QStringLiteral("Voice call"));

    state->beginCall();
    state->update([](CallPageRecord& r) {
        r.seeds.clear();
        r.remotes = {chromeRemote("user-jo", "Jo")};
    });
    rig.clock.advanceMs(3000);
    shown = callPageShown(*state);
    EXPECT_TRUE(callBadgeLabels(personBadges(shown.layout.tiles.at(1).card.person)).isEmpty());
    EXPECT_EQ(shown.statusLabel, QStringLiteral("00:03"));
    state->dispose();
}

TEST(CallPageChrome, AJoinedHostAloneReadsWaitingNotConnectingAndAPageStillJoiningReadsConnecting)
{
    ChromeRig rig;
    auto alone = rig.joined(false);
    alone->update([](CallPageRecord& r) {
        r.joinRequested = true;
        r.meetingTitle = QStringLiteral("Standup");
    });
    CallPageShown shown = callPageShown(*alone);
    EXPECT_EQ(shown.body, CallPageBody::waiting);
    EXPECT_EQ(shown.statusLabel, QStringLiteral("Waiting for others to join..."));
    EXPECT_EQ(shown.kindLabel, QStringLiteral("Meeting"));
    alone->dispose();

    auto joining = std::make_unique<CallPageState>(rig.args(), rig.deps());
    joining->start();
    joining->update([](CallPageRecord& r) { r.joinRequested = true; });
    EXPECT_EQ(callPageShown(*joining).statusLabel, QStringLiteral("Connecting..."));
    joining->dispose();
}

TEST(CallPageChrome, PinningThePinnedUnpinsAndPinningSomeoneAbsentDoesNothing)
{
    ChromeRig rig;
    auto state = rig.joined();
    CallPageCallViews& views = state->callViews();
    views.pinParticipant(QStringLiteral("user-ana"));
    EXPECT_FALSE(views.pinnedId());
    EXPECT_FALSE(views.stageShown());
    views.pinParticipant(QStringLiteral("user-jo"));
    ASSERT_TRUE(views.stageShown());
    const CallCardLayoutInputs layout = views.cardLayout();
    EXPECT_EQ(layout.stage->card.person.identity, QStringLiteral("user-jo"));
    EXPECT_EQ(layout.tiles.size(), 2);
    views.pinParticipant(QStringLiteral("user-jo"));
    EXPECT_FALSE(views.pinnedId());
    views.pinParticipant(QString::fromLatin1(kLocalIdentity));
    EXPECT_TRUE(views.stageShown());
}

TEST(CallFullscreenController, ToggleTwiceQuicklyExitsAndUndoesTheWindowsLateAnswer)
{
    ChromeFakeWindow window;
    CallFullscreenController controller(std::make_unique<ChromeFakePlatform>(window));
    int changes = 0;
    QObject::connect(&controller, &CallFullscreenController::changed, [&] { ++changes; });
    spawn(controller.toggle(), "test enter");
    EXPECT_TRUE(controller.active());
    spawn(controller.toggle(), "test exit");
    EXPECT_FALSE(controller.active());
    EXPECT_EQ(window.leaves, 0);
    ASSERT_EQ(window.enters.size(), 1);
    window.enters.first().complete(true);
    ASSERT_TRUE(test::pumpUntil([&] { return window.leaves == 1; }));
    EXPECT_FALSE(controller.active());
    EXPECT_FALSE(controller.systemFullScreen());
    EXPECT_EQ(changes, 2);
}

TEST(CallFullscreenController, FollowsTheWindowsOwnChangesOnlyForItsOwnFullScreen)
{
    ChromeFakeWindow window;
    CallFullscreenController controller(std::make_unique<ChromeFakePlatform>(window));
    // The window entering full screen on its own changes nothing here.
    window.systemChanged(true);
    EXPECT_FALSE(controller.active());
    EXPECT_FALSE(controller.systemFullScreen());

    spawn(controller.enter(), "test enter");
    window.enters.last().complete(true);
    ASSERT_TRUE(test::pumpUntil([&] { return controller.systemFullScreen(); }));
    // Left by the window's own control: the normal layout comes back.
    window.systemChanged(false);
    EXPECT_FALSE(controller.active());
    EXPECT_FALSE(controller.systemFullScreen());

    // A refused window leaves the stage full screen and leaving asks the window nothing.
    spawn(controller.enter(), "test enter refused");
    window.enters.last().complete(false);
    ASSERT_TRUE(test::pumpUntil([&] { return window.enters.last().isDone(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.active());
    EXPECT_FALSE(controller.systemFullScreen());
    window.systemChanged(false);
    EXPECT_TRUE(controller.active());
    spawn(controller.exit(), "test exit");
    EXPECT_FALSE(controller.active());
    EXPECT_EQ(window.leaves, 0);
}

TEST(CallFullscreenController, DisposingInTheWindowsFullScreenTakesTheWindowOut)
{
    ChromeFakeWindow window;
    auto controller = std::make_unique<CallFullscreenController>(std::make_unique<ChromeFakePlatform>(window));
    spawn(controller->enter(), "test enter");
    window.enters.last().complete(true);
    ASSERT_TRUE(test::pumpUntil([&] { return controller->systemFullScreen(); }));
    controller.reset();
    EXPECT_EQ(window.leaves, 1);
}

// The real window seam over an off-screen top-level window.
TEST(WindowCallFullscreen, EntersAndLeavesTheWindowsFullScreenAndTellsItsOwnChanges)
{
    QWidget top;
    top.resize(800, 600);
    auto* inner = new QWidget(&top);
    WindowCallFullscreen unshown(inner);
    bool answered = true;
    spawn([](WindowCallFullscreen& seam, bool& out) -> QCoro::Task<void> { out = co_await seam.enter(); }(unshown, answered),
          "test no window");
    EXPECT_FALSE(answered);

    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    WindowCallFullscreen seam(inner);
    QList<bool> told;
    seam.setSystemChanged([&](bool entered) { told.append(entered); });
    spawn([](WindowCallFullscreen& s, bool& out) -> QCoro::Task<void> { out = co_await s.enter(); }(seam, answered),
          "test enter");
    EXPECT_TRUE(answered);
    EXPECT_TRUE(seam.listening());
    ASSERT_TRUE(test::pumpUntil([&] { return top.isFullScreen(); }));
    spawn(seam.leave(), "test leave");
    ASSERT_TRUE(test::pumpUntil([&] { return !top.isFullScreen(); }));
    // The window leaving or entering on its own is told too.
    top.showFullScreen();
    ASSERT_TRUE(test::pumpUntil([&] { return told.size() >= 3; }));
    EXPECT_EQ(told, (QList<bool>{true, false, true}));
    seam.dispose();
    EXPECT_FALSE(seam.listening());
    top.showNormal();
}

struct ChromePageRig
{
    ChromeRig rig;
    QWidget window;
    CallPage* page;

    explicit ChromePageRig(int width = 1000)
    {
        page = new CallPage(rig.joined(), rig.clock, &window);
        page->state().chromeViews().setMinimizeAction([this] { ++rig.minimized; });
        page->state().chromeViews().setFullscreenPlatform(
            [this] { return std::make_unique<ChromeFakePlatform>(rig.window); });
        window.resize(width, 700);
        page->resize(width, 700);
        window.show();
        rig.clock.advanceMs(0);
    }
};

TEST(CallPage, AnOpenSidePanelCoversTheCallBelow768PointsAndSitsBesideItFrom768)
{
    for (int width : {767, 768}) {
        SCOPED_TRACE(width);
        ChromePageRig r(width);
        r.page->state().toggleCallPeople();
        r.rig.clock.advanceMs(0);
        ASSERT_NE(r.page->sidePanel(), nullptr);
        ASSERT_NE(r.page->sidePane(), nullptr);
        const bool covers = width < 768;
        EXPECT_EQ(r.page->sidePanel()->covering(), covers);
        if (covers) {
            EXPECT_EQ(r.page->sidePane()->width(), width);
            EXPECT_EQ(r.page->view()->width(), width);
        } else {
            EXPECT_EQ(r.page->sidePane()->width(), 384); // at most half the window
            EXPECT_EQ(r.page->view()->width(), width - 384);
        }
        auto* people = qobject_cast<CallPeoplePanel*>(r.page->sidePanel()->content());
        ASSERT_NE(people, nullptr);
        EXPECT_EQ(people->callRows().size(), 2);
        // Its close button closes it.
        EXPECT_EQ(r.page->sidePanel()->closeButton()->label(), QStringLiteral("Close people"));
        Q_EMIT r.page->sidePanel()->closeButton()->tapped();
        r.rig.clock.advanceMs(0);
        EXPECT_EQ(r.page->sidePanel(), nullptr);
    }
}

TEST(CallPage, EscapeClosesAMenuThenThePanelThenFullScreenThenMinimises)
{
    ChromePageRig r;
    CallPageState& state = r.page->state();
    state.callViews().pinParticipant(QStringLiteral("user-jo"));
    r.rig.clock.advanceMs(0);
    Q_EMIT r.page->view()->cards()->fullscreenButton()->tapped();
    r.rig.clock.advanceMs(0);
    ASSERT_TRUE(state.chromeViews().fullscreenActive());
    state.toggleCallPeople();
    r.rig.clock.advanceMs(0);
    QObject menu;
    int menuClosed = 0;
    r.page->layers().registerLayer(&menu, [&] { ++menuClosed; });

    const auto escape = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(r.page, &press);
        r.rig.clock.advanceMs(0);
    };
    escape();
    EXPECT_EQ(menuClosed, 1);
    EXPECT_TRUE(state.record().peopleOpen);
    escape();
    EXPECT_FALSE(state.record().peopleOpen);
    EXPECT_TRUE(state.chromeViews().fullscreenActive());
    escape();
    EXPECT_FALSE(state.chromeViews().fullscreenActive());
    EXPECT_EQ(r.rig.minimized, 0);
    escape();
    EXPECT_EQ(r.rig.minimized, 1);
}

TEST(CallPage, FullScreenFloatsTheDockInTheStageAndEndsAFrameAfterThePinnedPersonLeft)
{
    ChromePageRig r;
    CallPageState& state = r.page->state();
    CallPageView* view = r.page->view();
    // No stage, no full-screen button.
    EXPECT_FALSE(view->cards()->fullscreenButton()->isVisibleTo(view));
    state.callViews().pinParticipant(QStringLiteral("user-jo"));
    r.rig.clock.advanceMs(0);
    CallControlButton* button = view->cards()->fullscreenButton();
    ASSERT_TRUE(button->isVisibleTo(view));
    EXPECT_EQ(button->label(), QStringLiteral("Full screen"));
    Q_EMIT button->tapped();
    r.rig.clock.advanceMs(0);
    ASSERT_TRUE(view->shown().fullscreen);
    EXPECT_EQ(button->label(), QStringLiteral("Exit full screen"));
    EXPECT_TRUE(button->toggled());
    // The dock floats in the stage's strip, hidden until the mouse moves.
    EXPECT_TRUE(r.page->dockReveal().enabled());
    EXPECT_FALSE(r.page->dockReveal().shown());
    r.page->dockReveal().mouseMoved(CallDockReveal::Pointer::mouse);
    EXPECT_TRUE(r.page->dockReveal().shown());
    ASSERT_NE(view->fullscreenStage(), nullptr);
    EXPECT_TRUE(view->fullscreenStage()->isVisibleTo(view));
    EXPECT_EQ(view->dock()->parentWidget(), view->fullscreenStage()->strip());
    EXPECT_FALSE(view->minimizeButton()->isVisibleTo(view));
    // The window's answer comes in.
    ASSERT_EQ(r.rig.window.enters.size(), 1);
    r.rig.window.enters.first().complete(true);
    ASSERT_TRUE(test::pumpUntil([&] { return state.chromeViews().fullscreen().systemFullScreen(); }));

    // Jo leaves: the stage goes, and a frame later the full screen with it.
    state.update([](CallPageRecord& r) { r.remotes.clear(); });
    r.rig.clock.advanceMs(0); // the change is told
    r.rig.clock.advanceMs(0); // the frame after it
    ASSERT_TRUE(test::pumpUntil([&] { return !state.chromeViews().fullscreenActive(); }));
    EXPECT_EQ(r.rig.window.leaves, 1);
    r.rig.clock.advanceMs(0);
    EXPECT_FALSE(view->shown().fullscreen);
    EXPECT_FALSE(r.page->dockReveal().enabled());
    EXPECT_EQ(view->dock()->parentWidget(), view);
}

TEST(CallPage, ThePageEndingInFullScreenTakesTheWindowOutOfIt)
{
    ChromeRig rig;
    QWidget window;
    window.resize(1000, 700);
    auto* page = new CallPage(rig.joined(), rig.clock, &window);
    page->resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The page's own seam over the real window.
    QPointer<QWidget> anchor(page);
    page->state().chromeViews().setFullscreenPlatform(
        [anchor] { return std::make_unique<WindowCallFullscreen>(anchor.data()); });
    page->state().callViews().pinParticipant(QStringLiteral("user-jo"));
    rig.clock.advanceMs(0);
    Q_EMIT page->view()->cards()->fullscreenButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return window.isFullScreen(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return page->state().chromeViews().fullscreen().systemFullScreen(); }));
    delete page;
    ASSERT_TRUE(test::pumpUntil([&] { return !window.isFullScreen(); }));
}

TEST(CallPage, LeavingTheWindowsOwnFullScreenRestoresTheNormalLayout)
{
    ChromeRig rig;
    QWidget window;
    window.resize(1000, 700);
    auto* page = new CallPage(rig.joined(), rig.clock, &window);
    page->resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<QWidget> anchor(page);
    page->state().chromeViews().setFullscreenPlatform(
        [anchor] { return std::make_unique<WindowCallFullscreen>(anchor.data()); });
    page->state().callViews().pinParticipant(QStringLiteral("user-jo"));
    rig.clock.advanceMs(0);
    Q_EMIT page->view()->cards()->fullscreenButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return page->state().chromeViews().fullscreen().systemFullScreen(); }));
    rig.clock.advanceMs(0);
    ASSERT_TRUE(page->view()->shown().fullscreen);
    // The window manager's own key takes the window out.
    window.showNormal();
    ASSERT_TRUE(test::pumpUntil([&] { return !page->state().chromeViews().fullscreenActive(); }));
    rig.clock.advanceMs(0);
    EXPECT_FALSE(page->view()->shown().fullscreen);
    EXPECT_EQ(page->view()->dock()->parentWidget(), page->view());
    delete page;
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(CallPage, AFourSecondReconnectShowsNoBannerASixSecondOneShowsFromTheFifthAndDisconnectedShowsAtOnce)
{
    ChromePageRig r;
    const auto reconnecting = [&r](bool on) {
        r.page->state().update([on](CallPageRecord& record) {
            record.everConnected = true;
            record.reconnecting = on;
        });
        r.rig.clock.advanceMs(0);
    };
    reconnecting(true);
    r.rig.clock.advanceMs(4000);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::none);
    reconnecting(false);
    r.rig.clock.advanceMs(2000);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::none);

    // A new reconnect waits its own 5 s.
    reconnecting(true);
    r.rig.clock.advanceMs(4999);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::none);
    r.rig.clock.advanceMs(1);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::reconnecting);
    r.rig.clock.advanceMs(1000);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::reconnecting);
    reconnecting(false);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::none);

    r.page->state().update([](CallPageRecord& record) { record.mediaDisconnected = true; });
    r.rig.clock.advanceMs(0);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::disconnected);
    r.page->state().update([](CallPageRecord& record) { record.mediaDisconnected = false; });
    r.rig.clock.advanceMs(0);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::none);
}

TEST(CallPage, TheStatusLineTellsScreenSharing)
{
    ChromePageRig r;
    EXPECT_FALSE(r.page->view()->shown().sharing);
    r.page->state().update([](CallPageRecord& record) { record.screenSharing = true; });
    r.rig.clock.advanceMs(0);
    EXPECT_TRUE(r.page->view()->shown().sharing);
}

// The status line says it at once; the banner only once reconnecting lasted 5 s.
TEST(CallPage, TheReconnectingBannerShowsOnlyOnceReconnectingLasted5Seconds)
{
    ChromePageRig r;
    r.page->state().update([](CallPageRecord& record) { record.joined = true; });
    r.rig.clock.advanceMs(0);
    const QString before = r.page->view()->shown().statusLabel;
    ASSERT_NE(before, QStringLiteral("Reconnecting..."));
    r.page->state().update([](CallPageRecord& record) {
        record.everConnected = true;
        record.reconnecting = true;
    });
    r.rig.clock.advanceMs(0);
    EXPECT_EQ(r.page->view()->shown().statusLabel, QStringLiteral("Reconnecting..."));
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::none);
    r.rig.clock.advanceMs(CallReconnectingGate::kWaitMs - 1);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::none);
    r.rig.clock.advanceMs(1);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::reconnecting);
    r.page->state().update([](CallPageRecord& record) { record.reconnecting = false; });
    r.rig.clock.advanceMs(0);
    EXPECT_EQ(r.page->view()->shown().banner, CallBannerKind::none);
    EXPECT_EQ(r.page->view()->shown().statusLabel, before);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

void chromeMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

TEST(CallPage, APointerPullFromTheTopOfTheCallMinimisesIt)
{
    ChromePageRig r;
    int asked = 0;
    QObject::connect(r.page, &CallPage::minimizeRequested, [&] { ++asked; });
    // Outside the page binding's own minimise: the surface's.
    r.page->state().chromeViews().setMinimizeAction([&] { Q_EMIT r.page->minimizeRequested(); });
    // A press on the call column's background reaches the page's pull.
    chromeMouse(r.page->view(), QEvent::MouseButtonPress, QPointF(300, 60), Qt::LeftButton);
    ASSERT_TRUE(r.page->state().chromeViews().pulling());
    chromeMouse(r.page, QEvent::MouseMove, QPointF(300, 120), Qt::LeftButton);
    EXPECT_EQ(r.page->view()->y(), 60);
    chromeMouse(r.page, QEvent::MouseMove, QPointF(300, 170), Qt::LeftButton);
    chromeMouse(r.page, QEvent::MouseButtonRelease, QPointF(300, 170), Qt::NoButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.page->view()->y(), 0);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(CallPage, MinimisingClosesTheLayersAndTheFullScreen)
{
    ChromePageRig r;
    int asked = 0;
    QObject::connect(r.page, &CallPage::minimizeRequested, [&] { ++asked; });
    r.page->state().chromeViews().setMinimizeAction([&] { r.page->minimize(); });
    r.page->state().callViews().pinParticipant(QStringLiteral("user-jo"));
    r.rig.clock.advanceMs(0);
    Q_EMIT r.page->view()->cards()->fullscreenButton()->tapped();
    ASSERT_TRUE(r.page->state().chromeViews().fullscreenActive());
    QObject menu;
    int closed = 0;
    r.page->layers().registerLayer(&menu, [&] { ++closed; });
    Q_EMIT r.page->view()->minimizeButton()->tapped();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(r.page->layers().hasLayers());
    EXPECT_FALSE(r.page->state().chromeViews().fullscreenActive());
    EXPECT_EQ(asked, 1);
}

TEST(CallPageChrome, TheAppGoingAwayEndsFullScreenButLosingFocusDoesNot)
{
    struct Case
    {
        AppLifecycle state;
        bool stays;
    };
    for (const Case c : {Case{AppLifecycle::inactive, true}, Case{AppLifecycle::resumed, true},
                         Case{AppLifecycle::hidden, false}, Case{AppLifecycle::paused, false},
                         Case{AppLifecycle::detached, false}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        ChromeRig rig;
        auto state = rig.joined();
        state->callViews().pinParticipant(QStringLiteral("user-jo"));
        state->chromeViews().toggleFullscreen();
        state->chromeViews().appLifecycleChanged(c.state);
        EXPECT_EQ(state->chromeViews().fullscreenActive(), c.stays);
    }
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(CallFullscreenStage, PointerOnTheStageAndHoverOnTheStripReachTheDockReveal)
{
    ChromePageRig r;
    r.page->state().callViews().pinParticipant(QStringLiteral("user-jo"));
    r.rig.clock.advanceMs(0);
    Q_EMIT r.page->view()->cards()->fullscreenButton()->tapped();
    r.rig.clock.advanceMs(0);
    CallFullscreenStage* stage = r.page->view()->fullscreenStage();
    ASSERT_TRUE(stage && stage->isVisible());
    CallDockReveal& reveal = r.page->dockReveal();
    ASSERT_FALSE(reveal.shown());

    // A mouse move over the cards shows the dock.
    QWidget* cards = stage->content();
    ASSERT_NE(cards, nullptr);
    chromeMouse(cards, QEvent::MouseMove, QPointF(200, 200), Qt::NoButton);
    EXPECT_TRUE(reveal.shown());

    // The pointer resting on the strip holds it past the hide time.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(stage->strip(), &enter);
    EXPECT_TRUE(reveal.hovered());
    r.rig.clock.advanceMs(3 * CallDockReveal::kHideMs);
    EXPECT_TRUE(reveal.shown());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(stage->strip(), &leave);
    r.rig.clock.advanceMs(CallDockReveal::kHideMs);
    EXPECT_FALSE(reveal.shown());

    // A tap on the stage shows it again after 300 ms.
    chromeMouse(cards, QEvent::MouseButtonPress, QPointF(200, 200), Qt::LeftButton);
    chromeMouse(cards, QEvent::MouseButtonRelease, QPointF(204, 202), Qt::NoButton);
    r.rig.clock.advanceMs(CallDockReveal::kTapMs);
    EXPECT_TRUE(reveal.shown());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(CallPage, TheDocksMicrophoneAndSpeakerHaveMenusAndTheCameraOneOnlyWithAChoice)
{
    ChromePageRig r;
    CallDock* dock = r.page->view()->dock();
    DevicePicker* microphone = dock->picker(DockControlId::mic);
    ASSERT_NE(microphone, nullptr);
    EXPECT_EQ(microphone->model().title, QStringLiteral("Microphone"));
    EXPECT_TRUE(microphone->isVisibleTo(dock));
    ASSERT_NE(dock->picker(DockControlId::speaker), nullptr);
    EXPECT_EQ(dock->picker(DockControlId::speaker)->model().title, QStringLiteral("Speaker"));
    // One camera or none, and no blur switch: nothing to choose.
    EXPECT_EQ(dock->picker(DockControlId::camera), nullptr);
    ASSERT_NE(dock->control(DockControlId::camera), nullptr);
    // Pinning goes through the media controls' pin.
    r.page->state().callViews().pinParticipant(QStringLiteral("user-jo"));
    EXPECT_EQ(r.page->state().mediaControls().record().pinnedId, QStringLiteral("user-jo"));
}

TEST(CallPage, TheDocksControlsActOnTheCallAndAClockTickKeepsItsPickers)
{
    ChromePageRig r;
    CallPageState& state = r.page->state();
    CallDock* dock = r.page->view()->dock();
    QPointer<DevicePicker> microphone = dock->picker(DockControlId::mic);
    ASSERT_FALSE(microphone.isNull());
    r.rig.clock.advanceMs(1000);
    EXPECT_EQ(dock->picker(DockControlId::mic), microphone.data()) << "a tick rebuilt the dock";

    ASSERT_NE(dock->control(DockControlId::people), nullptr);
    EXPECT_FALSE(state.record().peopleOpen);
    Q_EMIT dock->control(DockControlId::people)->tapped();
    r.rig.clock.advanceMs(0);
    EXPECT_TRUE(state.record().peopleOpen);
    ASSERT_NE(r.page->sidePanel(), nullptr);
    EXPECT_TRUE(dock->control(DockControlId::people)->toggled());
    // No chat given: no chat control.
    EXPECT_EQ(dock->control(DockControlId::chat), nullptr);
}

} // namespace
} // namespace tolvik
