#include "core/connectors/mcp_server_rules.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tolvik {
namespace {

TEST(McpServerRules, SuggestedNamesComeFromTheHostsNameLabel)
{
    const std::vector<std::pair<const char*, const char*>> cases{
        {"https://mcp.sentry.io/mcp", "sentry"},
        {"  https://MCP.Sentry.IO/mcp  ", "sentry"},
        {"https://www.linear.app", "linear"},
        {"https://www.notion", "notion"},
        {"https://api.mcp.example.co.uk/sse", "co"},
        {"https://mcp.api.mcp", ""},
        {"https://192.168.4.20:8443/mcp", ""},
        {"https://mcp.my-tools.dev", "my-tools"},
        {"https://tools.9lives.dev", "lives"},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(suggestServerName(QString::fromUtf8(url)), QString::fromUtf8(expected)) << url;
}

TEST(McpServerRules, NameAndAddressRules)
{
    const std::vector<std::pair<QString, bool>> names{
        {QStringLiteral("sentry"), true},
        {QStringLiteral("s1"), true},
        {QStringLiteral("a_b-c"), true},
        {QStringLiteral("s"), false},
        {QStringLiteral("1sentry"), false},
        {QStringLiteral("-sentry"), false},
        {QStringLiteral("my server"), false},
        {QStringLiteral("Sentry"), false},
        {QStringLiteral(" sentry"), false},
        {QStringLiteral("a") + QString(60, QLatin1Char('b')), true},
        {QStringLiteral("a") + QString(61, QLatin1Char('b')), false},
    };
    for (const auto& [name, valid] : names)
        EXPECT_EQ(isValidMcpServerName(name), valid) << name.toStdString();

    const std::vector<std::pair<QString, bool>> urls{
        {QStringLiteral("https://mcp.sentry.io/mcp"), true},
        {QStringLiteral("  https://mcp.sentry.io/mcp \n"), true},
        {QStringLiteral("http://mcp.sentry.io/mcp"), false},
        {QStringLiteral("HTTPS://mcp.sentry.io"), false},
        {QStringLiteral("https://"), false},
        {QStringLiteral("https://mcp sentry.io"), false},
        {QStringLiteral("mcp.sentry.io"), false},
    };
    for (const auto& [url, valid] : urls)
        EXPECT_EQ(isValidMcpServerUrl(url), valid) << url.toStdString();
}

} // namespace
} // namespace tolvik
