#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Agent steps that call a hosted tool server ("mcp_slack_post_message") name
// the server: "Using Slack" while running, "Used Slack" once finished.
std::optional<QString> hostedServerName(const QString& toolName);
std::optional<QString> hostedToolLabel(const QString& toolName, bool finished);

} // namespace tolvik
