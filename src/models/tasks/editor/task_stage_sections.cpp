#include "models/tasks/editor/task_stage_sections.h"

#include "models/stages/subject_stage.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace tolvik {

QList<StageSectionData> taskStageSections(const QList<Task>& subtasks, const QString& parentId,
                                          const SubjectStage& stage)
{
    const StageGroup& group = stage.group;
    const qsizetype stageCount = group.stages.size();
    qsizetype current = -1;
    QHash<QString, qsizetype> positionOf;
    positionOf.reserve(stageCount);
    for (qsizetype i = 0; i < stageCount; ++i) {
        const QString& key = group.stages.at(i).key;
        if (current < 0 && key == stage.stage)
            current = i;
        positionOf.insert(key, i); // a repeated key groups under its last place
    }

    // One pass over the subtasks: each one's stages of this pipeline, in list order.
    QList<QList<Task>> byStage(stageCount);
    QList<Task> other;
    QList<qsizetype> places;
    for (const Task& task : subtasks) {
        places.clear();
        for (const TaskParentLink& link : task->parentLinks) {
            if (link.parentId != parentId || link.stageGroup.value_or(QString()) != group.key || !link.stage)
                continue;
            const auto it = positionOf.constFind(*link.stage);
            if (it != positionOf.constEnd() && !places.contains(*it))
                places.append(*it);
        }
        if (places.isEmpty()) {
            other.append(task);
            continue;
        }
        for (qsizetype place : places)
            byStage[place].append(task);
    }

    QList<StageSectionData> sections;
    for (qsizetype i = 0; i < stageCount; ++i) {
        if (i != current && byStage.at(i).isEmpty())
            continue;
        const StageDefinition& definition = group.stages.at(i);
        StageSectionData entry;
        entry.key = definition.key;
        entry.title = definition.name;
        entry.when = current < 0 || i > current ? StageSectionWhen::later
                     : i == current             ? StageSectionWhen::now
                                                : StageSectionWhen::done;
        entry.stageKey = definition.key;
        entry.tasks = std::move(byStage[i]);
        sections.append(std::move(entry));
    }
    if (!other.isEmpty()) {
        StageSectionData entry;
        entry.key = QStringLiteral("other");
        entry.title = QStringLiteral("Other");
        entry.when = StageSectionWhen::now;
        entry.tasks = std::move(other);
        sections.append(std::move(entry));
    }
    return sections;
}

QString subtaskHoursText(double hours)
{
    if (std::isfinite(hours) && hours == std::trunc(hours) && std::abs(hours) < 1e15)
        return QString::number(qint64(hours));
    return QString::number(hours, 'g', QLocale::FloatingPointShortest);
}

int roundedPercent(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(std::round(double(done) * 100.0 / double(total)));
}

} // namespace tolvik
