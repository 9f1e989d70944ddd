// The now-view the surfaces read, its watch lines, and the away question.
#include "services/desktop_tracker/tracker_engine.h"

#include "tracker_engine_script.h"
#include "tracker_engine_stored.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace tracker_script;

TEST(TrackerEngineNow, ThePhaseFollowsTheStretchTheAgentAndTheAbsence)
{
    TrackerScript script;
    TrackerNow view = script.engine.now(clock(9, 0));
    EXPECT_EQ(view.phase, TrackerPhase::idle);
    EXPECT_TRUE(view.watches.empty());
    EXPECT_FALSE(view.block);

    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nat +20 s"));
    view = script.engine.now(script.now());
    EXPECT_EQ(view.phase, TrackerPhase::workingOut);
    ASSERT_TRUE(view.block);
    EXPECT_FALSE(view.block->taskId);
    EXPECT_EQ(view.block->apps.at(0).spans.back().second, clock(10, 0, 20));
    EXPECT_EQ(view.app, QStringLiteral("Editor"));
    script.run(QStringLiteral("ticks 60"));
    EXPECT_EQ(script.engine.now(script.now()).phase, TrackerPhase::tracking);

    // A hook run with an open block keeps the engine supervising while the user is away.
    script.engine.agentStarted(script.now(), QStringLiteral("s1"));
    std::optional<QString> question;
    for (TrackerRequest& request : script.engine.takeRequests())
        if (const auto* match = std::get_if<TrackerMatchRequest>(&request); match && match->sessionId)
            question = match->id;
    ASSERT_TRUE(question);
    EXPECT_EQ(script.engine.now(script.now()).watches.back().kind, TrackerWatchKind::judging);
    EXPECT_TRUE(script.engine.now(script.now()).watches.back().agent);
    TrackerMatchAnswer answer;
    answer.taskId = QStringLiteral("t1");
    script.engine.matched(*question, answer, script.now());
    script.run(QStringLiteral("lock"));
    view = script.engine.now(script.now());
    EXPECT_EQ(view.phase, TrackerPhase::supervising);
    ASSERT_TRUE(view.agentBlock);
    EXPECT_EQ(view.agentBlock->taskId, QStringLiteral("t1"));
    script.engine.agentStopped(script.now(), QStringLiteral("s1"));
    EXPECT_EQ(script.engine.now(script.now()).phase, TrackerPhase::away);
}

TEST(TrackerEngineNow, AHeldWindowIsObservedThenJudgedAndAKnownOneIsReturnedTo)
{
    TrackerScript script;
    script.engine.loadActivities(storedFile({{"A", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"),
                                              {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {QStringLiteral("plan.txt\n")}}}}}));
    script.run(QStringLiteral("at 10:00:00 app com.mail 'Mail'\ntitle 'Inbox'\nat +30 s"));
    TrackerNow view = script.engine.now(script.now());
    ASSERT_EQ(view.watches.size(), 1u);
    TrackerWatchItem line = view.watches[0];
    EXPECT_EQ(line.kind, TrackerWatchKind::observing);
    EXPECT_EQ(line.windowKey, storedKey(QStringLiteral("com.mail")));
    EXPECT_EQ(line.since, clock(10, 0));
    EXPECT_EQ(line.label, QStringLiteral("Mail"));
    EXPECT_EQ(view.clockHeldAt, clock(10, 0));
    // A minute after its present state came: being decided.
    EXPECT_EQ(script.engine.now(clock(10, 1, 1)).watches.at(0).kind, TrackerWatchKind::judging);

    script.run(QStringLiteral("ticks 60"));
    ASSERT_FALSE(script.engine.pendingKey());
    // The editor in the state activity A knows: the front returns to A's task.
    script.run(QStringLiteral("at +5 s app com.editor 'Editor'\ntitle 'plan.txt'"));
    view = script.engine.now(script.now());
    const auto returning = std::find_if(view.watches.begin(), view.watches.end(),
                                        [](const TrackerWatchItem& item) { return item.kind == TrackerWatchKind::returning; });
    ASSERT_NE(returning, view.watches.end());
    EXPECT_EQ(returning->taskId, QStringLiteral("t1"));
    EXPECT_EQ(returning->clientIds, QStringList{*script.engine.openClientId()});
    // The mail activity is being asked about: its own judging line, without a window.
    const auto asked = std::find_if(view.watches.begin(), view.watches.end(),
                                    [](const TrackerWatchItem& item) { return item.kind == TrackerWatchKind::judging && !item.windowKey; });
    ASSERT_NE(asked, view.watches.end());
    EXPECT_EQ(asked->label, QStringLiteral("Mail"));

    // A new state of a window A knows in another one is a change.
    script.run(QStringLiteral("at +5 s title 'notes.txt'"));
    view = script.engine.now(script.now());
    EXPECT_TRUE(view.watches.at(0).change);
    EXPECT_EQ(view.watches.at(0).state, QStringLiteral("notes.txt\n"));
}

