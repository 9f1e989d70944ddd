#include "core/computers/terminal_recording.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

PlaybackClock recordingTestClock()
{
    return PlaybackClock(parseTiming(QStringLiteral("0 1000\n10 1500\n20 9000\n30 9100 x y\n")), 40);
}

TEST(PlaybackClockTest, TimedPointsCapIdleStepsAtTwoSeconds)
{
    const PlaybackClock clock = recordingTestClock();
    EXPECT_TRUE(clock.timed());
    EXPECT_EQ(clock.duration(), 2600);
    EXPECT_EQ(clock.timeOf(0), 0);
    EXPECT_EQ(clock.timeOf(10), 500);
    EXPECT_EQ(clock.timeOf(15), 2500);
    EXPECT_EQ(clock.timeOf(30), 2600);
    EXPECT_EQ(clock.timeOf(35), 2600); // past the last point: the duration

    // Output shows point by point; everything after the last point at the end.
    const std::vector<std::pair<qint64, qint64>> offsets{{-1, 0},    {0, 0},     {499, 0},     {500, 10},
                                                         {2499, 10}, {2500, 20}, {2600, 40}, {99999, 40}};
    for (const auto& [ms, offset] : offsets)
        EXPECT_EQ(clock.offsetAt(ms), offset) << ms;
}

TEST(PlaybackClockTest, WallMomentsLandOnThePlaybackLine)
{
    const PlaybackClock clock = recordingTestClock();
    EXPECT_EQ(clock.timeAtWall(500), 0);         // before the recording
    EXPECT_EQ(clock.timeAtWall(1200), 200);
    EXPECT_EQ(clock.timeAtWall(8000), 2500);     // 6.5 s after the second point, capped
    EXPECT_EQ(clock.timeAtWall(19100), 4600);    // 10 s after the last point adds 2000 ms
}

TEST(PlaybackClockTest, UntimedOutputPlaysAtFourBytesAMillisecond)
{
    const PlaybackClock clock({}, 10000);
    EXPECT_FALSE(clock.timed());
    EXPECT_EQ(clock.duration(), 2500);
    EXPECT_EQ(clock.offsetAt(1000), 4000);
    EXPECT_EQ(clock.offsetAt(5000), 10000);
    EXPECT_EQ(clock.offsetAt(-10), 0);
    EXPECT_EQ(clock.timeOf(4000), 1000);
    EXPECT_EQ(clock.timeAtWall(123), std::nullopt);
}

TEST(ParseTimingTest, SkipsLinesItCannotUse)
{
    const QList<TimingPoint> points = parseTiming(QStringLiteral("  0   100  \n"
                                                                 "5\n"              // one field
                                                                 "x 200\n"          // not numeric
                                                                 "# comment\n"
                                                                 "\n"
                                                                 "10\t300 extra\r\n"
                                                                 "12 250\n"         // time goes back
                                                                 "8 400\n"          // offset goes back
                                                                 "12 300\n"));
    const QList<TimingPoint> expected{{0, 100}, {10, 300}, {12, 300}};
    EXPECT_EQ(points, expected);
}

TEST(ParseTimingTest, NegativeFieldsAreSkippedSoOffsetsStayWithinTheRecording)
{
    const QList<TimingPoint> points = parseTiming(QStringLiteral("-5 100\n"
                                                                 "0 -9223372036854775807\n"
                                                                 "3 200\n"
                                                                 "-1 300\n"
                                                                 "6 9223372036854775807\n"));
    const QList<TimingPoint> expected{{3, 200}, {6, 9223372036854775807LL}};
    EXPECT_EQ(points, expected);
    // A clock given a point before the output still answers within it.
    const PlaybackClock clock(QList<TimingPoint>{{-7, 0}, {2, 10}, {50, 20}}, 40);
    for (const qint64 ms : {qint64(-1), qint64(0), qint64(5), qint64(10), qint64(15), clock.duration()}) {
        EXPECT_GE(clock.offsetAt(ms), 0) << ms;
        EXPECT_LE(clock.offsetAt(ms), 40) << ms;
    }
}

TEST(RecordedCommandsTest, OutputAndEndMarksMakeCommands)
{
    const QByteArray output = QByteArray("$ \x1b]133;A\x07") + "\x1b]133;C;cmdline_url=ls%20-l\x07" + "a b\r\n"
        + "\x1b]133;D;1\x1b\\" + "\x1b]133;C\x07" + "x" + "\x1b]133;A\x07" + "\x1b]133;D;0\x07";
    const QList<RecordedCommand> commands = recordedCommands(output);
    ASSERT_EQ(commands.size(), 2);
    const qsizetype afterFirstBel = output.indexOf("ls%20-l\x07") + 8;
    EXPECT_EQ(commands[0], (RecordedCommand{afterFirstBel, QStringLiteral("ls -l"), 1}));
    // A prompt mark closes the second command without an exit code; the late end mark finds none open.
    EXPECT_EQ(commands[1].command, std::nullopt);
    EXPECT_EQ(commands[1].exitCode, std::nullopt);
}

TEST(RecordedCommandsTest, UnterminatedMarkEndsTheScan)
{
    const QList<RecordedCommand> cut =
        recordedCommands(QByteArray("\x1b]133;C;cmdline_url=x\x07out\x1b]133;D;0\x1b]133;C;cmdline_url=y"));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0].command, QStringLiteral("x"));
    EXPECT_EQ(cut[0].exitCode, std::nullopt);
}

TEST(PlaybackLabelTest, MinutesThenHours)
{
    const std::vector<std::pair<qint64, const char*>> cases{{-5, "0:00"},       {59'999, "0:59"},
                                                            {60'000, "1:00"},   {754'000, "12:34"},
                                                            {3'599'000, "59:59"}, {3'600'000, "1:00:00"},
                                                            {3'723'000, "1:02:03"}, {36'610'000, "10:10:10"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(playbackLabel(ms), QString::fromLatin1(text)) << ms;
}

} // namespace
} // namespace tolvik
