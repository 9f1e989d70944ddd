#pragma once

#include "models/tasks/task.h"

#include <QList>
#include <QString>

namespace tolvik {

// One place of a goal's child in a pipeline.
struct ChildStage
{
    QString group; // the pipeline's key
    QString stage;
    bool isTerminal = false;

    bool operator==(const ChildStage&) const = default;
};

// A child task of a goal with its places in pipelines (the least the stage rules read).
struct GoalChild
{
    Task task;
    QList<ChildStage> stages;
};

} // namespace tolvik
