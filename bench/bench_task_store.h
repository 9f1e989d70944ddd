#pragma once

#include "models/user/user.h"
#include "providers/state/provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/backend/backend_json_client.h"
#include "services/tasks/task_service.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tolvik::bench {

// A scheduler whose timers never fire: the benches time the store's own work, not its debounces.
class StillScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

// What a bench's task store for `userId` takes: the app's clock, timers that never fire, and no
// service or cache unless the caller adds one.
inline TaskNotifierDeps stillTaskStoreDeps(Scheduler& scheduler, AccountSlots& slots, const QString& userId)
{
    TaskNotifierDeps deps;
    deps.clock = &Clock::instance();
    deps.scheduler = &scheduler;
    deps.slots = &slots;
    deps.signedInUserId = [userId] { return std::optional<QString>(userId); };
    return deps;
}

// A window scope's task store made over stillTaskStoreDeps: what the task views read, with
// nothing behind it.
inline ProviderOverride stillTaskStoreInScope(Scheduler& scheduler, AccountSlots& slots, const QString& userId)
{
    return taskProvider.overrideWith([&scheduler, &slots, userId](StateContainer&) {
        return std::make_unique<TaskNotifier>(stillTaskStoreDeps(scheduler, slots, userId));
    });
}

// A task store for `userId` over a task service that nobody signed in to: every send fails at
// once and nothing leaves the process.
struct SignedOutTaskStore
{
    explicit SignedOutTaskStore(const QString& userId = QStringLiteral("user-1"))
        : service(BackendJsonClient([] { return std::optional<QString>(); }, QStringLiteral("/api/v1/tasks")),
                  []() -> QCoro::Task<std::optional<User>> { co_return std::nullopt; }, Clock::instance(),
                  [userId] { return std::optional<QString>(userId); })
        , store(deps(userId))
    {
    }

    StillScheduler scheduler;
    AccountSlots slots;
    TaskService service;
    TaskNotifier store;

private:
    TaskNotifierDeps deps(const QString& userId)
    {
        TaskNotifierDeps made = stillTaskStoreDeps(scheduler, slots, userId);
        made.service = &service;
        return made;
    }
};

} // namespace tolvik::bench
