#include "models/chat/messages/chat_message.h"
#include "models/chat/media/video_message_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvik {
namespace {

TEST(VideoMessageRules, TheBoxRatioIsTheReportClampedAndFourThirdsBeforeOne)
{
    struct Case
    {
        std::optional<double> reported;
        double drawn;
    };
    const Case cases[] = {
        {std::nullopt, 4.0 / 3.0}, {0.4, 0.5625}, {3.0, 1.7778}, {1.0, 1.0}, {0.0, 4.0 / 3.0},
        {std::numeric_limits<double>::quiet_NaN(), 4.0 / 3.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(videoBoxAspectRatio(c.reported), c.drawn) << c.reported.value_or(-1);
        // The drawn box has that shape when neither height limit binds.
        const VideoMessageBox box = videoMessageBox(300, false, c.reported, 2000, false);
        EXPECT_NEAR(box.size.width() / box.size.height(), c.drawn, 1e-9) << c.reported.value_or(-1);
    }
}

TEST(VideoMessageRules, ANewReportCountsOnlyWhenItIsAPositiveNumberMoreThanAHundredthAway)
{
    struct Case
    {
        std::optional<double> kept;
        double reported;
        bool changes;
    };
    const Case cases[] = {
        {std::nullopt, 1.3333, true},
        {1.3333, 1.335, false},
        {1.3333, 1.342, false},
        {1.3333, 1.35, true},
        {1.3333, 0.5, true},
        {std::nullopt, 0.0, false},
        {std::nullopt, -1.0, false},
        {std::nullopt, std::numeric_limits<double>::quiet_NaN(), false},
        {std::nullopt, std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoAspectRatioChanges(c.kept, c.reported), c.changes) << c.kept.value_or(-1) << " -> " << c.reported;
}

TEST(VideoMessageRules, BoxesFollowTheOfferedWidthTheWindowAndTheScreen)
{
    // Regular window, 600 offered: at most 504 wide, 4/3 before a report.
    VideoMessageBox box = videoMessageBox(600, false, std::nullopt, 1000, false);
    EXPECT_DOUBLE_EQ(box.maximum.width(), 504);
    EXPECT_DOUBLE_EQ(box.size.width(), 504);
    EXPECT_DOUBLE_EQ(box.size.height(), 378);
    EXPECT_DOUBLE_EQ(box.cornerRadius, 6);
    EXPECT_FALSE(box.circle);
    // Compact windows take 80 %; an unbounded width counts as 400.
    EXPECT_DOUBLE_EQ(videoMessageBox(600, true, std::nullopt, 1000, false).maximum.width(), 480);
    EXPECT_DOUBLE_EQ(videoMessageBox(std::numeric_limits<double>::infinity(), false, 1.0, 1000, false).maximum.width(), 336);
    // A tall video on a short screen: the height stops at 55 % of it and the width follows the ratio.
    box = videoMessageBox(600, false, 0.5625, 400, false);
    EXPECT_DOUBLE_EQ(box.size.height(), 220);
    EXPECT_NEAR(box.size.width(), 220 * 0.5625, 1e-9);

    struct Note
    {
        double offered;
        double diameter;
    };
    // Video notes: 140..240 from 84 % of the offer, never wider than the offer.
    for (const Note& n : {Note{600, 240}, Note{200, 168}, Note{150, 140}, Note{100, 100}}) {
        const VideoMessageBox note = videoMessageBox(n.offered, false, 0.5, 1000, true);
        EXPECT_EQ(note.size, QSizeF(n.diameter, n.diameter)) << n.offered;
        EXPECT_DOUBLE_EQ(note.cornerRadius, n.diameter / 2) << n.offered;
        EXPECT_TRUE(note.circle);
    }
}

TEST(VideoMessageRules, OnlyOtherTextThanThePlaceholderAndTheFileNameIsACaption)
{
    struct Case
    {
        QString content;
        std::optional<QString> fileName;
        bool caption;
    };
    const Case cases[] = {
        {QString(), std::nullopt, false},
        {QStringLiteral("🎥 Video"), std::nullopt, false},
        {QStringLiteral("clip.mp4"), QStringLiteral("clip.mp4"), false},
        {QStringLiteral(" clip.mp4"), QStringLiteral("clip.mp4"), true},
        {QStringLiteral("🎥 Video "), std::nullopt, true},
        {QStringLiteral("Look at this"), QStringLiteral("clip.mp4"), true},
    };
    for (const Case& c : cases) {
        ChatMessage message;
        message.content = c.content;
        message.fileName = c.fileName;
        EXPECT_EQ(videoMessageHasCaption(message), c.caption) << c.content.toStdString();
    }
}

TEST(VideoMessageRules, AnalysisLineStopsOfferingRetryAfterThreeAttemptsOrARefusal)
{
    struct Case
    {
        TranscriptionStatus status;
        qint64 attempts;
        bool refused;
        bool inProgress;
        bool failed;
        QString failedText;
        bool retry;
    };
    const QString again = QStringLiteral("Couldn't analyse");
    const QString final = QStringLiteral("Couldn't analyse this video");
    const Case cases[] = {
        {TranscriptionStatus::failed, 2, false, false, true, again, true},
        {TranscriptionStatus::failed, 3, false, false, true, final, false},
        {TranscriptionStatus::failed, 0, true, false, true, final, false},
        {TranscriptionStatus::queued, 0, false, true, false, again, true},
        {TranscriptionStatus::running, 1, false, true, false, again, true},
        {TranscriptionStatus::complete, 1, false, false, false, again, true},
    };
    for (const Case& c : cases) {
        VideoAnalysis analysis;
        analysis.status = c.status;
        analysis.attempts = c.attempts;
        const VideoAnalysisLine line = videoAnalysisLine(analysis, c.refused);
        EXPECT_EQ(line.inProgress, c.inProgress) << int(c.status) << " " << c.attempts;
        EXPECT_EQ(line.failed, c.failed) << int(c.status) << " " << c.attempts;
        EXPECT_EQ(line.failedText, c.failedText) << int(c.status) << " " << c.attempts;
        EXPECT_EQ(line.offersRetry, c.retry) << int(c.status) << " " << c.attempts;
        EXPECT_EQ(line.inProgressText, QStringLiteral("Wendo is watching…"));
    }
}

} // namespace
} // namespace tolvik
