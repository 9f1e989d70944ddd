#pragma once

#include "models/tasks/task.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The first of `candidates` (as given, untrimmed) whose trimmed, lower-cased form is not empty
// and equals the trimmed, lower-cased title of one of `tasks` without parents; none otherwise.
std::optional<QString> firstDuplicateTopLevelTitle(const QList<Task>& tasks, const QStringList& candidates);

} // namespace tolvik
