#include "providers/cycle_tasks/cycle_task_providers.h"

#include "providers/cycles/cycles_state.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"

namespace tolvik {

namespace {

// Only the store's list: a change of filters, view or save marks leaves it as it was.
const Computed<QList<Task>> cycleStoreTasksProvider{"cycleStoreTasksProvider",
                                                     [](Watch& w) { return w.watch(taskProvider).tasks; }};

} // namespace

const Computed<CycleTaskIndex> cycleTaskIndexProvider{"cycleTaskIndexProvider", [](Watch& w) {
    auto byCycle = std::make_shared<QHash<QString, QList<Task>>>();
    for (const Task& task : w.watch(cycleStoreTasksProvider)) {
        const std::optional<QString>& cycleId = task->cycleId;
        if (cycleId && !cycleId->isEmpty())
            (*byCycle)[*cycleId].append(task);
    }
    return CycleTaskIndex{std::move(byCycle)};
}};

const FamilyProvider<ComputedNotifier<QList<Task>>, QString> tasksInCycleProvider{
    "tasksInCycleProvider", [](StateContainer& c, const QString& id) {
        return ComputedNotifier<QList<Task>>::create(c, [id](Watch& w) {
            // Unchanged tasks keep their records, so an untouched cycle compares equal cheaply.
            return w.watch(cycleTaskIndexProvider).byCycle->value(id);
        });
    }};

const FamilyProvider<ComputedNotifier<CycleProgress>, QString> cycleProgressProvider{
    "cycleProgressProvider", [](StateContainer& c, const QString& id) {
        return ComputedNotifier<CycleProgress>::create(c, [id](Watch& w) {
            return computeCycleProgress(w.watch(tasksInCycleProvider(id)), w.watch(cycleDefaultEstimateHoursProvider));
        });
    }};

std::vector<ProviderOverride> cycleTaskProvidersInScope()
{
    return {cycleStoreTasksProvider.inScope(), cycleTaskIndexProvider.inScope(), tasksInCycleProvider.inScope(),
            cycleProgressProvider.inScope()};
}

} // namespace tolvik
