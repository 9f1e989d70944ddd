#include "providers/connectors/connector_tool_permissions.h"

#include "services/auth_http/send_withheld_exception.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace tolvik
