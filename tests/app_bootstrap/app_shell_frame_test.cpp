#include "app_bootstrap/window/app_shell_frame.h"
#include "app_bootstrap/window/main_window.h"

#include "core/routing/location_history.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "screens/meetings/meeting_join_screen.h"
#include "widgets/shell/four_panel_layout.h"
#include "widgets/layout/window_column.h"
#include "widgets/phone/glass_bottom_bar.h"
#include "widgets/phone/phone_layout.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"
#include "providers/sync/connection_notice.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "support/fakes/fake_connectivity_source.h"
#include "screens/shell/sync_status_banner.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// A signed-in frame of the given size in `window`, at "/tasks".
std::pair<RouterView*, AppShellFrame*> appShellFrameSignedInAtTasks(QWidget& window, StateContainer& state, QSize size)
{
    window.resize(size);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
    sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
    auto* router = makeWindowRouter(std::move(sources), &state);
    auto* frame = new AppShellFrame(router, state, &window);
    frame->resize(window.size());
    window.show();
    router->go(QStringLiteral("/tasks"));
    QApplication::processEvents();
    return {router, frame};
}

TEST(AppShellFrame, SignInAndOpenRoutesStandAloneFeaturesGetTheMainWindowLayout)
{
    struct Case
    {
        const char* location;
        bool bareSignedOut;
        bool bareSignedIn;
    };
    // Signed in, the open routes keep the rail as every other page does.
    const Case cases[] = {
        {"/auth", true, true},           {"/post-login-sync", true, true}, {"/meet/abc", true, false},
        {"/invite/x?y=1", true, false},  {"/share/k1", true, false},       {"/call/c", true, false},
        {"/tasks", false, false},        {"/chats/r1?msg=m", false, false}, {"/settings", false, false},
        {"/authx", false, false},        {"/meeting", false, false},        {"", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppShellFrame::isBarePath(QString::fromLatin1(c.location), false), c.bareSignedOut) << c.location;
        EXPECT_EQ(AppShellFrame::isBarePath(QString::fromLatin1(c.location), true), c.bareSignedIn) << c.location;
    }
}

// A meeting link that fails while signed in shows its error inside the layout, with the rail to
// go elsewhere; signed out the same page stands alone.
TEST(AppShellFrame, AFailedMeetingJoinKeepsTheRailWhenSignedIn)
{
    test::TestProcessContext process;
    LocationHistory::resetForTesting();
    test::TestWindow signedIn(process);
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    signedIn.signIn(ada);
    QWidget window;
    window.resize(1200, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
    sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
    auto* router = makeWindowRouter(std::move(sources), &signedIn.state());
    router->setPageBuilder(QStringLiteral("MeetingJoinScreen"), [](const RouteMatch& match) -> QWidget* {
        MeetingJoinPorts ports;
        ports.join = [](QString) -> QCoro::Task<Json> {
            throw std::runtime_error("refused");
            co_return Json();
        };
        return new MeetingJoinScreen(match.param(QStringLiteral("meetingCode")), std::move(ports));
    });
    auto* frame = new AppShellFrame(router, signedIn.state(), &window);
    frame->resize(window.size());
    window.show();
    router->go(QStringLiteral("/meet/abc"));
    QApplication::processEvents();
    MeetingJoinScreen* join = router->findChild<MeetingJoinScreen*>();
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(test::pumpUntil([join] { return join->error().has_value(); }));
    EXPECT_EQ(*join->error(), QStringLiteral("Failed to join meeting. Please try again."));
    EXPECT_TRUE(frame->showsLayout());
    EXPECT_TRUE(frame->layout4()->isAncestorOf(join));
    EXPECT_TRUE(frame->layout4()->rail()->isVisible());
    LocationHistory::resetForTesting();
}

TEST(AppShellFrame, TheRouterMovesBetweenTheBarePageAndTheLayout)
{
    test::FakeClock clock;
    LocationHistory::resetForTesting();
    StateContainer state;
    QWidget window;
    window.resize(1200, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    bool signedIn = false;
    RouterSources sources;
    sources.auth = [&] { return RedirectAuthSnapshot{false, signedIn}; };
    sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
    auto* router = makeWindowRouter(std::move(sources), &state);
    auto* frame = new AppShellFrame(router, state, &window);
    frame->resize(window.size());
    window.show();

    router->go(QStringLiteral("/auth"));
    QApplication::processEvents();
    EXPECT_FALSE(frame->showsLayout());
    EXPECT_TRUE(router->isVisible());

    signedIn = true;
    router->go(QStringLiteral("/tasks"));
    QApplication::processEvents();
    EXPECT_TRUE(frame->showsLayout());
    EXPECT_TRUE(router->isVisible());
    EXPECT_TRUE(frame->layout4()->isAncestorOf(router));
    LocationHistory::resetForTesting();
}

TEST(AppShellFrame, NarrowWindowsGetThePhoneLayoutAndKeepThePageAcrossTheBreakpoint)
{
    test::FakeClock clock;
    LocationHistory::resetForTesting();
    StateContainer state;
    QWidget window;
    auto [router, frame] = appShellFrameSignedInAtTasks(window, state, QSize(720, 800));
    ASSERT_TRUE(frame->showsLayout());
    const QList<QWidget*> pagesBefore = router->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);

    // Below 768 the page sits in the phone layout above the bottom bar.
    PhoneLayout* phone = frame->layout4()->phoneLayout();
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(phone->isVisible());
    EXPECT_TRUE(phone->isAncestorOf(router));
    EXPECT_TRUE(router->isVisible());
    EXPECT_TRUE(phone->bottomBar()->isVisible());
    EXPECT_FALSE(frame->layout4()->rail()->isVisible());

    // Across the breakpoint the router and its page move; nothing is rebuilt.
    frame->resize(1200, 800);
    QApplication::processEvents();
    EXPECT_FALSE(phone->isVisible());
    EXPECT_TRUE(frame->layout4()->contentColumn()->isAncestorOf(router));
    EXPECT_TRUE(router->isVisible());
    EXPECT_TRUE(frame->layout4()->rail()->isVisible());
    frame->resize(720, 800);
    QApplication::processEvents();
    EXPECT_TRUE(phone->isAncestorOf(router));
    EXPECT_TRUE(router->isVisible());
    EXPECT_EQ(router->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly), pagesBefore);

    // The bar navigates through the router.
    phone->bottomBar()->tabs()[1]->activate();
    QApplication::processEvents();
    EXPECT_EQ(QUrl(router->currentLocation()).path(), QStringLiteral("/chats"));
    LocationHistory::resetForTesting();
}

