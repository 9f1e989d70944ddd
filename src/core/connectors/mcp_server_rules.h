#pragma once

#include <QString>

namespace tolvik {

// A custom MCP server's name: a lowercase letter, then 1 to 60 of [a-z0-9_-].
inline constexpr int kMcpServerKeyMaxLength = 4096;
inline constexpr int kMcpServerHeaderMaxLength = 41;

// The name as typed (not trimmed) keeps the name rule.
bool isValidMcpServerName(const QString& name);
// The trimmed address is "https://" followed by no whitespace.
bool isValidMcpServerUrl(const QString& url);

// A name guessed from the server's host: the label before the top-level one,
// skipping "www", "mcp" and "api", reduced to the name's alphabet. It may
// still break the name rule (too long); then the name keeps "Add" disabled.
QString suggestServerName(const QString& url);

} // namespace tolvik
