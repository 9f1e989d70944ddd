#include "dev_backend.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/presence/presence_providers.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QStringList toolConnectionNames(const ConnectorsState& state)
{
    QStringList names;
    for (const ToolConnection& connection : state.tools)
        names << connection.displayName;
    return names;
}

// A tool connected on its store page, over the stand-in: the service keeps the typed name, and the
// connectors state the settings page lists from shows it without a restart, then drops it after
// the removal.
TEST(ToolConnectionListsTest, AConnectionMadeOnTheToolPageReachesTheConnectorsList)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    test::TestWindow window(process);
    window.signIn(ada);
    const std::optional<QString> me(ada.account().userId);
    // The signed-in user as the window's workspace and profile would name them.
    StateContainer scope(window.state(), {ownUserIdProvider.overrideWithValue(me), signedInUserIdProvider.overrideWithValue(me),
                                          walletUserIdProvider.inScope(), connectorsUserIdProvider.inScope(),
                                          connectorsProvider.inScope(), toolDetailProvider.inScope()});

    ConnectorsNotifier& connectors = scope.read(connectorsProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return connectors.state().loaded; }));
    ASSERT_FALSE(toolConnectionNames(connectors.state()).contains(QStringLiteral("Sentry prod")));

    ToolDetailNotifier& tool = scope.read(toolDetailProvider(QStringLiteral("sentry")));
    ASSERT_TRUE(test::pumpUntil([&] { return tool.state().tool && tool.state().installsKnown; }));
    test::waitForTask(tool.setInstalled(ToolScope::user, true));
    ASSERT_TRUE(tool.state().userInstallationId);
    const QList<ConnectionMethod> methods = tool.state().selfServeMethods();
    ASSERT_FALSE(methods.isEmpty());
    test::waitForTask(tool.connect(Json::object(), Json{{"api_key", "k-1"}}, QStringLiteral("Sentry prod"),
                                   *tool.state().userInstallationId, methods.first(), std::nullopt));

    ASSERT_EQ(tool.state().connections.size(), 1);
    const Json stored = process.backend()->store().metaJson(QStringLiteral("tool_connections"), Json::array());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value("display_name", ""), "Sentry prod");
    EXPECT_EQ(tool.state().connections.first().displayName, QStringLiteral("Sentry prod"));
    ASSERT_TRUE(test::pumpUntil([&] { return toolConnectionNames(connectors.state()).contains(QStringLiteral("Sentry prod")); }))
        << "Settings > Connectors still lists " << toolConnectionNames(connectors.state()).join(", ").toStdString();

    test::waitForTask(tool.disconnect(tool.state().connections.first().id));
    EXPECT_TRUE(test::pumpUntil([&] { return !toolConnectionNames(connectors.state()).contains(QStringLiteral("Sentry prod")); }));
}

} // namespace
} // namespace tolvik