// On a phone the chats list is the page at "/chats"; a page pushed over it (a
// teammate's profile, a tool page) shows instead, a popup leaves the list.
TEST(AppShellFrame, APagePushedOverTheChatsListShowsOnAPhone)
{
    test::FakeClock clock;
    LocationHistory::resetForTesting();
    StateContainer state;
    QWidget window;
    auto [router, frame] = appShellFrameSignedInAtTasks(window, state, QSize(400, 800));
    PhoneLayout* phone = frame->layout4()->phoneLayout();
    ASSERT_NE(phone, nullptr);
    phone->bottomBar()->tabs()[1]->activate();
    QApplication::processEvents();
    ASSERT_EQ(QUrl(router->currentLocation()).path(), QStringLiteral("/chats"));
    QWidget* list = phone->body();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isAncestorOf(router)) << "the chats list is the page";

    auto* popup = new QWidget;
    router->rootNavigator()->pushPopup(popup, QStringLiteral("sheet"));
    QApplication::processEvents();
    EXPECT_EQ(phone->body(), list) << "a popup leaves the list under it";
    router->rootNavigator()->pop();
    QApplication::processEvents();

    auto* profile = new QWidget;
    router->rootNavigator()->push(profile, QStringLiteral("player"));
    QApplication::processEvents();
    EXPECT_NE(phone->body(), list);
    EXPECT_TRUE(phone->body()->isAncestorOf(router));
    EXPECT_TRUE(router->isVisible());
    EXPECT_EQ(QUrl(router->currentLocation()).path(), QStringLiteral("/chats"));

    router->rootNavigator()->pop();
    QApplication::processEvents();
    EXPECT_FALSE(phone->body()->isAncestorOf(router)) << "back on the list";

    // A thread or a new chat pushed as a page is a room's page: it has the window, the bar gives way.
    router->rootNavigator()->push(new QWidget, QString::fromLatin1(kChatNodeRouteName));
    QApplication::processEvents();
    EXPECT_TRUE(phone->body()->isAncestorOf(router));
    EXPECT_FALSE(phone->bottomBar()->isVisible());
    router->rootNavigator()->pop();
    QApplication::processEvents();
    EXPECT_TRUE(phone->bottomBar()->isVisible());
    LocationHistory::resetForTesting();
}

