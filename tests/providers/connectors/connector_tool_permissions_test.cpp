#include "providers/connectors/connector_tool_permissions.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

ConnectorTool toolPermissionsTool(const char* name, ToolChoice byDefault, std::optional<ToolChoice> setting)
{
    ConnectorTool tool;
    tool.name = QString::fromLatin1(name);
    tool.defaultChoice = byDefault;
    tool.setting = setting;
    tool.waivable = true;
    return tool;
}

} // namespace

TEST(ConnectorToolPermissions, AWriteDropsTheOverrideWhereTheDefaultIsTheTargetAndSetsItElsewhere)
{
    const QList<ConnectorTool> before = {
        toolPermissionsTool("read", ToolChoice::Auto, ToolChoice::Ask),   // back to its default
        toolPermissionsTool("send", ToolChoice::Ask, std::nullopt),         // gets the target
        toolPermissionsTool("kept", ToolChoice::Auto, std::nullopt),      // already there: untouched
    };
    const ToolPermissionWrites writes(before, ToolChoice::Auto);
    const QList<ConnectorTool> after = ConnectorToolPermissions::afterWrites(before, writes);
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0].setting, std::nullopt);
    EXPECT_EQ(after[0].effectiveChoice(), ToolChoice::Auto);
    EXPECT_EQ(after[1].setting, std::optional<ToolChoice>(ToolChoice::Auto));
    EXPECT_EQ(after[2], before[2]);
}

TEST(ConnectorToolPermissions, TheKeptListIsPerUserAndConnectorAndADamagedOneIsNone)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ConnectorToolPermissions::Deps deps;
    deps.userId = QStringLiteral("u1");
    deps.preferences = &prefs;
    const ConnectorToolPermissions mine(deps);
    deps.userId = QStringLiteral("u2");
    const ConnectorToolPermissions theirs(deps);

    const QList<ConnectorTool> tools = {toolPermissionsTool("send", ToolChoice::Ask, ToolChoice::Auto)};
    mine.keep(QStringLiteral("linear"), tools);
    EXPECT_EQ(mine.cached(QStringLiteral("linear")), std::optional<QList<ConnectorTool>>(tools));
    EXPECT_EQ(mine.cached(QStringLiteral("slack")), std::nullopt);
    EXPECT_EQ(theirs.cached(QStringLiteral("linear")), std::nullopt);

    prefs.setString(*mine.cacheKey(QStringLiteral("linear")), QStringLiteral("[{\"name\": "));
    EXPECT_EQ(mine.cached(QStringLiteral("linear")), std::nullopt);
}

TEST(ConnectorToolPermissions, SignedOutNothingIsKeptAndReadsAndWritesFailAsNotSignedIn)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ConnectorToolPermissions::Deps deps;
    deps.preferences = &prefs;
    const ConnectorToolPermissions nobody(deps);
    EXPECT_EQ(nobody.cacheKey(QStringLiteral("linear")), std::nullopt);
    nobody.keep(QStringLiteral("linear"), {toolPermissionsTool("send", ToolChoice::Ask, std::nullopt)});
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_THROW(test::waitForTask(nobody.fetch(QStringLiteral("linear"))), NotSignedInException);
    EXPECT_THROW(test::waitForTask(nobody.write(ToolPermissionWrites())), NotSignedInException);
}

// A connector page's tool reads and writes go as whoever is signed in on the window at each call:
// Ada, then Bob after a switch; with nobody signed in, or the window gone, they refuse unsent.
TEST(ConnectorToolPermissions, TheWindowsCallsGoAsItsAccountAtEachCall)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    auto window = std::make_unique<test::TestWindow>(process);
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    const ConnectorToolPermissions calls(ConnectorToolPermissions::windowDeps(window->state(), &prefs));
    const QString path = QStringLiteral("/api/v1/connectors/linear/tools");
    const auto readOnce = [&] {
        try {
            test::waitForTask(calls.fetch(QStringLiteral("linear")));
        } catch (...) {
            // The stand-in's answer does not matter here: who asked does.
            logCaughtFailure(logCategory("test"), "connector tools read", QtDebugMsg);
        }
    };

    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(calls.fetch(QStringLiteral("linear"))), NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls.write(ToolPermissionWrites())), NotSignedInException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    window->signIn(ada);
    readOnce();
    window->signOut();
    window->signIn(bob);
    readOnce();
    const auto heard = process.backend()->requestsTo(path);
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].bearerToken(), ada.credentials().currentToken()->toUtf8());
    EXPECT_EQ(heard[1].bearerToken(), bob.credentials().currentToken()->toUtf8());

    window.reset();
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(calls.fetch(QStringLiteral("linear"))), NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls.write(ToolPermissionWrites())), NotSignedInException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace tolvik
