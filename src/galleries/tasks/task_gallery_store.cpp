#include "galleries/tasks/task_gallery_store.h"

#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"

namespace tolvik {

TimerHandle TaskGalleryScheduler::singleShot(qint64, std::function<void()> callback)
{
    if (!_runAtOnce)
        return TimerHandle(std::make_shared<bool>(false));
    callback();
    return TimerHandle(); // it ran already: nothing is left to cancel
}

TimerHandle TaskGalleryScheduler::periodic(qint64, std::function<void()>)
{
    return TimerHandle(std::make_shared<bool>(false));
}

TaskGalleryStore::TaskGalleryStore(std::vector<ProviderOverride> extra, TaskGalleryStoreOptions options)
    : scheduler(options.runTimersAtOnce)
{
    std::vector<ProviderOverride> overrides = taskListProvidersInScope();
    for (ProviderOverride& o : extra)
        overrides.push_back(std::move(o));
    if (options.rulesKnowUser)
        overrides.push_back(taskRulesUserIdProvider.overrideWithValue(std::optional<QString>(kTaskGalleryUser)));
    overrides.push_back(taskRulesClockProvider.overrideWith(
        [this](StateContainer&) { return std::make_unique<ValueNotifier<Clock*>>(&clock); }));
    const bool signedIn = options.signedIn;
    overrides.push_back(taskProvider.overrideWith([this, signedIn](StateContainer&) {
        TaskNotifierDeps deps;
        deps.clock = &clock;
        deps.scheduler = &scheduler;
        deps.slots = &slots;
        if (signedIn)
            deps.signedInUserId = [] { return std::optional<QString>(kTaskGalleryUser); };
        return std::make_unique<TaskNotifier>(std::move(deps));
    }));
    scope = std::make_unique<StateContainer>(root, std::move(overrides));
}

TaskGalleryStore::~TaskGalleryStore() = default;

TaskNotifier& TaskGalleryStore::store()
{
    return scope->read(taskProvider);
}

} // namespace tolvik
