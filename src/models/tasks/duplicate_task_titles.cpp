#include "models/tasks/duplicate_task_titles.h"

#include "utils/time/iso_time.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace tolvik {

namespace {

QString duplicateTitlesNormalised(const QString& title)
{
    return title.trimmed().toLower();
}

} // namespace

std::optional<QString> firstDuplicateTopLevelTitle(const QList<Task>& tasks, const QStringList& candidates)
{
    QSet<QString> topLevel;
    for (const Task& task : tasks) {
        if (task->parentLinkIds.isEmpty())
            topLevel.insert(duplicateTitlesNormalised(task->title));
    }
    for (const QString& candidate : candidates) {
        const QString normalised = duplicateTitlesNormalised(candidate);
        if (!normalised.isEmpty() && topLevel.contains(normalised))
            return candidate;
    }
    return std::nullopt;
}

QString duplicateTaskKey(const QString& title)
{
    return duplicateTitlesNormalised(title);
}

int duplicateTaskCompleteness(const Task& task)
{
    return (task->priority != TaskPriority::none ? 1 : 0) + (task->dueDate ? 1 : 0)
           + (task->description.trimmed().isEmpty() ? 0 : 1);
}

QList<DuplicateTaskGroup> findDuplicateTaskGroups(const QList<Task>& tasks)
{
    // One pass keys the tasks; only keys seen twice are sorted.
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(tasks.size());
    QList<QList<Task>> byKey;
    for (const Task& task : tasks) {
        if (!task->parentLinkIds.isEmpty() || task->deletedAt)
            continue;
        QString key = duplicateTitlesNormalised(task->title);
        if (key.isEmpty())
            continue;
        const auto it = indexOf.constFind(key);
        if (it == indexOf.cend()) {
            indexOf.insert(std::move(key), byKey.size());
            byKey.append(QList<Task>{task});
        } else {
            byKey[*it].append(task);
        }
    }
    QList<DuplicateTaskGroup> groups;
    for (QList<Task>& members : byKey) {
        if (members.size() < 2)
            continue;
        std::stable_sort(members.begin(), members.end(), [](const Task& a, const Task& b) {
            const int scoreA = duplicateTaskCompleteness(a);
            const int scoreB = duplicateTaskCompleteness(b);
            if (scoreA != scoreB)
                return scoreA > scoreB;
            return a->createdAt < b->createdAt;
        });
        DuplicateTaskGroup group;
        group.title = members.first()->title;
        group.keepId = members.first()->id;
        group.tasks = std::move(members);
        groups.append(std::move(group));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateTaskGroup& a, const DuplicateTaskGroup& b) {
        return a.tasks.size() > b.tasks.size();
    });
    return groups;
}

QString duplicateTaskMeta(const Task& task)
{
    QStringList parts{QLocale::c().toString(toLocalDateTime(task->createdAt), QStringLiteral("MMM d, yyyy"))};
    if (!task->description.trimmed().isEmpty())
        parts << QStringLiteral("has notes");
    const qint64 subtasks = task->subtaskCount.value_or(0);
    if (subtasks > 0)
        parts << QString::number(subtasks) + (subtasks == 1 ? QStringLiteral(" subtask") : QStringLiteral(" subtasks"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace tolvik
