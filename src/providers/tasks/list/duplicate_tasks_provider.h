#pragma once

#include "models/tasks/list/duplicate_task_titles.h"
#include "providers/state/computed.h"

#include <QList>

namespace tolvik {

// The duplicate groups of the task store's loaded tasks (findDuplicateTaskGroups). Computed again
// only when the store's task list itself changes; a change elsewhere in the store spares it.
extern const Computed<QList<DuplicateTaskGroup>> duplicateTaskGroupsProvider;

} // namespace tolvik