TEST(TrackerEngineNow, NeverTrackedFrontsAndUnjudgedApps)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.secret 'Secret'\ntitle 'ledger'"));
    TrackerNow view = script.engine.now(script.now());
    EXPECT_FALSE(view.app);
    EXPECT_FALSE(view.domain);
    EXPECT_EQ(view.notTrackedSince, clock(10, 0));
    ASSERT_TRUE(view.neverCause);
    EXPECT_FALSE(script.engine.unjudgedInFront()); // a rule decides it
    script.run(QStringLiteral("lock"));
    view = script.engine.now(script.now());
    EXPECT_FALSE(view.notTrackedSince);
    EXPECT_FALSE(view.neverCause);

    script.run(QStringLiteral("unlock\napp org.unknown 'Unknown'\ntitle 'x'"));
    EXPECT_EQ(script.engine.unjudgedInFront(), (TrackerUnjudgedInFront{QStringLiteral("org.unknown"), QStringLiteral("Unknown"), std::nullopt}));
    script.run(QStringLiteral("app com.browser 'Browser'\nurl 'https://docs.example/a'\ntitle 'Docs'"));
    EXPECT_FALSE(script.engine.unjudgedInFront());
    EXPECT_EQ(script.engine.now(script.now()).domain, QStringLiteral("docs.example"));
}

TEST(TrackerEngineAway, AnAbsenceDuringATimerAsksWhetherToKeepIt)
{
    TrackerScript script;
    script.run(QStringLiteral("timers tA\nat 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 60\nlock\nat 12:01:00 unlock"));
    std::optional<TrackerAwayQuestion> question = script.engine.now(script.now()).awayQuestion;
    ASSERT_TRUE(question);
    EXPECT_EQ(question->taskId, QStringLiteral("tA"));
    EXPECT_EQ(question->minutes(), 120);
    script.engine.answerAway(true);
    const TrackerBlock& kept = script.handed.back();
    EXPECT_EQ(kept.reason, QStringLiteral("away_kept"));
    EXPECT_EQ(kept.taskId, QStringLiteral("tA"));
    EXPECT_EQ(kept.startedAt, clock(10, 1));
    EXPECT_EQ(kept.endedAt, clock(12, 1));
    EXPECT_TRUE(kept.apps.empty());
    EXPECT_FALSE(script.engine.now(script.now()).awayQuestion);

    // Answered 61 minutes later: the question is gone and nothing is recorded.
    TrackerScript late;
    late.run(QStringLiteral("timers tA\nat 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nlock\nat 12:00:00 unlock\nat 13:01:00 tick"));
    EXPECT_FALSE(late.engine.now(late.now()).awayQuestion);
    const size_t handed = late.handed.size();
    late.engine.answerAway(true);
    EXPECT_EQ(late.handed.size(), handed);
    TrackerScript untouched;
    untouched.run(QStringLiteral("timers tA\nat 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nlock\nat 12:00:00 unlock"));
    const size_t before = untouched.handed.size();
    untouched.engine.answerAway(true, clock(13, 1));
    EXPECT_EQ(untouched.handed.size(), before);
}

TEST(TrackerEngineAway, TheQuestionNeedsAnAbsenceBetweenIdleAndFourHours)
{
    struct Case
    {
        qint64 idleSeconds;
        qint64 awayMicros;
        std::optional<qint64> minutes;
    };
    for (const Case& c : {Case{60, 89500000, 1}, Case{60, 90000000, 2}, Case{300, 180000000, std::nullopt},
                          Case{300, 14400000000, 240}, Case{300, 14401000000, std::nullopt}, Case{300, 300000000, 5}}) {
        TrackerTiming timing;
        timing.idle = c.idleSeconds;
        TrackerScript script(timing);
        script.run(QStringLiteral("timers tA\nat 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nlock"));
        const Instant back = script.now().plusMicros(c.awayMicros);
        script.engine.screenLocked(back, false);
        const std::optional<TrackerAwayQuestion> question = script.engine.now(back).awayQuestion;
        EXPECT_EQ(question ? std::optional<qint64>(question->minutes()) : std::nullopt, c.minutes) << c.awayMicros;
    }
    // Without a running timer nothing is asked.
    TrackerScript none;
    none.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\nlock\nat 11:00:00 unlock"));
    EXPECT_FALSE(none.engine.now(none.now()).awayQuestion);
}

} // namespace
} // namespace tolvik
