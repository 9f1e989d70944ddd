#pragma once

#include "models/user/user.h"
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

namespace tolvik::bench {

// A scheduler whose timers never fire: the benches time the store's own work, not its debounces.
class StillScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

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
        TaskNotifierDeps made;
        made.clock = &Clock::instance();
        made.scheduler = &scheduler;
        made.slots = &slots;
        made.service = &service;
        made.signedInUserId = [userId] { return std::optional<QString>(userId); };
        return made;
    }
};

} // namespace tolvik::bench
