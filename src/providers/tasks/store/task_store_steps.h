#pragma once

#include "providers/tasks/store/task_store_types.h"

namespace tolvik {

class AliveToken;

// What the task store lends its parts and nobody else: its services and the steps over its one
// state. The store implements it privately and hands it to each part it makes, so a widget that
// holds the store cannot set its state around the parts.
class TaskStoreSteps
{
public:
    // Every state a part sets goes through the store: expansions of tasks no longer held drop.
    virtual void setTaskState(TaskState next) = 0;
    virtual void replaceTask(const Task& task) = 0;
    virtual QList<Task> withHeldBlockers(QList<Task> tasks) const = 0;
    virtual QSet<QString> pendingDeletionIds() const = 0;

    virtual std::optional<QString> activeWorkspaceId() const = 0;
    virtual std::optional<QString> signedInUserId() const = 0;
    virtual bool isOnline() const = 0;
    virtual QString cacheScope() const = 0;
    virtual std::optional<QString> cacheUserId() const = 0;

    virtual Clock& clock() const = 0;
    virtual Scheduler& scheduler() const = 0;
    virtual TaskService* taskService() const = 0;
    virtual TaskCacheHelper* cache() const = 0;
    virtual OfflineTaskSyncService* offline() const = 0;
    // The write chain if one was made yet (reads that must not make it).
    virtual TaskWriteChain* madeWrites() const = 0;
    // The chain's retry waits.
    virtual TaskSyncFailures::Delay retryDelay() const = 0;
    // Guards callbacks that may outlive the store.
    virtual AliveToken& alive() = 0;

protected:
    ~TaskStoreSteps() = default;
};

} // namespace tolvik
