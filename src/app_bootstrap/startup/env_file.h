#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tolvik {

// Reads .env text: KEY=VALUE lines, "#" comments, blank lines, an optional
// "export " prefix, values optionally in single or double quotes. Lines that
// are not assignments are skipped and described in `problems`. A later
// assignment of the same key wins.
QHash<QString, QString> parseEnvText(const QString& text, QStringList* problems = nullptr);

} // namespace tolvik
