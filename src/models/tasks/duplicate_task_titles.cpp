#include "models/tasks/duplicate_task_titles.h"

#include <QHash>
#include <QSet>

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

QList<DuplicateTitleGroup> duplicateTopLevelTitleGroups(const QList<Task>& tasks)
{
    QHash<QString, qsizetype> indexOf;
    QList<DuplicateTitleGroup> groups;
    for (const Task& task : tasks) {
        if (!task->parentLinkIds.isEmpty())
            continue;
        const QString key = duplicateTitlesNormalised(task->title);
        if (key.isEmpty())
            continue;
        const auto it = indexOf.constFind(key);
        if (it == indexOf.cend()) {
            indexOf.insert(key, groups.size());
            groups.append({task->title.trimmed(), {task}});
        } else {
            groups[*it].tasks.append(task);
        }
    }
    groups.removeIf([](const DuplicateTitleGroup& group) { return group.tasks.size() < 2; });
    return groups;
}

} // namespace tolvik
