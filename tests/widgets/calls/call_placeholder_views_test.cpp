#include "widgets/calls/placeholders/call_placeholder_views.h"

#include "widgets/calls/graphics/ripple_avatar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace call_placeholder_views_test {

TEST(CallPlaceholderView, AvatarsFollowTheAreasShortestSideUpToTheirCaps)
{
    struct Case
    {
        const char* name;
        QSizeF area;
        double rippleBase;
        double portrait;
    };
    const Case cases[] = {
        {"small", QSizeF(200, 600), 80, 48},
        {"large", QSizeF(1600, 900), 190, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(CallPlaceholderView::rippleBase(c.area), c.rippleBase);
        EXPECT_DOUBLE_EQ(CallPlaceholderView::portraitDiameter(c.area), c.portrait);
    }
    EXPECT_NEAR(CallPlaceholderView::rippleBase(QSizeF(200, 200)) * 0.88, 70.4, 1e-9);
    EXPECT_NEAR(CallPlaceholderView::rippleBase(QSizeF(1600, 900)) * 0.88, 167.2, 1e-9);
}

TEST(CallPreJoinView, OffersStartOrRetryOnlyWhenNeitherBusyNorJoined)
{
    struct Case
    {
        const char* name;
        bool busy;
        bool joined;
        bool attempted;
        const char* button;
    };
    const Case cases[] = {
        {"first start", false, false, false, "Start Call"},
        {"after an attempt", false, false, true, "Retry"},
        {"busy", true, false, true, nullptr},
        {"joined", false, true, false, nullptr},
    };
    CallPreJoinView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setInputs({QStringLiteral("Ready to join"), QStringLiteral("abc-123"), c.busy, c.joined, c.attempted});
        if (!c.button) {
            EXPECT_EQ(view.startButton(), nullptr);
            continue;
        }
        ASSERT_NE(view.startButton(), nullptr);
        EXPECT_EQ(view.startButton()->label(), QString::fromLatin1(c.button));
        EXPECT_EQ(view.startButton()->tone(), CallControlTone::on);
        QSignalSpy starts(&view, &CallPreJoinView::startRequested);
        QCoreApplication::processEvents();
        QTest::mouseClick(view.startButton(), Qt::LeftButton, {}, view.startButton()->rect().center());
        EXPECT_EQ(starts.count(), 1);
    }
}

TEST(CallOutgoingView, ABlankNameShowsNoHeadlineAndSlowCallsSayHangingUpCancels)
{
    CallOutgoingView view;
    view.resize(800, 600);
    view.setInputs({QStringLiteral("Ana Lima"), QString(), QString(), QStringLiteral("Ringing..."), false});
    EXPECT_EQ(view.texts(), (QStringList{"Ana Lima", "Ringing..."}));
    view.setInputs({QStringLiteral("   "), QString(), QString(), QStringLiteral("Calling..."), true});
    EXPECT_EQ(view.texts(), (QStringList{"Calling...", CallOutgoingView::slowText()}));
    // 600 x 0.4 caps at 190: the avatar is 167 (0.88 of it, rounded).
    const auto ripples = view.column()->findChildren<RippleAvatar*>();
    ASSERT_EQ(ripples.size(), 1);
    EXPECT_EQ(ripples.first()->avatar()->diameter(), 167);
}

TEST(CallOutcomeView, CallAgainAlwaysAndRecordingOnlyWhenOffered)
{
    CallOutcomeView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CallOutcomeShown shown{QStringLiteral("No answer"), QStringLiteral("Ana"), QString(), QString(), false, false};
    view.setInputs(shown);
    ASSERT_EQ(view.buttons().size(), 1);
    EXPECT_EQ(view.buttons().at(0)->label(), QStringLiteral("Call again"));
    EXPECT_EQ(view.texts(), (QStringList{"Ana", "No answer"}));

    struct Case
    {
        bool recording;
        const char* label;
        CallControlTone tone;
    };
    for (const Case c : {Case{false, "Record voice message", CallControlTone::off},
                         Case{true, "Stop & send", CallControlTone::muted}}) {
        SCOPED_TRACE(c.label);
        shown.canRecordVoice = true;
        shown.recording = c.recording;
        view.setInputs(shown);
        ASSERT_EQ(view.buttons().size(), 2);
        EXPECT_EQ(view.buttons().at(1)->label(), QString::fromLatin1(c.label));
        EXPECT_EQ(view.buttons().at(1)->tone(), c.tone);
    }
    QSignalSpy again(&view, &CallOutcomeView::callAgainRequested);
    QSignalSpy record(&view, &CallOutcomeView::recordVoiceRequested);
    QCoreApplication::processEvents();
    QTest::mouseClick(view.buttons().at(1), Qt::LeftButton, {}, view.buttons().at(1)->rect().center());
    EXPECT_EQ(record.count(), 1);
    EXPECT_EQ(again.count(), 0);

    // A name of spaces: no name line.
    shown.name = QStringLiteral("  ");
    view.setInputs(shown);
    EXPECT_EQ(view.texts(), QStringList{"No answer"});
}

} // namespace call_placeholder_views_test
} // namespace tolvik