// The window itself, with the signed-in shell in it, goes as narrow as a phone:
// a minimum of the window or of a column would keep the phone layout out of reach.
TEST(AppShellFrame, TheMainWindowWithTheShellGoesDownToAPhoneWidth)
{
    test::FakeClock clock;
    LocationHistory::resetForTesting();
    StateContainer state;
    MainWindow window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
    sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("chats")); };
    auto* router = makeWindowRouter(std::move(sources), &state);
    auto* frame = new AppShellFrame(router, state);
    window.setContent(frame);
    window.show();
    router->go(QStringLiteral("/chats"));
    QApplication::processEvents();
    ASSERT_TRUE(frame->showsLayout());

    for (const int width : {420, 360}) {
        window.resize(width, 800);
        QApplication::processEvents();
        EXPECT_EQ(window.width(), width);
        EXPECT_EQ(frame->width(), width);
        PhoneLayout* phone = frame->layout4()->phoneLayout();
        ASSERT_NE(phone, nullptr) << width;
        EXPECT_TRUE(phone->isVisible()) << width;
        EXPECT_EQ(phone->width(), width);
    }
    LocationHistory::resetForTesting();
}

// The connection notice: nothing while connecting for the first time or
// connected; the backend out of reach once the gateway has to retry; offline
// whenever the computer has no network. The strip takes room above the
// content only while it shows.
TEST(AppShellFrame, TheConnectionStripShowsWhileTheBackendIsOutOfReachAndGivesItsRoomBack)
{
    test::FakeClock clock;
    LocationHistory::resetForTesting();
    StateContainer root;
    auto* connectivity = new test::FakeConnectivitySource();
    std::function<void(GatewayStatus)> gatewayStatus;
    StateContainer state(
        root, std::vector<ProviderOverride>{
                  connectivityProvider.overrideWith([connectivity](StateContainer&) {
                      return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
                  }),
                  connectionNoticeProvider.overrideWith([&gatewayStatus](StateContainer& scope) {
                      return std::make_unique<ConnectionNoticeNotifier>(
                          scope, [&gatewayStatus](std::function<void(GatewayStatus)> hook) -> std::function<void()> {
                              gatewayStatus = std::move(hook);
                              return [&gatewayStatus] { gatewayStatus = {}; };
                          });
                  }),
              });
    QWidget window;
    auto [router, frame] = appShellFrameSignedInAtTasks(window, state, QSize(1200, 800));
    ASSERT_TRUE(gatewayStatus);
    auto* banner = frame->findChild<SyncStatusBanner*>(QStringLiteral("syncStatusBanner"));
    ASSERT_NE(banner, nullptr);
    QWidget* routerWidget = router; // clang 14 cannot capture a structured binding
    auto contentTop = [routerWidget] {
        for (QWidget* w = routerWidget; w; w = w->parentWidget()) {
            if (auto* column = qobject_cast<WindowColumn*>(w))
                return column->geometry().top();
        }
        return -1;
    };

    // Nothing tried yet: no strip, and no room kept for one.
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(contentTop(), 0);

    struct Step
    {
        const char* what;
        std::optional<GatewayStatus> link;
        std::optional<bool> network;
        ConnectionNotice notice;
    };
    const Step steps[] = {
        {"first connection under way", GatewayStatus::connecting, std::nullopt, ConnectionNotice::none},
        {"it failed and retries", GatewayStatus::reconnecting, std::nullopt, ConnectionNotice::backendUnreachable},
        {"the backend is back", GatewayStatus::open, std::nullopt, ConnectionNotice::none},
        {"the network goes", std::nullopt, false, ConnectionNotice::offline},
        {"a drop while offline", GatewayStatus::reconnecting, std::nullopt, ConnectionNotice::offline},
        {"the network is back, still retrying", std::nullopt, true, ConnectionNotice::backendUnreachable},
        {"reconnected", GatewayStatus::open, std::nullopt, ConnectionNotice::none},
        {"signed out: the link is gone", GatewayStatus::closed, std::nullopt, ConnectionNotice::none},
    };
    for (const Step& step : steps) {
        if (step.link)
            gatewayStatus(*step.link);
        if (step.network)
            connectivity->change(*step.network ? QList<ConnectivityResult>{ConnectivityResult::wifi}
                                               : QList<ConnectivityResult>{ConnectivityResult::none});
        QApplication::processEvents();
        QApplication::processEvents();
        const ConnectionNotice notice = state.read(connectionNoticeProvider).state().notice();
        EXPECT_EQ(notice, step.notice) << step.what;
        EXPECT_EQ(banner->text(), connectionNoticeText(step.notice)) << step.what;
        const bool shown = step.notice != ConnectionNotice::none;
        EXPECT_EQ(banner->isVisible(), shown) << step.what;
        EXPECT_EQ(contentTop(), shown ? banner->height() : 0) << step.what;
        if (shown) {
            EXPECT_GT(banner->height(), 0) << step.what;
        }
    }
    LocationHistory::resetForTesting();
}

