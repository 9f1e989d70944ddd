#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/records/task_patch.h"
#include "utils/json/json.h"

#include <QStringList>

namespace tolvik {

struct EntityDraft;

// The wire keys a task's entity draft carries, in their order; every other
// field of a task is never drafted.
const QStringList& draftableTaskKeys();

// The task as the draft would make it: each draftable key of the snapshot read
// by its own rule; a value of the wrong kind keeps the task's own, a null clears
// the planning role, the estimate and the two dates.
Task taskWithDraft(const Task& task, const EntityDraft& draft);

// The page's change set as the draft stores it: draftable keys only, in their
// given order; times as ISO-8601 text, enumerations by their wire value.
Json taskDraftChanges(const TaskPatchMap& changes);

} // namespace tolvik
