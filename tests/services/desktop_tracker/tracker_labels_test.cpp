// The one status line every tracker surface shows, and its two clocks.
#include "services/desktop_tracker/tracker_labels.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant labelsAt(qint64 minutes)
{
    return Instant::fromSeconds(1'772'445'600 + minutes * 60);
}

TrackerBlock labelsBlock(std::optional<QString> task, bool notWork = false)
{
    TrackerBlock block;
    block.clientId = QStringLiteral("b1");
    block.startedAt = labelsAt(-5);
    block.taskId = std::move(task);
    block.notWork = notWork;
    return block;
}

TEST(TrackerLabels, ClocksCountWholeSecondsWithoutAnUpperBound)
{
    const std::pair<qint64, const char*> clocks[] = {{-5, "0:00:00"}, {0, "0:00:00"}, {59, "0:00:59"}, {3600, "1:00:00"},
                                                     {90061, "25:01:01"}};
    for (const auto& [seconds, text] : clocks)
        EXPECT_EQ(formatTrackerClock(seconds), QString::fromUtf8(text)) << seconds;
    const std::pair<qint64, const char*> rows[] = {{-5, "0:00"}, {3599, "0:59"}, {3600, "1:00"}, {86399, "23:59"}};
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(formatTrackerRowClock(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(TrackerLabels, TheSummaryFollowsThePhaseAndWhatWaitsForTheUser)
{
    const auto titled = [](const QString& id) { return id == QLatin1String("t1") ? QStringLiteral("Fix the login") : QStringLiteral("a task"); };
    TrackerNeverCause cause;
    cause.key = QStringLiteral("app:macos|com.game");
    cause.label = QStringLiteral("Game");
    const TrackerAwayQuestion away{QStringLiteral("t1"), labelsAt(-30), labelsAt(-10), labelsAt(0)};

    struct Case
    {
        const char* what;
        TrackerSummaryInputs in;
        TrackerSummary out;
    };
    const auto tracking = [&](std::optional<TrackerBlock> block) {
        TrackerSummaryInputs in;
        in.running = true;
        in.titleOf = titled;
        in.now.phase = TrackerPhase::tracking;
        in.now.block = std::move(block);
        return in;
    };
    std::vector<Case> cases;
    {
        TrackerSummaryInputs in = tracking(labelsBlock(QStringLiteral("t1")));
        in.running = false;
        in.paused = true;
        in.attention = true;
        in.now.awayQuestion = away;
        cases.push_back({"paused, even with an away question", in, {TrackerDot::none, QStringLiteral("Time tracker paused"), std::nullopt}});
        in.paused = false;
        cases.push_back({"off", in, {TrackerDot::none, QStringLiteral("Time tracker off"), std::nullopt}});
    }
    cases.push_back({"unsorted needs you", tracking(labelsBlock(std::nullopt)),
                     {TrackerDot::needsYou, QStringLiteral("Unsorted"), labelsAt(-5)}});
    cases.push_back({"not work whatever the task", tracking(labelsBlock(QStringLiteral("t1"), true)),
                     {TrackerDot::tracking, QStringLiteral("Not work"), labelsAt(-5)}});
    {
        TrackerSummaryInputs in = tracking(labelsBlock(QStringLiteral("t1")));
        in.workedBeforeSeconds = 20 * 60;
        cases.push_back({"worked before moves the clock back", in,
                         {TrackerDot::tracking, QString::fromUtf8("Tracking \u00B7 Fix the login"), labelsAt(-25)}});
        in.now.manual = true;
        cases.push_back({"manual without its start reads as tracking", in,
                         {TrackerDot::tracking, QString::fromUtf8("Tracking \u00B7 Fix the login"), labelsAt(-25)}});
        in.manualSince = labelsAt(-40);
        cases.push_back({"manual timer", in, {TrackerDot::tracking, QString::fromUtf8("Manual timer \u00B7 Fix the login"), labelsAt(-40)}});
    }
    {
        TrackerSummaryInputs in = tracking(labelsBlock(QStringLiteral("t1")));
        in.now.neverCause = cause;
        in.now.awayQuestion = away;
        cases.push_back({"never tracked with a question", in, {TrackerDot::needsYou, QString::fromUtf8("Not tracked \u00B7 Game"), std::nullopt}});
        in.now.phase = TrackerPhase::supervising;
        in.now.awayQuestion.reset();
        TrackerBlock agent = labelsBlock(QStringLiteral("t1"));
        agent.startedAt = labelsAt(-7);
        in.now.agentBlock = agent;
        cases.push_back({"supervising ignores the never front", in,
                         {TrackerDot::tracking, QString::fromUtf8("Supervising \u00B7 Fix the login"), labelsAt(-7)}});
    }
    {
        TrackerSummaryInputs in = tracking(std::nullopt);
        in.now.phase = TrackerPhase::idle;
        in.now.existingOffer = TrackerExistingOffer{QStringLiteral("t1")};
        cases.push_back({"idle with an offer", in, {TrackerDot::needsYou, QStringLiteral("Tracking"), std::nullopt}});
        in.now.existingOffer.reset();
        in.now.phase = TrackerPhase::workingOut;
        in.now.block = labelsBlock(std::nullopt);
        cases.push_back({"working out", in, {TrackerDot::tracking, QString::fromUtf8("Working out\u2026"), labelsAt(-5)}});
        in.now.phase = TrackerPhase::away;
        cases.push_back({"away", in, {TrackerDot::tracking, QStringLiteral("Away"), std::nullopt}});
    }
    for (const Case& c : cases) {
        const TrackerSummary got = trackerSummary(c.in);
        EXPECT_EQ(got.label, c.out.label) << c.what;
        EXPECT_EQ(got.dot, c.out.dot) << c.what;
        EXPECT_EQ(got.since, c.out.since) << c.what;
    }
}

} // namespace
} // namespace tolvik
