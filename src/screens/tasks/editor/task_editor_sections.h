#pragma once

#include "models/tasks/records/task.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <functional>

class QWidget;

namespace tolvik {

class AgentTask;
class StateContainer;
class TaskAutomationsSection;
class TaskSubtasksSection;
class TaskTeamSection;
class TaskDecisionsSection;

// The subtasks section over the window's task store and stages, with the task's suggestions under
// its rows: loads, adds (the new subtask's title then takes the focus), status changes and the
// suggestions' accepts and dismissals go to the holders. A row opens through `openSubtask`.
TaskSubtasksSection* makeBoundSubtasksSection(StateContainer& state, const Task& task, bool canEdit, bool expandRows,
                                              QList<QWidget*> footer, std::function<void(const Task&)> openSubtask);

// The automations section over the window's automations, the task's runs and the signed-in user;
// `openRun` opens the conversation of one run.
TaskAutomationsSection* makeBoundAutomationsSection(StateContainer& state, const Task& task,
                                                    std::function<QCoro::Task<void>(AgentTask)> openRun);

// The team section over the window's task store, the signed-in user and the user cache: the
// assignees follow the store, "Assign yourself" makes the user the only assignee, and the creator's
// profile is fetched once when nothing else names them.
TaskTeamSection* makeBoundTeamSection(StateContainer& state, const Task& task, bool canEdit);

// The decisions section over the account's decisions service: loads on creation and on a change
// of task (a late answer for another task is dropped), removes at once and reloads when the server
// refuses. Only `canEdit` users get the remove control.
TaskDecisionsSection* makeBoundDecisionsSection(StateContainer& state, const Task& task, bool canEdit);

// Whether a screenshot address from a task's body may be fetched or opened: http or https with a
// host that is not loopback, private or link-local.
bool taskScreenshotAddressAllowed(const QString& url);

} // namespace tolvik
