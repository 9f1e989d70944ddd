#include "widgets/meetings/meeting_recording_pill.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

TEST(MeetingRecordingPill, ClockCountsMinutesThenHours)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0:00"}, {9, "0:09"}, {65, "1:05"}, {599, "9:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"},
        {-5, "0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MeetingRecordingPill::clockTextFor(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(MeetingRecordingPill, IsAFramelessWindowAboveOthersThatNeverTakesTheFocus)
{
    MeetingRecordingPill pill;
    const Qt::WindowFlags flags = pill.windowFlags();
    EXPECT_TRUE(pill.isWindow());
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));

    // Not connected yet: no clock, and an empty title reads as a recording.
    EXPECT_TRUE(pill.clockText().isEmpty());
    EXPECT_TRUE(pill.accessibleName().startsWith(u"Recording"));
    pill.setTitle(QStringLiteral("Weekly sync"));
    pill.setElapsedSeconds(754);
    EXPECT_EQ(pill.clockText(), u"12:34");
    EXPECT_EQ(pill.accessibleName(), u"Weekly sync, recording for 12:34");

    // The clock widens the pill; an hour-long one more so.
    const int minutes = pill.sizeHint().width();
    pill.setElapsedSeconds(3723);
    EXPECT_GT(pill.sizeHint().width(), minutes);
}

TEST(MeetingRecordingPill, AClickIsTold)
{
    MeetingRecordingPill pill;
    pill.setTitle(QStringLiteral("Standup"));
    pill.resize(pill.sizeHint());
    pill.show();
    QSignalSpy tapped(&pill, &AppInteraction::tapped);
    QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
    EXPECT_EQ(tapped.size(), 1);
}

TEST(MeetingRecordingPill, ItsStopSquareStopsWithoutOpening)
{
    MeetingRecordingPill pill;
    pill.setTitle(QStringLiteral("Standup"));
    pill.setElapsedSeconds(61);
    pill.resize(pill.sizeHint());
    pill.show();
    QSignalSpy tapped(&pill, &AppInteraction::tapped);
    QSignalSpy stopped(&pill, &MeetingRecordingPill::stopTapped);
    const QRectF stop = pill.stopArea();
    ASSERT_TRUE(pill.rect().contains(stop.center().toPoint()));
    EXPECT_GT(stop.left(), pill.rect().center().x()) << "at the pill's end";
    QTest::mouseClick(&pill, Qt::LeftButton, {}, stop.center().toPoint());
    EXPECT_EQ(stopped.size(), 1);
    EXPECT_EQ(tapped.size(), 0);
    // A press on the stop released elsewhere is neither.
    QTest::mousePress(&pill, Qt::LeftButton, {}, stop.center().toPoint());
    QTest::mouseRelease(&pill, Qt::LeftButton, {}, QPoint(4, pill.height() / 2));
    EXPECT_EQ(stopped.size(), 1);
    QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(int(stop.left()) - 20, pill.height() / 2));
    EXPECT_EQ(tapped.size(), 1);
    EXPECT_EQ(stopped.size(), 1);
}

} // namespace
} // namespace tolvik
