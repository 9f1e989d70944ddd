#pragma once

#include "services/agents/configured_agents_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The file's text when it is importable: no zero byte in the first 8192
// bytes, strict UTF-8, at most 512,000 UTF-16 units. None otherwise.
std::optional<QString> skillImportText(const QByteArray& bytes);

// Picked files (name, content) as skill files: one skill "1/<name>..." when
// exactly one is "SKILL.md", else one skill each ("1/", "2/", ...) with
// "table-columns.yaml" dropped.
QList<SkillImportSource> skillImportFiles(const QList<SkillImportSource>& picked);

// Reads picked files in order, by name; a file over 1,536,000 bytes is never
// read and is left out like one without text.
SkillFilesRead readPickedSkillFiles(const QStringList& paths);

// Walks a folder without following links, regular files only, skipping any
// path with a segment that begins with "."; paths are "<folder name>/<relative>".
// Sizes are checked before reading. Stops after the 2001st text file. Both
// lists come back sorted. Blocking: run it off the interface thread.
SkillFilesRead readSkillFolder(const QString& folder);

} // namespace tolvik
