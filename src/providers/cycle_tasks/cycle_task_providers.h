#pragma once

// Each cycle's tasks and progress, from the task store's list (providers/cycles/cycles_state.h has
// the cycles, settings and report).

#include "models/cycles/cycle_progress.h"
#include "models/tasks/records/task.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace tolvik {

// The task store's tasks grouped by cycle id, in the store's order; made anew with each task list.
struct CycleTaskIndex
{
    std::shared_ptr<const QHash<QString, QList<Task>>> byCycle;
    // A new index is a new value: the lists in it are compared by their readers.
    bool operator==(const CycleTaskIndex& other) const { return byCycle == other.byCycle; }
};

// Follows only the task store's list of tasks.
extern const Computed<CycleTaskIndex> cycleTaskIndexProvider;
// The store's tasks whose cycle is the id, in the store's order.
extern const FamilyProvider<ComputedNotifier<QList<Task>>, QString> tasksInCycleProvider;
// computeCycleProgress over those tasks with the settings' default estimate.
extern const FamilyProvider<ComputedNotifier<CycleProgress>, QString> cycleProgressProvider;

// The values above made anew in a scope, for a scope that brings its own task store.
std::vector<ProviderOverride> cycleTaskProvidersInScope();

} // namespace tolvik
