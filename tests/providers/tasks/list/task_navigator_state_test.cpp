#include "providers/tasks/list/task_navigator_state.h"

#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {
namespace {

Task stateTask(const QString& id)
{
    TaskData data;
    data.id = id;
    data.title = id;
    return Task(std::move(data));
}

// A navigator state over a fake store: `held` parents have children; each read waits on a
// completer the test finishes.
class TaskNavigatorStateTest : public ::testing::Test
{
protected:
    TaskNavigatorStateTest()
        : nav(
              [this](QString taskId) -> QCoro::Task<bool> {
                  reads.append(taskId);
                  Completer<bool> done;
                  pending.insert(taskId, done);
                  return done.task();
              },
              [this](const QString& taskId) { return held.contains(taskId); })
    {
    }

    void finish(const QString& taskId, bool ok)
    {
        pending.take(taskId).complete(ok);
        QCoreApplication::processEvents();
    }

    QStringList reads;
    QMap<QString, Completer<bool>> pending;
    QSet<QString> held;
    TaskNavigatorState nav;
};

TEST_F(TaskNavigatorStateTest, ExpandingReadsChildrenOnlyWhenNoneAreHeldAndCollapsingKeepsThem)
{
    held.insert("loaded");
    nav.toggleExpand(stateTask("loaded"));
    EXPECT_TRUE(nav.state().expanded.contains("loaded"));
    EXPECT_TRUE(reads.isEmpty()) << "children already held";

    nav.toggleExpand(stateTask("fresh"));
    EXPECT_EQ(reads, QStringList{"fresh"});
    EXPECT_EQ(nav.state().loadingChildren, QSet<QString>{"fresh"});
    nav.toggleExpand(stateTask("fresh"));
    EXPECT_FALSE(nav.state().expanded.contains("fresh"));
    EXPECT_EQ(reads.size(), 1) << "collapsing reads nothing";
    finish("fresh", true);
    EXPECT_TRUE(nav.state().loadingChildren.isEmpty());
    EXPECT_TRUE(nav.state().failedChildren.isEmpty());
}

TEST_F(TaskNavigatorStateTest, AFailedReadIsOnlyFailedAndARetryLoadsAgainThenClears)
{
    nav.toggleExpand(stateTask("t"));
    finish("t", false);
    EXPECT_EQ(nav.state().failedChildren, QSet<QString>{"t"});
    EXPECT_TRUE(nav.state().loadingChildren.isEmpty());

    QCoro::Task<void> retry = nav.loadChildren("t");
    EXPECT_EQ(nav.state().loadingChildren, QSet<QString>{"t"});
    EXPECT_TRUE(nav.state().failedChildren.isEmpty()) << "never loading and failed at once";
    finish("t", true);
    EXPECT_TRUE(retry.isReady());
    EXPECT_TRUE(nav.state().loadingChildren.isEmpty());
    EXPECT_TRUE(nav.state().failedChildren.isEmpty());
}

TEST_F(TaskNavigatorStateTest, FollowingTheRouteSelectsAndExpandsOnceForEachNewTask)
{
    held.insert("a");
    nav.select(TaskEntityKind::document, "d1");
    nav.followRoute(QStringLiteral("a"));
    EXPECT_EQ(nav.state().selectedKind, TaskEntityKind::task);
    EXPECT_EQ(nav.state().selectedId, "a");
    EXPECT_TRUE(nav.state().expanded.contains("a"));
    EXPECT_TRUE(reads.isEmpty());

    // The user collapses it and selects elsewhere; the same route again changes nothing.
    nav.toggleExpand(stateTask("a"));
    nav.select(TaskEntityKind::chat, "room");
    nav.followRoute(QStringLiteral("a"));
    EXPECT_FALSE(nav.state().expanded.contains("a"));
    EXPECT_EQ(nav.state().selectedId, "room");

    // Another task page expands it even though the user collapsed it before, and reads its children.
    nav.followRoute(QStringLiteral("b"));
    nav.followRoute(std::nullopt);
    EXPECT_EQ(nav.state().selectedId, "b");
    EXPECT_EQ(reads, QStringList{"b"});
    finish("b", true);
    nav.toggleExpand(stateTask("b"));
    nav.followRoute(QStringLiteral("a"));
    EXPECT_TRUE(nav.state().expanded.contains("a")) << "a route back to a expands it again";
}

TEST_F(TaskNavigatorStateTest, DocumentNodesToggleUnderTheirOwnIds)
{
    nav.toggleDocument("d1");
    EXPECT_EQ(nav.state().expanded, QSet<QString>{"doc:d1"});
    nav.toggleDocument("d1");
    EXPECT_TRUE(nav.state().expanded.isEmpty());
}

} // namespace
} // namespace tolvik
