#pragma once

#include "models/chat/agents/ai_message_content.h"
#include "models/tasks/records/new_task.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// A link inside the text of a wizard message.
struct WizardTextLink
{
    enum class Kind { document, task, web };
    Kind kind = Kind::web;
    qsizetype start = 0; // UTF-16 offsets, end excluded
    qsizetype end = 0;
    QString label;  // document and task: the label; web: the address
    QString target; // the document or task id, or the address

    bool operator==(const WizardTextLink&) const = default;
};

// "[label](document:id)", "[label](task:id)" and http(s) addresses, by start.
// Overlapping matches (an address inside a link's label or target): the
// earliest is kept and any match starting before its end is dropped.
QList<WizardTextLink> wizardTextLinks(const QString& text);

// now + N days ("3 days"), weeks or months (30 days) as fixed spans of hours;
// the first rule that matches wins ("2 weeks 3 days" is 3 days). None when no
// rule matches or the number does not fit.
std::optional<Instant> calculateDueDate(const QString& duration, Instant now);
// "high" and "low" (any case); everything else is medium.
TaskPriority mapPriority(const QString& priority);

// Creates a task in the store; throws what the store refuses.
using PlanTaskCreator = std::function<QCoro::Task<void>(NewTaskRequest)>;

struct PlanCreationOutcome
{
    int created = 0;
    bool succeeded = false;
    // 'Plan "X" created with N tasks!' or "Failed to create plan: " and the error.
    QString message;
};

// One task per step, in order, each awaited before the next; stops at the
// first failure and keeps what was created before it.
QCoro::Task<PlanCreationOutcome> createPlanTasks(PlanProposal plan, QString creatorId, Instant now,
                                                 PlanTaskCreator createTask);

} // namespace tolvik
