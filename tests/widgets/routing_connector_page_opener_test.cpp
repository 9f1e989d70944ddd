#include "screens/room_info/ways_in/connector_page_opener.h"

#include "providers/navigation/navigation_notifier.h"
#include "core/routing/location_history.h"
#include "providers/state/state_container.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace tolvik {
namespace {

TEST(ConnectorPageOpenerTest, BringsSettingsForwardAndOpensTheEncodedConnectorPage)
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
    auto* page = new QWidget(router);
    router->go(QStringLiteral("/chats"));

    const std::function<void()> open = connectorPageOpener(state, page, QStringLiteral("mcp:a b"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats")) << "nothing happens before the action runs";
    open();
    EXPECT_EQ(state.read(navigationProvider).state().activeFeature, QStringLiteral("settings"));
    EXPECT_EQ(state.read(navigationProvider).state().activeSubFeature, std::optional<QString>(QStringLiteral("connectors")));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/settings/connectors/mcp%3Aa%20b"));

    // A view outside any router still switches the section and does not crash.
    QWidget loose;
    connectorPageOpener(state, &loose, QStringLiteral("github"))();
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/settings/connectors/mcp%3Aa%20b"));
    LocationHistory::resetForTesting();
}

} // namespace
} // namespace tolvik
