#include "providers/tasks/task_notifier.h"

#include "services/tasks/task_service.h"

#include <QPointer>

namespace tolvik {

std::unique_ptr<TaskWriteChain> TaskNotifier::makeWriteChain()
{
    Q_ASSERT(_taskService);
    TaskService* service = _taskService;
    QPointer<TaskNotifier> self(this);
    auto isCreating = [self](const QString& taskId) { return self && !self->isDisposed() && self->mayBeCreating(taskId); };
    // The edits replay a failure themselves; until then a retry has nothing to send.
    auto replay = [](TaskSyncFailure) -> QCoro::Task<void> { co_return; };
    auto reconcile = [self](const QString& taskId) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            static_cast<void>(co_await self->loadTaskDetail(taskId));
    };
    auto send = [service](const QString& taskId, const TaskPatchMap& fields,
                          const std::optional<QString>& etag) -> QCoro::Task<TaskSendOutcome> {
        co_return co_await service->sendTaskPatch(taskId, fields, etag);
    };
    return std::make_unique<TaskWriteChain>(_retryDelay, *service, std::move(isCreating), std::move(replay),
                                            std::move(reconcile), std::move(send));
}

} // namespace tolvik
