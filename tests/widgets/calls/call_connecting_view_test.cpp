#include "widgets/calls/incoming_call_views.h"

#include "widgets/calls/call_controls.h"
#include "widgets/calls/graphics/ripple_avatar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace call_connecting_view_test {

TEST(CallConnectingView, IsCompactBelow640PointsOfHeight)
{
    struct Case
    {
        int height;
        bool compact;
        int avatar;
        int endArea;
    };
    for (const Case c : {Case{639, true, 96, 56}, Case{640, false, 150, 110}}) {
        SCOPED_TRACE(c.height);
        CallConnectingView view(QStringLiteral("Ada"), QStringLiteral("u-ada"), QString(), false, std::nullopt);
        view.resize(400, c.height);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_EQ(view.compact(), c.compact);
        auto* avatar = view.findChild<RippleAvatar*>(QStringLiteral("callConnecting.avatar"));
        ASSERT_NE(avatar, nullptr);
        EXPECT_EQ(avatar->avatar()->diameter(), c.avatar);
        auto* endArea = view.findChild<QWidget*>(QStringLiteral("callConnecting.endArea"));
        ASSERT_NE(endArea, nullptr);
        EXPECT_EQ(endArea->height(), c.endArea);
    }
}

TEST(CallConnectingView, TheEndButtonGivesTheAnswerUpAndAnEmptySubtitleLeavesNoLine)
{
    CallConnectingView view(QStringLiteral("Ada"), QStringLiteral("u-ada"), QString(), true, QString());
    view.resize(400, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.subtitleLine(), nullptr);
    auto* status = view.findChild<QLabel*>(QStringLiteral("callConnecting.status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Connecting…"));
    ASSERT_NE(view.cancelButton(), nullptr);
    EXPECT_EQ(view.cancelButton()->tone(), CallControlTone::end);
    QSignalSpy cancels(&view, &CallConnectingView::cancelRequested);
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton, {}, view.cancelButton()->rect().center());
    EXPECT_EQ(cancels.count(), 1);

    CallConnectingView withSubtitle(QStringLiteral("Ada"), QString(), QString(), false, QStringLiteral("Design team"));
    ASSERT_NE(withSubtitle.subtitleLine(), nullptr);
    EXPECT_EQ(withSubtitle.subtitleLine()->text(), QStringLiteral("Design team"));
}

} // namespace call_connecting_view_test
} // namespace tolvik
