#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"

#include "core/routing/location_history.h"
#include "providers/routing/nested_popup_open_notifier.h"
#include "providers/routing/router_state.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/navigation_observers.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/route_placeholder_page.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

class RouterViewTestGates final : public RouteGatePolicy
{
public:
    bool isGatedRoute(const QString& path) const override { return isBlocked(path); }
    bool gatesSettled() const override { return true; }
    bool isBlocked(const QString& path) const override
    {
        for (const QString& closed : blocked)
            if (path.startsWith(closed))
                return true;
        return false;
    }
    std::optional<QString> blockedNotice(const QString&) const override
    {
        return QStringLiteral("Wallet is switched off for this workspace.");
    }

    QStringList blocked{QStringLiteral("/wallet")};
};

class RouterViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocationHistory::resetForTesting();
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        RouterSources sources;
        sources.auth = [this] { return auth; };
        sources.gates = [this]() -> const RouteGatePolicy* { return &gates; };
        sources.lastActiveFeature = [this] { return feature; };
        router = makeWindowRouter(std::move(sources), &state, window.get());
        router->setGeometry(window->rect());
        overlays = new OverlayHost(window.get());
        snacks = std::make_unique<SnackBarHost>(overlays);
        router->setSnackBarHost(snacks.get());
        window->show();
    }

    void TearDown() override
    {
        snacks.reset();
        window.reset();
        LocationHistory::resetForTesting();
    }

    // The title of the page the router shows, wherever it sits.
    QString shownTitle() const
    {
        Navigator* navigator = router->taskShellNavigator() ? router->taskShellNavigator() : router->rootNavigator();
        QWidget* top = navigator->topWidget();
        if (auto* placeholder = qobject_cast<RoutePlaceholderPage*>(top))
            return placeholder->screenName();
        return top ? top->objectName() : QString();
    }

    test::FakeClock clock;
    StateContainer state;
    RedirectAuthSnapshot auth;
    RouterViewTestGates gates;
    std::optional<QString> feature;
    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    OverlayHost* overlays = nullptr;
    std::unique_ptr<SnackBarHost> snacks;
};


