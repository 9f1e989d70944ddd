#include "core/chat/hosted_tool_labels.h"

namespace tolvik {

std::optional<QString> hostedServerName(const QString& toolName)
{
    struct HostedServer
    {
        QLatin1String prefix;
        const char* name;
    };
    static const HostedServer servers[] = {
        {QLatin1String("mcp_slack_"), "Slack"},
        {QLatin1String("mcp_notion_"), "Notion"},
        {QLatin1String("mcp_linear_"), "Linear"},
        {QLatin1String("mcp_gdrive_"), "Google Drive"},
        {QLatin1String("mcp_gdocs_"), "Google Docs"},
        {QLatin1String("mcp_gsheets_"), "Google Sheets"},
        {QLatin1String("mcp_gslides_"), "Google Slides"},
    };
    for (const auto& server : servers) {
        // The prefix alone names no tool.
        if (toolName.size() > server.prefix.size() && toolName.startsWith(server.prefix))
            return QString::fromLatin1(server.name);
    }
    return std::nullopt;
}

std::optional<QString> hostedToolLabel(const QString& toolName, bool finished)
{
    const auto server = hostedServerName(toolName);
    if (!server)
        return std::nullopt;
    return (finished ? QStringLiteral("Used ") : QStringLiteral("Using ")) + *server;
}

} // namespace tolvik
