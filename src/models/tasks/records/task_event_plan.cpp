#include "models/tasks/records/task_event_plan.h"

#include <QHash>

#include <utility>

namespace tolvik {

bool taskEventNeedsRefetch(const std::optional<QString>& actorId, const std::optional<QString>& currentUserId,
                           const std::optional<Instant>& eventTime, const std::optional<Instant>& localTime)
{
    const bool ownChange = actorId && currentUserId && *actorId == *currentUserId;
    if (!ownChange || !eventTime || !localTime)
        return true;
    return *localTime < *eventTime;
}

TaskEventPlan planTaskEventBatch(const QList<TaskChangedEvent>& events, const std::optional<QString>& currentUserId,
                                 const TaskUpdatedAtLookup& localUpdatedAt)
{
    // Groups by task id in first-seen order; each group is the indexes of its events.
    QStringList order;
    QHash<QString, QList<qsizetype>> groups;
    groups.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QString& taskId = events.at(i).taskId;
        auto it = groups.find(taskId);
        if (it == groups.end()) {
            order.append(taskId);
            it = groups.insert(taskId, {});
        }
        it->append(i);
    }

    const QString deleted = QStringLiteral("deleted");
    TaskEventPlan plan;
    for (const QString& taskId : order) {
        const QList<qsizetype>& group = groups.value(taskId);
        if (events.at(group.last()).action == deleted) {
            plan.removeIds.append(taskId);
            continue;
        }
        bool refetch = false;
        for (const qsizetype index : group)
            refetch = refetch || events.at(index).action == deleted;
        std::optional<std::optional<Instant>> local; // looked up once, and only when an event needs it
        for (qsizetype k = 0; k < group.size() && !refetch; ++k) {
            const TaskChangedEvent& event = events.at(group.at(k));
            const bool ownWithTime = event.actorId && currentUserId && *event.actorId == *currentUserId
                                     && event.updatedAt.has_value();
            if (ownWithTime && !local)
                local = localUpdatedAt ? localUpdatedAt(taskId) : std::nullopt;
            refetch = taskEventNeedsRefetch(event.actorId, currentUserId, event.updatedAt,
                                            local.value_or(std::nullopt));
        }
        if (refetch)
            plan.refetchIds.append(taskId);
    }

    if (plan.refetchIds.size() > kTaskEventMaxRefetches) {
        plan.refetchIds.clear();
        plan.catchUp = true;
    }
    return plan;
}

} // namespace tolvik
