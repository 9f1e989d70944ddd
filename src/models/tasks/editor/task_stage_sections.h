#pragma once

#include "models/tasks/records/task.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct SubjectStage;

// Where a group of subtasks stands against the parent's current stage.
enum class StageSectionWhen { done, now, later };

// One group of a task's subtasks by the stage they are linked under.
struct StageSectionData
{
    QString key;   // the stage key, or "other"
    QString title; // the stage's name, or "Other"
    StageSectionWhen when = StageSectionWhen::later;
    std::optional<QString> stageKey; // what a new subtask of the group is linked under; none for "Other"
    QList<Task> tasks;               // in the order given

    bool operator==(const StageSectionData&) const = default;
};

// The subtasks grouped by the stages of `stage`'s pipeline: every stage holding a subtask linked to
// `parentId` under it, and the current stage even when empty, in the pipeline's order; then "Other"
// for the subtasks under none of them. A subtask under several stages is listed in each.
QList<StageSectionData> taskStageSections(const QList<Task>& subtasks, const QString& parentId,
                                          const SubjectStage& stage);

// An hour count as a subtask chip shows it: 3 for 3.0, 2.5 for 2.5.
QString subtaskHoursText(double hours);

// done × 100 / total to the nearest whole number, halves away from zero; 0 for no total.
int roundedPercent(qint64 done, qint64 total);

} // namespace tolvik
