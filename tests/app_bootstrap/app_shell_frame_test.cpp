#include "app_bootstrap/app_shell_frame.h"

#include "providers/routing/location_history.h"
#include "providers/state/state_container.h"
#include "support/fake_clock.h"
#include "widgets/layout/four_panel_layout.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QApplication>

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

} // namespace
} // namespace tolvik
