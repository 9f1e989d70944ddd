#include "providers/connectors/connector_services.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

QStringList connectorServicesMcpAuthorizations(test::TestProcessContext& process)
{
    QStringList seen;
    for (const devbackend::HttpRequest& request : process.backend()->requestLog()) {
        if (request.path.contains(QStringLiteral("/mcp/connect")))
            seen << QString::fromUtf8(request.header("Authorization"));
    }
    return seen;
}

// The add-server panel's connect speaks as the account signed in when it runs: nobody's before,
// the session's after, and nothing once the window is gone.
TEST(McpServerConnect, SpeaksAsTheWindowsAccountOfTheTimeOfTheCall)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    auto window = std::make_unique<test::TestWindow>(process);
    const McpServerConnect connect = mcpServerConnectOf(window->state());
    const auto tryConnect = [&] {
        try {
            test::waitForTask(connect({}, {}, QStringLiteral("Docs"), QStringLiteral("team-1"),
                                      QStringLiteral("https://mcp.example.com/mcp")));
        } catch (const std::exception&) {
            // Whether the stand-in takes it does not matter here; who asked does.
        }
    };

    process.backend()->clearRequestLog();
    tryConnect();
    for (const QString& authorization : connectorServicesMcpAuthorizations(process))
        EXPECT_TRUE(authorization.isEmpty());

    window->signIn(ada);
    process.backend()->clearRequestLog();
    tryConnect();
    const QStringList sent = connectorServicesMcpAuthorizations(process);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent.first().isEmpty());

    window.reset();
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(connect({}, {}, QStringLiteral("Docs"), QStringLiteral("team-1"),
                                           QStringLiteral("https://mcp.example.com/mcp"))),
                 NotSignedInException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
