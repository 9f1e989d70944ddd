#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/access/work_above_step.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QTest>

#include <stdexcept>

namespace tolvik {

namespace {

AboveItem workAboveItem(const QString& id, const QString& role, ResourceType type = ResourceType::Task)
{
    AboveItem item;
    item.resourceId = id;
    item.title = id.toUpper();
    item.role = role;
    item.resourceType = type;
    return item;
}

TEST(WorkAboveStepTest, LabelsByTypeAndRole)
{
    const struct
    {
        AboveItem item;
        QString label;
    } cases[] = {
        {workAboveItem(QStringLiteral("g"), QStringLiteral("goal")), QStringLiteral("Goal: G")},
        {workAboveItem(QStringLiteral("s"), QStringLiteral("strategy")), QStringLiteral("Strategy: S")},
        {workAboveItem(QStringLiteral("m"), QStringLiteral("milestone")), QStringLiteral("Milestone: M")},
        {workAboveItem(QStringLiteral("p"), QStringLiteral("project")), QStringLiteral("Project: P")},
        {workAboveItem(QStringLiteral("x"), QStringLiteral("epic")), QStringLiteral("Task: X")},
        {workAboveItem(QStringLiteral("d"), QStringLiteral("goal"), ResourceType::Document), QStringLiteral("Page: D")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aboveLabel(c.item), c.label);
}

TEST(WorkAboveStepTest, SharesOnlyTheTickedInOrderAndIsInertWhileBusy)
{
    QList<QList<AboveItem>> shared;
    int skips = 0;
    bool fail = true;
    bool hold = false;
    WorkAboveStepConfig config;
    config.name = QStringLiteral("Bo");
    config.items = {workAboveItem(QStringLiteral("a"), QStringLiteral("goal")),
                    workAboveItem(QStringLiteral("b"), QStringLiteral("task")),
                    workAboveItem(QStringLiteral("c"), QStringLiteral("project"))};
    config.onShare = [&](QList<AboveItem> items) -> QCoro::Task<void> {
        shared.append(items);
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (fail)
            throw std::runtime_error("Exception: Couldn't share 1 of them. Retry?");
    };
    config.onSkip = [&] { ++skips; };
    WorkAboveStep step(config);
    step.resize(360, 400);
    step.show();

    EXPECT_FALSE(step.shareButton()->isInteractive());
    QTest::mouseClick(step.line(QStringLiteral("c")), Qt::LeftButton);
    EXPECT_TRUE(step.shareButton()->isInteractive());
    QTest::mouseClick(step.line(QStringLiteral("c")), Qt::LeftButton);
    EXPECT_FALSE(step.shareButton()->isInteractive());
    step.toggle(QStringLiteral("c"));
    step.toggle(QStringLiteral("a"));

    test::waitForTask(step.share());
    ASSERT_EQ(shared.size(), 1);
    ASSERT_EQ(shared[0].size(), 2);
    EXPECT_EQ(shared[0][0].resourceId, QStringLiteral("a"));
    EXPECT_EQ(shared[0][1].resourceId, QStringLiteral("c"));
    EXPECT_EQ(step.error(), QStringLiteral("Couldn't share 1 of them. Retry?"));
    EXPECT_EQ(step.ticked().size(), 2);

    // A new list keeps the ticks by id; busy, nothing toggles or skips.
    step.setItems({workAboveItem(QStringLiteral("c"), QStringLiteral("project")),
                   workAboveItem(QStringLiteral("b"), QStringLiteral("task"))});
    fail = false;
    hold = true;
    auto running = step.share();
    EXPECT_TRUE(step.isBusy());
    EXPECT_FALSE(step.error());
    QTest::mouseClick(step.line(QStringLiteral("b")), Qt::LeftButton);
    step.skipButton()->activate();
    EXPECT_FALSE(step.ticked().contains(QStringLiteral("b")));
    EXPECT_EQ(skips, 0);
    hold = false;
    test::waitForTask(std::move(running));
    ASSERT_EQ(shared.size(), 2);
    ASSERT_EQ(shared[1].size(), 1);
    EXPECT_EQ(shared[1][0].resourceId, QStringLiteral("c"));
    EXPECT_FALSE(step.error());
    step.skipButton()->activate();
    EXPECT_EQ(skips, 1);
}

} // namespace

} // namespace tolvik
