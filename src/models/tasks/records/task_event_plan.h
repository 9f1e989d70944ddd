#pragma once

#include "models/tasks/records/task_changed_event.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

// What one batch of task change events asks of the store.
struct TaskEventPlan
{
    // Tasks whose subtree goes, in the order they first occur in the batch.
    QStringList removeIds;
    // Tasks read again, in the same order.
    QStringList refetchIds;
    // Too many reads: one full list read instead.
    bool catchUp = false;

    bool operator==(const TaskEventPlan&) const = default;
};

// More single reads than this in one batch become one full read.
inline constexpr qsizetype kTaskEventMaxRefetches = 20;

// Whether an event must be read again: always, except for the user's own change when both times
// are known and the local copy is as new as the event.
bool taskEventNeedsRefetch(const std::optional<QString>& actorId, const std::optional<QString>& currentUserId,
                           const std::optional<Instant>& eventTime, const std::optional<Instant>& localTime);

// The local `updatedAt` of a task id; none when the store does not hold it.
using TaskUpdatedAtLookup = std::function<std::optional<Instant>(const QString& taskId)>;

// Plans a batch per task: a last "deleted" removes it, an earlier "deleted" reads it again
// (it came back), any other change reads it unless every event is an echo of the user's own write.
// The lookup is asked only for tasks whose events carry the user's own change with a time.
TaskEventPlan planTaskEventBatch(const QList<TaskChangedEvent>& events, const std::optional<QString>& currentUserId,
                                 const TaskUpdatedAtLookup& localUpdatedAt);

} // namespace tolvik
