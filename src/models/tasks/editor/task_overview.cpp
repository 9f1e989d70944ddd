#include "models/tasks/editor/task_overview.h"

#include "models/stages/blocker_action.h"
#include "models/tasks/records/new_task.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QLocale>

namespace tolvik {

namespace {

QString overviewDueText(const Task& task)
{
    return QStringLiteral("Due ") + QLocale::c().toString(toLocalDateTime(*task->dueDate), QStringLiteral("MMM d, yyyy"));
}

} // namespace

std::optional<SubjectStage> taskOverviewStage(const QList<SubjectStage>& stages)
{
    if (stages.isEmpty())
        return std::nullopt;
    for (const SubjectStage& stage : stages)
        if (stage.group.key == QLatin1String("release"))
            return stage;
    return stages.first();
}

TaskOverviewPlan taskOverviewPlan(const TaskOverviewFacts& facts)
{
    const Task& task = facts.task;
    const bool done = task->status == TaskStatus::done;
    TaskOverviewPlan plan;
    plan.stage = taskOverviewStage(facts.stages);

    int position = -1;
    std::optional<StageDefinition> next;
    QString stageName;
    if (plan.stage) {
        const QList<StageDefinition>& defs = plan.stage->group.stages;
        stageName = plan.stage->stage;
        for (int i = 0; i < defs.size(); ++i) {
            if (defs[i].key == plan.stage->stage) {
                position = i;
                stageName = defs[i].name;
                break;
            }
        }
        // A stage no definition matches proposes the first.
        if (!plan.stage->isTerminal && position + 1 < defs.size())
            next = defs[position + 1];
    }

    if (facts.hasCard && !facts.cardNow.isEmpty())
        plan.latestUpdate = facts.cardNow;
    else if (!plan.stage)
        plan.latestUpdate = done ? QStringLiteral("Completed") : QStringLiteral("Status: ") + displayName(task->status);
    else
        plan.latestUpdate = plan.stage->group.name + QStringLiteral(": ") + stageName;

    if (facts.hasCard && !facts.cardNext.isEmpty())
        plan.nextStep = facts.cardNext;
    else if (next)
        plan.nextStep = QStringLiteral("Move to ") + next->name;
    else if (task->dueDate)
        plan.nextStep = overviewDueText(task);
    else
        plan.nextStep = done ? QStringLiteral("Nothing \u2014 closed") : QStringLiteral("Continue this task");

    const std::optional<GateState> gate = facts.hasCard ? facts.releaseGate : std::nullopt;
    const QList<Blocker> blockers = task->blockers.value_or(QList<Blocker>{});
    if (gate && gate->verdict == QLatin1String("waiting")) {
        plan.blocker = QStringLiteral("Waiting on ") + gate->holding.join(QStringLiteral(", "));
        plan.offersApproval = facts.canApprove && plan.stage && !plan.stage->group.teamId.isEmpty();
    } else if (gate && gate->verdict == QLatin1String("held")) {
        plan.blocker = QStringLiteral("Held · ") + gate->holding.join(QStringLiteral(", "));
    } else if (!blockers.isEmpty()) {
        QString line = blockerSummary(blockers.first());
        if (blockers.size() >= 2)
            line += QStringLiteral(" +") + QString::number(blockers.size() - 1);
        plan.blocker = line;
    } else if (facts.dependsOnOpenTask) {
        plan.blocker = QStringLiteral("Blocked by a task it depends on");
    }
    return plan;
}

} // namespace tolvik
