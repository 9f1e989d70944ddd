#include "app_bootstrap/app_shell_frame.h"

#include "providers/routing/location_history.h"
#include "providers/state/state_container.h"
#include "support/fake_clock.h"
#include "widgets/shell/four_panel_layout.h"
#include "widgets/layout/window_column.h"
#include "widgets/phone/glass_bottom_bar.h"
#include "widgets/phone/phone_layout.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QUrl>

namespace tolvik {
namespace {

TEST(AppShellFrame, SignInAndOpenRoutesStandAloneFeaturesGetTheMainWindowLayout)
{
    struct Case
    {
        const char* location;
        bool bare;
    };
    const Case cases[] = {
        {"/auth", true},          {"/post-login-sync", true}, {"/meet/abc", true}, {"/invite/x?y=1", true},
        {"/share/k1", true},      {"/call/c", true},          {"/tasks", false},   {"/chats/r1?msg=m", false},
        {"/settings", false},     {"/authx", false},          {"/meeting", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppShellFrame::isBarePath(QString::fromLatin1(c.location)), c.bare) << c.location;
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
    auto* router = new RouterView(std::move(sources), &state);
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
    window.resize(720, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
    sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
    auto* router = new RouterView(std::move(sources), &state);
    auto* frame = new AppShellFrame(router, state, &window);
    frame->resize(window.size());
    window.show();
    router->go(QStringLiteral("/tasks"));
    QApplication::processEvents();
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

} // namespace
} // namespace tolvik
