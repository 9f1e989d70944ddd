#include "widgets/tasks/row/task_follow_button.h"

#include "widgets/ui/controls/row_action_buttons.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

TEST(TaskFollowButtonTest, ShowsItsStateAndTellsTapsUnlessLockedOrBusy)
{
    TaskFollowButton button;
    QSignalSpy taps(&button, &TaskFollowButton::toggleRequested);
    ASSERT_EQ(button.toggle()->objectName(), QStringLiteral("task-follow"));

    struct Case
    {
        const char* what;
        bool following;
        QString lockReason;
        bool busy;
        QString label;
        bool shownFollowing;
        bool tapTold;
    };
    const Case cases[] = {
        {"follow", false, QString(), false, QStringLiteral("Follow"), false, true},
        {"following", true, QString(), false, QStringLiteral("Following"), true, true},
        {"locked by ownership", false, QStringLiteral("You own this, so you follow it"), false,
         QStringLiteral("Following: You own this, so you follow it"), true, false},
        {"busy", false, QString(), true, QStringLiteral("Follow"), false, false},
    };
    for (const Case& c : cases) {
        taps.clear();
        button.setFollowState(c.following, c.lockReason, c.busy);
        EXPECT_EQ(button.label(), c.label) << c.what;
        EXPECT_EQ(button.isFollowingShown(), c.shownFollowing) << c.what;
        button.toggle()->activate();
        ASSERT_EQ(taps.size(), c.tapTold ? 1 : 0) << c.what;
        if (c.tapTold)
            EXPECT_EQ(taps.first().first().toBool(), c.following) << c.what << ": the state shown at the tap";
    }
}

} // namespace
} // namespace tolvik
