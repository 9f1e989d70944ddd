#pragma once

#include <QString>

namespace tolvik {

// Surrounding blanks removed, then one leading "@" dropped.
QString normalizeGitHubLogin(const QString& text);
// 1 to 39 ASCII letters, digits and single inner hyphens.
bool isValidGitHubLogin(const QString& text);
// A bare file name ending in ".yml" or ".yaml"; no path.
bool isValidWorkflowFile(const QString& text);
// "owner/name", each part starting with a letter or digit.
bool isValidRepoFullName(const QString& text);

} // namespace tolvik
