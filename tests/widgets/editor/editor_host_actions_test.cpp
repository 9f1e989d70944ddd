#include "widgets/editor/editor_host_actions.h"

#include "core/routing/location_history.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/navigator.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace tolvik {
namespace {

TEST(EditorHostActions, LinksCloseThePagesAboveTheFirstAndRouteByKind)
{
    LocationHistory::resetForTesting();
    StateContainer state;
    RouterSources sources;
    sources.auth = [] {
        RedirectAuthSnapshot signedIn;
        signedIn.signedIn = true;
        return signedIn;
    };
    QWidget window;
    auto* router = makeWindowRouter(std::move(sources), &state, &window);
    router->go(QStringLiteral("/chats"));
    router->rootNavigator()->push(new QWidget, QStringLiteral("covering page"));
    ASSERT_EQ(router->rootNavigator()->depth(), 2);
    // The editor lives in a panel over the router, not inside it.
    auto* editor = new QWidget(&window);

    navigateFromEditor(editor, QStringLiteral("task"), QStringLiteral("t 1"), QStringLiteral("#c-2"));
    EXPECT_EQ(router->rootNavigator()->depth(), 1);
    EXPECT_TRUE(router->currentLocation().startsWith(QStringLiteral("/tasks/t%201"))) << router->currentLocation().toStdString();

    navigateFromEditor(editor, QStringLiteral("goal"), QStringLiteral("g-1"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/documents?id=g-1"));

    QWidget loose;
    navigateFromEditor(&loose, QStringLiteral("task"), QStringLiteral("t-2"));
    EXPECT_FALSE(router->currentLocation().contains(QStringLiteral("t-2")));
    LocationHistory::resetForTesting();
}

TEST(EditorHostActions, ErrorNoticesUseTheFailureTone)
{
    QWidget window;
    window.resize(800, 600);
    auto* snacks = new SnackBarHost(new OverlayHost(&window));
    auto* editor = new QWidget(&window);

    showEditorToast(editor, QStringLiteral("Saved"), QStringLiteral("info"));
    ASSERT_TRUE(test::pumpUntil([&] { return snacks->isShowing(); }));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Saved"));
    EXPECT_EQ(qobject_cast<SnackBar*>(snacks->currentBar())->tone(), SnackBarTone::plain);
    snacks->clear();

    showEditorToast(editor, QStringLiteral("Upload failed"), QStringLiteral("error"));
    ASSERT_TRUE(test::pumpUntil([&] { return snacks->isShowing(); }));
    EXPECT_EQ(qobject_cast<SnackBar*>(snacks->currentBar())->tone(), SnackBarTone::failure);

    QWidget loose;
    showEditorToast(&loose, QStringLiteral("nowhere"), QStringLiteral("error"));
    EXPECT_EQ(snacks->queuedCount(), 0);
}

} // namespace
} // namespace tolvik