TEST_F(RouterViewTest, RedirectsDecideTheFirstScreenAndTheHistoryRecordsIt)
{
    router->go(QStringLiteral("/"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/auth"));
    EXPECT_EQ(shownTitle(), QStringLiteral("AuthScreen"));
    EXPECT_EQ(state.read(routerStateProvider).state().screen, QStringLiteral("AuthScreen"));

    router->go(QStringLiteral("/meet/abc"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/meet/abc"));
    EXPECT_EQ(shownTitle(), QStringLiteral("MeetingJoinScreen"));

    auth.signedIn = true;
    router->go(QStringLiteral("/app/chat/r1?msg=m%201"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats/r1?msg=m+1"));
    EXPECT_EQ(shownTitle(), QStringLiteral("ChatLinkScreen"));
    EXPECT_EQ(LocationHistory::instance().entries(),
              (QStringList{QStringLiteral("/auth"), QStringLiteral("/meet/abc"), QStringLiteral("/chats/r1?msg=m+1")}));
}

TEST_F(RouterViewTest, PlaceholderShowsTheRouteNameAndBuildersReplaceIt)
{
    auth.signedIn = true;
    router->go(QStringLiteral("/settings/workspace/danger"));
    EXPECT_EQ(shownTitle(), QStringLiteral("SettingsScreen · workspaceDanger"));
    auto* title = router->findChild<QLabel*>(QStringLiteral("routePlaceholderTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("Settings"));

    // The page names the section, never the screen's class.
    const std::pair<const char*, const char*> sections[] = {
        {"/tasks/t1?tab=x", "Tasks"},     {"/home", "Home"},        {"/calendar", "Calendar"},
        {"/more-apps/gmail", "More apps"}, {"/team/people", "Team"}, {"", ""},
    };
    for (const auto& [location, name] : sections)
        EXPECT_EQ(placeholderSectionName(QString::fromLatin1(location)), QString::fromLatin1(name)) << location;
    router->go(QStringLiteral("/documents"));
    auto* shown = qobject_cast<RoutePlaceholderPage*>(router->rootNavigator()->topWidget());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), QStringLiteral("Documents"));

    QString seenRoom;
    router->setPageBuilder(QStringLiteral("ChatLinkScreen"), [&seenRoom](const RouteMatch& match) {
        seenRoom = match.param(QStringLiteral("roomId"));
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("chatPage"));
        return page;
    });
    router->go(QStringLiteral("/chats/r%201"));
    EXPECT_EQ(seenRoom, QStringLiteral("r 1"));
    EXPECT_EQ(shownTitle(), QStringLiteral("chatPage"));

    router->go(QStringLiteral("/no/such/place"));
    EXPECT_EQ(router->rootNavigator()->topWidget()->objectName(), QStringLiteral("routerErrorPage"));
    EXPECT_FALSE(state.read(routerStateProvider).state().error.isEmpty());
}

TEST_F(RouterViewTest, TaskShellKeepsItsNavigatorAcrossChildren)
{
    auth.signedIn = true;
    router->go(QStringLiteral("/tasks/t1"));
    QPointer<Navigator> nested = router->taskShellNavigator();
    ASSERT_TRUE(nested);
    EXPECT_EQ(shownTitle(), QStringLiteral("LinearTaskDetailWrapper"));
    router->go(QStringLiteral("/tasks/trash"));
    EXPECT_EQ(router->taskShellNavigator(), nested.data());
    EXPECT_EQ(shownTitle(), QStringLiteral("TasksTrashView"));
    router->go(QStringLiteral("/tasks/templates"));
    EXPECT_EQ(router->taskShellNavigator(), nested.data());
    EXPECT_EQ(nested->depth(), 1);
    router->go(QStringLiteral("/chats"));
    EXPECT_EQ(router->taskShellNavigator(), nullptr);
}

TEST_F(RouterViewTest, TheTaskShellShowsOnePlaceholderForItsLocation)
{
    auth.signedIn = true;
    const auto shownPlaceholders = [this] {
        QStringList locations;
        for (auto* page : router->findChildren<RoutePlaceholderPage*>()) {
            if (!page->isVisible())
                continue;
            auto* location = page->findChild<QLabel*>(QStringLiteral("routePlaceholderLocation"));
            locations << (location ? location->text() : QString());
        }
        return locations;
    };
    // No shell screen: each location shows one placeholder naming it, also after moving inside the shell.
    for (const char* location : {"/tasks", "/tasks/trash", "/tasks/t1", "/tasks/templates", "/tasks"}) {
        router->go(QString::fromLatin1(location));
        test::drainEvents();
        EXPECT_EQ(shownPlaceholders(), QStringList{QString::fromLatin1(location)}) << location;
    }

    // A shell screen of its own: "/tasks" shows only the shell, a child without a screen its one placeholder.
    router->setPageBuilder(QStringLiteral("TasksShell"), [](const RouteMatch&) {
        auto* shell = new QWidget();
        shell->setObjectName(QStringLiteral("tasksShellPage"));
        return shell;
    });
    router->go(QStringLiteral("/chats"));
    router->go(QStringLiteral("/tasks"));
    test::drainEvents();
    auto* shell = router->findChild<QWidget*>(QStringLiteral("tasksShellPage"));
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->isVisible());
    EXPECT_TRUE(shownPlaceholders().isEmpty());
    router->go(QStringLiteral("/tasks/trash"));
    test::drainEvents();
    EXPECT_EQ(router->findChild<QWidget*>(QStringLiteral("tasksShellPage")), shell);
    EXPECT_EQ(shownPlaceholders(), QStringList{QStringLiteral("/tasks/trash")});
}

TEST_F(RouterViewTest, PopupsInsideTheTaskShellSetTheFlag)
{
    auth.signedIn = true;
    router->go(QStringLiteral("/tasks"));
    Navigator* nested = router->taskShellNavigator();
    ASSERT_TRUE(nested);
    auto& flag = state.read(nestedPopupOpenProvider);

    nested->push(new QWidget());
    EXPECT_FALSE(flag.state());
    const quint64 menu = nested->pushPopup(new QWidget());
    EXPECT_TRUE(flag.state());
    auto* dialog = new QWidget();
    nested->pushPopup(dialog);
    nested->remove(menu);
    EXPECT_TRUE(flag.state());
    // A pop-up that closes itself leaves the stack and the count.
    delete dialog;
    EXPECT_FALSE(flag.state());

    // Leaving the task shell with a pop-up open clears the flag.
    nested->pushPopup(new QWidget());
    EXPECT_TRUE(flag.state());
    router->go(QStringLiteral("/chats"));
    EXPECT_FALSE(flag.state());
}

TEST_F(RouterViewTest, SystemBackPopsFirstThenMovesToTheParent)
{
    auth.signedIn = true;
    router->go(QStringLiteral("/chats/r1"));
    QWidget* chatPage = router->rootNavigator()->topWidget();
    router->push(QStringLiteral("/player/u1"), QStringLiteral("player"));
    // Each page knows its own location, also under a page pushed over it.
    auto* inner = new QWidget(router->rootNavigator()->topWidget());
    EXPECT_EQ(RouterView::currentRouteUri(inner), QStringLiteral("/player/u1"));
    EXPECT_EQ(RouterView::currentRouteUri(chatPage), QStringLiteral("/chats/r1"));
    EXPECT_EQ(RouterView::currentRouteUri(router), QStringLiteral("/chats/r1"));
    EXPECT_TRUE(router->handleBack());
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats/r1"));
    EXPECT_EQ(router->rootNavigator()->depth(), 1);

    EXPECT_TRUE(router->handleBack());
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats"));

    router->go(QStringLiteral("/home"));
    EXPECT_FALSE(router->handleBack());
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/home"));

    // The keyboard's back chord reaches the same handling.
    router->go(QStringLiteral("/settings/workspace/server"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    router->setFocus();
    QTest::keyClick(router, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/settings/workspace"));
}

TEST_F(RouterViewTest, GoBackReturnsThroughTheHistoryOrTheFallback)
{
    auth.signedIn = true;
    router->goBack(QStringLiteral("/tasks"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks"));
    router->go(QStringLiteral("/goals"));
    router->go(QStringLiteral("/goals/g1"));
    router->goBack(QStringLiteral("/tasks"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/goals"));
}

TEST_F(RouterViewTest, BlockedRouteGoesToTasksAndReplacesTheSnackBar)
{
    auth.signedIn = true;
    snacks->show({QStringLiteral("Saved"), QString(), nullptr, 0});
    router->go(QStringLiteral("/wallet"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks"));
    QCoreApplication::processEvents();
    clock.advanceMs(snacks->exitGapMs() + 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Wallet is switched off for this workspace."));
    EXPECT_EQ(snacks->queuedCount(), 0);
}

TEST_F(RouterViewTest, RefreshKeepsTheShownPagesUnlessTheRedirectMovesAway)
{
    auth.signedIn = true;
    router->go(QStringLiteral("/goals"));
    router->push(QStringLiteral("/goals/g1"));
    QPointer<QWidget> pushed = router->rootNavigator()->topWidget();
    ASSERT_TRUE(pushed);
    const QStringList history = LocationHistory::instance().entries();

    // A gate changed, and the location stays open: nothing is built again.
    router->refresh();
    EXPECT_EQ(router->rootNavigator()->topWidget(), pushed.data());
    EXPECT_TRUE(router->canPop());
    EXPECT_EQ(LocationHistory::instance().entries(), history);

    // Now it is closed: the redirect moves away.
    gates.blocked << QStringLiteral("/goals");
    router->refresh();
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks"));
    EXPECT_FALSE(router->canPop());
}

TEST_F(RouterViewTest, ARouteThatTakesNewParamsKeepsItsPage)
{
    auth.signedIn = true;
    int built = 0;
    QStringList handed;
    bool follows = true;
    router->setPageBuilder(
        QStringLiteral("ChatLinkScreen"),
        [&built](const RouteMatch&) {
            ++built;
            auto* page = new QWidget();
            page->setObjectName(QStringLiteral("roomPage"));
            return page;
        },
        [&handed, &follows](QWidget*, const RouteMatch& match) {
            handed.append(match.param(QStringLiteral("roomId")));
            return follows;
        });
    router->go(QStringLiteral("/chats/r1"));
    QPointer<QWidget> page = router->rootNavigator()->rootPage();
    ASSERT_TRUE(page);
    // What lay over the page goes, as with a new page, and its observers hear of it.
    int popupsOpen = 0;
    NestedPopupObserver popups([&popupsOpen](bool open) { popupsOpen = open ? 1 : 0; });
    router->rootNavigator()->addObserver(&popups);
    router->rootNavigator()->pushPopup(new QWidget());
    ASSERT_EQ(popupsOpen, 1);

    router->go(QStringLiteral("/chats/r2"));
    EXPECT_EQ(router->rootNavigator()->rootPage(), page.data());
    EXPECT_EQ(router->rootNavigator()->depth(), 1);
    EXPECT_EQ(popupsOpen, 0);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(handed, QStringList{"r2"});
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats/r2"));
    EXPECT_EQ(RouterView::currentRouteUri(page), QStringLiteral("/chats/r2"));
    EXPECT_EQ(LocationHistory::instance().entries(), (QStringList{"/chats/r1", "/chats/r2"}));
    router->rootNavigator()->removeObserver(&popups);

    // A page that cannot follow, and another route, are built anew.
    follows = false;
    router->go(QStringLiteral("/chats/r3"));
    EXPECT_EQ(built, 2);
    EXPECT_NE(router->rootNavigator()->rootPage(), page.data());
    router->go(QStringLiteral("/documents"));
    follows = true;
    router->go(QStringLiteral("/chats/r4"));
    EXPECT_EQ(built, 3);
    EXPECT_EQ(handed, (QStringList{"r2", "r3"}));
}

TEST_F(RouterViewTest, BlockedNoticeWithoutMessageAreaStillRedirects)
{
    auth.signedIn = true;
    router->setSnackBarHost(nullptr);
    router->go(QStringLiteral("/wallet/earn"));
    QCoreApplication::processEvents();
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks"));
}

TEST(NavigationObservers, ScreenViewsOfNamedRoutesOnly)
{
    QStringList tracked;
    AppNavigationObserver observer([&tracked](const QString& name) { tracked.append(name); });
    Navigator navigator;
    navigator.addObserver(&observer);
    navigator.setRoot(new QWidget());
    navigator.push(new QWidget(), QStringLiteral("profile"));
    navigator.push(new QWidget(), QStringLiteral("settings"));
    navigator.pop();
    navigator.pop();
    EXPECT_EQ(tracked, (QStringList{QStringLiteral("profile"), QStringLiteral("settings"), QStringLiteral("profile")}));
    navigator.removeObserver(&observer);
}

TEST(NavigationObservers, ReplacedPopupReportsRemovalThenAddition)
{
    QList<bool> reports;
    NestedPopupObserver observer([&reports](bool open) { reports.append(open); });
    Navigator navigator;
    navigator.addObserver(&observer);
    navigator.setRoot(new QWidget());
    const quint64 menu = navigator.pushPopup(new QWidget());
    navigator.replace(menu, new QWidget(), true);
    EXPECT_EQ(reports, (QList<bool>{true, false, true}));
    navigator.pop();
    EXPECT_EQ(reports.last(), false);
    EXPECT_EQ(observer.openCount(), 0);
    navigator.removeObserver(&observer);
}

} // namespace
} // namespace tolvik
