#pragma once

#include "models/stages/gate_state.h"
#include "models/stages/subject_stage.h"
#include "models/tasks/records/task.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// What the task overview reads on each redraw.
struct TaskOverviewFacts
{
    Task task;
    QList<SubjectStage> stages; // the task's places; empty when none are known
    bool hasCard = false;       // the task has a release card
    QString cardNow;            // its "now" and "next" texts (empty: none)
    QString cardNext;
    std::optional<GateState> releaseGate; // consulted only with a card
    bool dependsOnOpenTask = false;       // some task it depends on is neither done nor cancelled
    bool canApprove = false;
};

// The overview's lines.
struct TaskOverviewPlan
{
    QString latestUpdate;
    QString nextStep;
    std::optional<QString> blocker;
    bool offersApproval = false; // "Answer · Approve" on the blocker line
    std::optional<SubjectStage> stage;

    bool operator==(const TaskOverviewPlan&) const = default;
};

// The release pipeline's place when the task has one, else the first.
std::optional<SubjectStage> taskOverviewStage(const QList<SubjectStage>& stages);
TaskOverviewPlan taskOverviewPlan(const TaskOverviewFacts& facts);

} // namespace tolvik
