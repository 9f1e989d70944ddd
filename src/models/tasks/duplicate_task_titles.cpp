#include "models/tasks/duplicate_task_titles.h"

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

} // namespace tolvik
