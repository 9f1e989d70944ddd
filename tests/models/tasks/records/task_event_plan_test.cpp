#include "models/tasks/records/task_event_plan.h"

#include <gtest/gtest.h>

#include <QHash>

namespace tolvik {

namespace {

const Instant kPlanT0 = Instant::fromSeconds(1714557600);

TaskChangedEvent planEvent(const QString& taskId, const QString& action = QStringLiteral("updated"),
                           std::optional<QString> actor = QStringLiteral("bob"),
                           std::optional<Instant> at = kPlanT0)
{
    TaskChangedEvent event;
    event.taskId = taskId;
    event.action = action;
    event.actorId = std::move(actor);
    event.updatedAt = at;
    return event;
}

} // namespace

TEST(TaskEventNeedsRefetchTest, SkipsOnlyOwnEchoesTheLocalCopyHasCaughtUpWith)
{
    const Instant earlier = kPlanT0.plusMillis(-1000);
    const Instant later = kPlanT0.plusMillis(1000);
    struct Case
    {
        const char* name;
        std::optional<QString> actor;
        std::optional<QString> me;
        std::optional<Instant> eventTime;
        std::optional<Instant> localTime;
        bool refetch;
    };
    const QList<Case> cases = {
        {"own, same time", "ada", "ada", kPlanT0, kPlanT0, false},
        {"own, local newer", "ada", "ada", kPlanT0, later, false},
        {"own, local older", "ada", "ada", kPlanT0, earlier, true},
        {"own, event without time", "ada", "ada", std::nullopt, kPlanT0, true},
        {"own, task not held", "ada", "ada", kPlanT0, std::nullopt, true},
        {"another user", "bob", "ada", kPlanT0, later, true},
        {"no actor", std::nullopt, "ada", kPlanT0, later, true},
        {"nobody signed in", "ada", std::nullopt, kPlanT0, later, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskEventNeedsRefetch(c.actor, c.me, c.eventTime, c.localTime), c.refetch) << c.name;
}

TEST(PlanTaskEventBatchTest, PlansEachTaskByItsEventsInFirstSeenOrder)
{
    const QHash<QString, Instant> local = {{"echo", kPlanT0}, {"stale", kPlanT0.plusMillis(-5)}};
    const TaskUpdatedAtLookup lookup = [&local](const QString& id) -> std::optional<Instant> {
        if (local.contains(id))
            return local.value(id);
        return std::nullopt;
    };
    const QList<TaskChangedEvent> events = {
        planEvent("b"),                                  // another user: read
        planEvent("gone"),                               // changed, then deleted: removed
        planEvent("echo", "updated", "ada"),             // own echo the local copy has: dropped
        planEvent("back", "deleted"),                    // deleted, then changed: read
        planEvent("b"),
        planEvent("gone", "deleted"),
        planEvent("back", "updated", "ada"),
        planEvent("stale", "updated", "ada"),            // own, local older: read
        planEvent("untimed", "updated", "ada", std::nullopt), // own without time: read
    };
    const TaskEventPlan plan = planTaskEventBatch(events, QStringLiteral("ada"), lookup);
    EXPECT_EQ(plan.removeIds, QStringList{"gone"});
    EXPECT_EQ(plan.refetchIds, (QStringList{"b", "back", "stale", "untimed"}));
    EXPECT_FALSE(plan.catchUp);
}

TEST(PlanTaskEventBatchTest, AnEchoGroupIsReadWhenAnyOfItsEventsNeedsIt)
{
    const TaskUpdatedAtLookup lookup = [](const QString&) -> std::optional<Instant> { return kPlanT0; };
    const QList<TaskChangedEvent> events = {planEvent("t", "updated", "ada"),
                                            planEvent("t", "updated", "ada", kPlanT0.plusMillis(1))};
    EXPECT_EQ(planTaskEventBatch(events, QStringLiteral("ada"), lookup).refetchIds, QStringList{"t"});
    EXPECT_TRUE(planTaskEventBatch(events.mid(0, 1), QStringLiteral("ada"), lookup).refetchIds.isEmpty());
}

TEST(PlanTaskEventBatchTest, MoreThanTwentyReadsBecomeOneCatchUpButRemovalsStay)
{
    const TaskUpdatedAtLookup none = [](const QString&) -> std::optional<Instant> { return std::nullopt; };
    for (const int changed : {20, 21}) {
        QList<TaskChangedEvent> events{planEvent("dead", "deleted")};
        for (int i = 0; i < changed; ++i)
            events.append(planEvent(QStringLiteral("t%1").arg(i)));
        const TaskEventPlan plan = planTaskEventBatch(events, QStringLiteral("ada"), none);
        EXPECT_EQ(plan.removeIds, QStringList{"dead"}) << changed;
        EXPECT_EQ(plan.catchUp, changed > 20) << changed;
        EXPECT_EQ(plan.refetchIds.size(), changed > 20 ? 0 : changed) << changed;
    }
}

} // namespace tolvik