// An offline start builds the strip with its notice already up, before the frame
// places it: it must not come up as a window of its own meanwhile.
TEST(AppShellFrame, AStripBuiltWhileOfflineShowsOnlyOncePlaced)
{
    test::FakeClock clock;
    StateContainer root;
    auto* connectivity = new test::FakeConnectivitySource();
    StateContainer state(
        root, std::vector<ProviderOverride>{
                  connectivityProvider.overrideWith([connectivity](StateContainer&) {
                      return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
                  }),
                  connectionNoticeProvider.overrideWith([](StateContainer& scope) {
                      return std::make_unique<ConnectionNoticeNotifier>(
                          scope, [](std::function<void(GatewayStatus)>) -> std::function<void()> { return {}; });
                  }),
              });
    // Someone listens from the start, as the window does.
    QObject listener;
    listen(state.read(connectionNoticeProvider), &listener, [](const ConnectionNoticeState&) {});
    connectivity->change({ConnectivityResult::none});
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    ASSERT_EQ(state.read(connectionNoticeProvider).state().notice(), ConnectionNotice::offline);

    auto* banner = new SyncStatusBanner(state);
    EXPECT_FALSE(banner->isVisible());
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&host);
    column->addWidget(banner);
    host.show();
    QApplication::processEvents();
    EXPECT_FALSE(banner->isWindow());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), connectionNoticeText(ConnectionNotice::offline));

    // A narrow window: the sentence wraps inside it instead of running off both sides.
    host.resize(300, 800);
    QApplication::processEvents();
    EXPECT_LE(banner->minimumSizeHint().width(), 300);
    EXPECT_LE(banner->width(), 300);
    auto* label = banner->findChild<QLabel*>(QStringLiteral("syncStatusBannerText"));
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->geometry().left(), 0);
    EXPECT_LE(label->geometry().right(), banner->width());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// What a test says the time store could not keep.
const Provider<ValueNotifier<std::optional<QString>>> shellFrameTestUnkept{
    "shellFrameTestUnkept",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt); }};

} // namespace

// Timers this computer could not keep are told by the window, whichever page started or stopped
// them: once each time it begins, not again while it lasts.
TEST(AppShellFrame, TimersTheDiskCouldNotKeepAreToldOnceEachTimeItBegins)
{
    test::FakeClock clock;
    LocationHistory::resetForTesting();
    StateContainer root;
    StateContainer state(root, std::vector<ProviderOverride>{timeUnkeptProvider.overrideWith(
                                   [](Watch& w) { return w.watch(shellFrameTestUnkept); })});
    test::SnackWindow snacks(1200, 800);
    auto [router, frame] = appShellFrameSignedInAtTasks(snacks.window, state, QSize(1200, 800));
    (void)router;
    (void)frame;
    EXPECT_TRUE(snacks.snacks->currentText().isEmpty());

    const QString told = QStringLiteral("Not saved on this device: the disk is full. Your timers still reach the server; "
                                        "this computer may show them as they were until there is room.");
    auto& unkept = state.read(shellFrameTestUnkept);
    unkept.setState(told);
    QApplication::processEvents();
    EXPECT_EQ(snacks.snacks->currentText(), told);
    snacks.snacks->clear();
    unkept.setState(told);
    QApplication::processEvents();
    EXPECT_TRUE(snacks.snacks->currentText().isEmpty()) << "told again while it lasts";

    unkept.setState(std::nullopt);
    unkept.setState(told);
    QApplication::processEvents();
    EXPECT_EQ(snacks.snacks->currentText(), told) << "a new refusal is told again";
}

} // namespace tolvik
