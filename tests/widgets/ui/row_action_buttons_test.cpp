#include "control_test_support.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/row_action_buttons.h"

#include <gtest/gtest.h>

#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace {

TEST(RestoreButton, RunsTheRestoreOnceUntilItEnds)
{
    int runs = 0;
    Completer<void> done;
    RestoreButton button([&]() -> QCoro::Task<void> {
        ++runs;
        co_await done.task();
    });
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isBusy());
    EXPECT_FALSE(button.isInteractive());
    QTest::mouseClick(&button, Qt::LeftButton);
    test::waitForTask(button.restore()); // busy: returns at once
    EXPECT_EQ(runs, 1);
    done.complete();
    QApplication::processEvents();
    EXPECT_FALSE(button.isBusy());
    EXPECT_TRUE(button.isInteractive());
}

TEST(RestoreButton, AFailureEndsBusyAndIsRaisedAgain)
{
    RestoreButton button([]() -> QCoro::Task<void> {
        throw std::runtime_error("gone");
        co_return;
    });
    EXPECT_THROW(test::waitForTask(button.restore()), std::runtime_error);
    EXPECT_FALSE(button.isBusy());
}

TEST(FollowToggle, LabelsActionsAndTheLock)
{
    int toggles = 0;
    FollowToggle toggle(QStringLiteral("goal-follow"));
    EXPECT_EQ(toggle.objectName(), QStringLiteral("goal-follow"));
    QObject::connect(&toggle, &AppInteraction::tapped, [&] { ++toggles; });

    toggle.setFollowState(false, QString(), false);
    EXPECT_EQ(toggle.label(), QStringLiteral("Follow"));
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Follow"));
    toggle.activate();
    EXPECT_EQ(toggles, 1);

    toggle.setFollowState(true, QString(), true);
    EXPECT_EQ(toggle.label(), QStringLiteral("Following"));
    EXPECT_TRUE(toggle.spinnerShown());
    toggle.activate(); // busy: no action
    EXPECT_EQ(toggles, 1);

    const QString reason = QStringLiteral("You own this, so you follow it");
    for (bool following : {false, true}) {
        toggle.setFollowState(following, reason, false);
        EXPECT_EQ(toggle.label(), QStringLiteral("Following: ") + reason);
        EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Following: ") + reason);
        EXPECT_EQ(toggle.toolTip(), reason);
        EXPECT_FALSE(toggle.isInteractive());
        toggle.activate();
    }
    EXPECT_EQ(toggles, 1);
}

TEST(CommentActions, ShowsOnlyTheGivenActions)
{
    int deletes = 0;
    CommentActions onlyDelete(false, true);
    QObject::connect(&onlyDelete, &CommentActions::deleteRequested, [&] { ++deletes; });
    EXPECT_EQ(onlyDelete.findChild<Pressable*>(QStringLiteral("comment-reply")), nullptr);
    auto* del = onlyDelete.findChild<Pressable*>(QStringLiteral("comment-delete"));
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->accessibleName(), QStringLiteral("Delete"));
    del->activate();
    EXPECT_EQ(deletes, 1);

    CommentActions both(true, true);
    EXPECT_EQ(both.findChildren<Pressable*>().size(), 2);
    int replies = 0;
    QObject::connect(&both, &CommentActions::replyRequested, [&] { ++replies; });
    both.findChild<Pressable*>(QStringLiteral("comment-reply"))->activate();
    EXPECT_EQ(replies, 1);
}

TEST(InlineRetryButton, TooltipLabelAndDisabledIgnoresTaps)
{
    int retries = 0;
    InlineRetryButton retry(QStringLiteral("Could not save"), QStringLiteral("Retry saving Notes"));
    QObject::connect(&retry, &AppInteraction::tapped, [&] { ++retries; });
    EXPECT_EQ(retry.toolTip(), QStringLiteral("Could not save"));
    EXPECT_EQ(retry.accessibleName(), QStringLiteral("Retry saving Notes"));
    retry.activate();
    EXPECT_EQ(retries, 1);
    retry.setInteractionEnabled(false);
    EXPECT_FALSE(retry.isInteractive());
    retry.activate();
    EXPECT_EQ(retries, 1);
}

} // namespace
} // namespace tolvik
