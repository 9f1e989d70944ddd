#include "services/tasks/offline_task_sync_service.h"

#include <stdexcept>

namespace tolvik {

OfflineTaskSyncService::OfflineTaskSyncService(TaskCacheHelper& cache, TaskService& tasks, SessionRefresh refreshSession)
    : _cache(cache)
    , _tasks(tasks)
    , _refreshSession(std::move(refreshSession))
{
}

OfflineTaskSyncService::~OfflineTaskSyncService() = default;

QCoro::Task<OfflineReplayReport> OfflineTaskSyncService::syncPendingTasks(std::optional<QString>)
{
    throw std::logic_error("not yet");
    co_return OfflineReplayReport{};
}

QCoro::Task<bool> OfflineTaskSyncService::discardQueuedRow(QString)
{
    throw std::logic_error("not yet");
    co_return false;
}

} // namespace tolvik
