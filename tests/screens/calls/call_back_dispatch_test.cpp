#include "screens/calls/call_back_dispatch.h"

#include "core/routing/location_history.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tolvik {
namespace call_back_dispatch_test {

// A window with its router and a call page over it; the page unwinds its open steps in order
// and, with none left, leaves the back to the router.
struct BackRig
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    RouterView* router = nullptr;
    QWidget* page = nullptr;
    QLineEdit* field = nullptr;
    QStringList open{QStringLiteral("chat"), QStringLiteral("fullscreen")};
    QStringList closed;
    CallBackDispatch* dispatch = nullptr;

    explicit BackRig(bool withRouter = true)
    {
        window->resize(800, 600);
        if (withRouter) {
            LocationHistory::resetForTesting();
            RouterSources sources;
            sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
            router = new RouterView(std::move(sources), window.get());
            router->setGeometry(window->rect());
            router->go(QStringLiteral("/settings/workspace/server"));
        }
        page = new QWidget(window.get());
        page->setGeometry(window->rect());
        field = new QLineEdit(page);
        dispatch = new CallBackDispatch(
            page, [this] { return router; },
            [this] {
                if (open.isEmpty())
                    return false;
                closed << open.takeFirst();
                return true;
            });
        window->show();
        QTest::qWait(0);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
    }
    ~BackRig() { LocationHistory::resetForTesting(); }

    void mouseBack(QWidget* on)
    {
        QTest::mousePress(on, Qt::BackButton, {}, on->rect().center());
        QTest::mouseRelease(on, Qt::BackButton, {}, on->rect().center());
    }
};

TEST(CallBackDispatch, BackUnwindsTheCallPageFirstThenTheRouterGoesBack)
{
    BackRig rig;
    ASSERT_TRUE(rig.dispatch->attached());
    // Alt+Left in the page closes the chat panel; the mouse Back button then leaves full screen.
    QTest::keyClick(rig.field, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(rig.closed, QStringList{QStringLiteral("chat")});
    rig.mouseBack(rig.field);
    EXPECT_EQ(rig.closed, (QStringList{QStringLiteral("chat"), QStringLiteral("fullscreen")}));
    EXPECT_EQ(rig.router->currentLocation(), QStringLiteral("/settings/workspace/server"));
    // Nothing left on the page: the Back key goes back as the router always did.
    QTest::keyClick(rig.field, Qt::Key_Back);
    EXPECT_EQ(rig.router->currentLocation(), QStringLiteral("/settings/workspace"));
}

TEST(CallBackDispatch, TheRoutersOwnBackAsksThePageWhileItLivesAndNotAfter)
{
    BackRig rig;
    // The mouse Back button over the router's page, outside the call page.
    rig.page->hide();
    QWidget* routed = rig.router->rootNavigator()->topWidget();
    ASSERT_NE(routed, nullptr);
    rig.mouseBack(routed);
    EXPECT_EQ(rig.closed, QStringList{QStringLiteral("chat")});
    EXPECT_EQ(rig.router->currentLocation(), QStringLiteral("/settings/workspace/server"));
    delete rig.page;
    EXPECT_TRUE(rig.router->handleBack());
    EXPECT_EQ(rig.closed, QStringList{QStringLiteral("chat")}) << "a page that went is not asked";
    EXPECT_EQ(rig.router->currentLocation(), QStringLiteral("/settings/workspace"));
}

TEST(CallBackDispatch, WithoutARouterNothingIsAttachedAndBackDoesNothing)
{
    BackRig rig(false);
    EXPECT_FALSE(rig.dispatch->attached());
    QTest::keyClick(rig.field, Qt::Key_Left, Qt::AltModifier);
    rig.mouseBack(rig.field);
    EXPECT_TRUE(rig.closed.isEmpty());
}

} // namespace call_back_dispatch_test
} // namespace tolvik
