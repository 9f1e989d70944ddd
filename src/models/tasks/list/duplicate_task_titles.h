#pragma once

#include "models/tasks/records/task.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The first of `candidates` (as given, untrimmed) whose trimmed, lower-cased form is not empty
// and equals the trimmed, lower-cased title of one of `tasks` without parents; none otherwise.
std::optional<QString> firstDuplicateTopLevelTitle(const QList<Task>& tasks, const QStringList& candidates);

// Top-level tasks that share a title (trimmed, lower-cased, not empty), best copy first: the most
// complete, then the oldest, then store order.
struct DuplicateTaskGroup
{
    QString title;     // the suggested copy's title, as stored
    QList<Task> tasks; // two or more
    QString keepId;    // the suggested copy: the first of `tasks`

    bool operator==(const DuplicateTaskGroup&) const = default;
};

// The key tasks are grouped by: the title trimmed and lower-cased; inner spaces stay.
QString duplicateTaskKey(const QString& title);
// 0..3: a priority, a due date, a description that is not blank.
int duplicateTaskCompleteness(const Task& task);
// The groups, largest first; equal sizes keep the order their key first occurs in `tasks`.
// Tasks in the trash and tasks with parent links are never grouped.
QList<DuplicateTaskGroup> findDuplicateTaskGroups(const QList<Task>& tasks);
// What a copy's keep choice reads under its mark: "Feb 21, 2019 · has notes · 2 subtasks".
QString duplicateTaskMeta(const Task& task);

} // namespace tolvik
