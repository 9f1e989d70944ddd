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

// Tasks without parents that share a title (trimmed, lower-cased, not empty) with another one.
struct DuplicateTitleGroup
{
    QString title; // as the first of them has it, trimmed
    QList<Task> tasks; // in list order

    bool operator==(const DuplicateTitleGroup&) const = default;
};

// The groups of duplicated top-level titles, in the order their first task stands in `tasks`.
QList<DuplicateTitleGroup> duplicateTopLevelTitleGroups(const QList<Task>& tasks);

} // namespace tolvik
