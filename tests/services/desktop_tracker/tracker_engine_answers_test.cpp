// Drafts, judgements and what the server or the user changed elsewhere.
#include "services/desktop_tracker/tracker_engine.h"

#include "tracker_engine_script.h"
#include "tracker_engine_stored.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace tracker_script;

TrackerDraftAnswer answersDraft(std::optional<QString> task, std::optional<QString> existing = std::nullopt)
{
    TrackerDraftAnswer answer;
    answer.taskId = std::move(task);
    answer.existingTaskId = std::move(existing);
    return answer;
}

// An editor window no activity knows, in front from 10:00: unplaced from 10:01, its block `block`.
struct UnplacedScript
{
    TrackerScript script;
    QString block;
    QString activity;

    explicit UnplacedScript(bool withEntry = true)
    {
        script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 60"));
        block = *script.engine.openClientId();
        activity = *script.latest.at(block).activity;
        if (withEntry)
            script.engine.entryIdFor(block, QStringLiteral("e1"));
    }
};

TEST(TrackerEngineDrafts, AnUnplacedStretchIsDraftedOnceAtTenMinutesWithAnEntry)
{
    UnplacedScript unplaced;
    TrackerScript& script = unplaced.script;
    script.run(QStringLiteral("at 10:09:59 tick"));
    EXPECT_TRUE(script.requestsOf<TrackerDraftRequest>().empty());
    script.run(QStringLiteral("at 10:10:00 tick\nticks 300"));
    const std::vector<TrackerDraftRequest> drafts = script.requestsOf<TrackerDraftRequest>();
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].clientId, unplaced.block);
    EXPECT_EQ(drafts[0].entryIds, QStringList{QStringLiteral("e1")});
    ASSERT_FALSE(drafts[0].recent.empty());
    EXPECT_EQ(drafts[0].recent.back().title, QStringLiteral("plan.txt"));

    UnplacedScript noEntry(false);
    noEntry.script.run(QStringLiteral("at 10:40:00 tick\nticks 600"));
    EXPECT_TRUE(noEntry.script.requestsOf<TrackerDraftRequest>().empty());
}

TEST(TrackerEngineDrafts, AnExistingTaskIsOfferedAndADraftPlacesTheActivity)
{
    UnplacedScript unplaced;
    TrackerScript& script = unplaced.script;
    script.run(QStringLiteral("at 10:10:00 tick"));
    const QString first = script.requestsOf<TrackerDraftRequest>().at(0).id;
    script.engine.drafted(first, answersDraft(QStringLiteral("d1"), QStringLiteral("t9")));
    EXPECT_EQ(script.engine.now(script.now()).existingOffer, TrackerExistingOffer{QStringLiteral("t9")});
    EXPECT_FALSE(script.engine.activity(unplaced.activity)->decision.placed());
    EXPECT_FALSE(script.engine.now(script.now()).draftId);
    script.engine.dismissExistingOffer();
    EXPECT_FALSE(script.engine.now(script.now()).existingOffer);

    // A drafted task: the activity takes it and the open block shows the draft; no reassignment,
    // the server put the entry there itself. A repeated answer is ignored.
    UnplacedScript drafted;
    drafted.script.run(QStringLiteral("at 10:10:00 tick"));
    const QString id = drafted.script.requestsOf<TrackerDraftRequest>().at(0).id;
    drafted.script.engine.drafted(id, answersDraft(QStringLiteral("d1")));
    drafted.script.run(QStringLiteral("tick"));
    const TrackerActivity* activity = drafted.script.engine.activity(drafted.activity);
    EXPECT_EQ(activity->decision.taskId, QStringLiteral("d1"));
    EXPECT_EQ(activity->decision.reason, QStringLiteral("draft"));
    EXPECT_EQ(drafted.script.engine.now(drafted.script.now()).draftId, QStringLiteral("d1"));
    EXPECT_EQ(drafted.script.latest.at(drafted.block).taskId, QStringLiteral("d1"));
    EXPECT_TRUE(drafted.script.reassignRequests().empty());

    // For a block that is no longer open: the activity takes the task, the open stretch no draft mark.
    UnplacedScript cut;
    cut.script.run(QStringLiteral("at 10:10:00 tick"));
    const QString cutId = cut.script.requestsOf<TrackerDraftRequest>().at(0).id;
    ASSERT_TRUE(cut.script.engine.cutBlock(cut.block, cut.script.now()));
    cut.script.engine.drafted(cutId, answersDraft(QStringLiteral("d2")));
    EXPECT_EQ(cut.script.engine.activity(cut.activity)->decision.taskId, QStringLiteral("d2"));
    EXPECT_FALSE(cut.script.engine.now(cut.script.now()).draftId);
}

TEST(TrackerEngineJudgements, OneJudgementPerActivityAndAFailureDecidesByItsPrimaries)
{
    const StoredActivity both{"J", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"),
                              {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {QStringLiteral("plan.txt\n")}},
                               {QStringLiteral("com.mail"), {}, QStringLiteral("primary"), {QStringLiteral("Inbox\n")}}}};
    // Both primaries close in one report while nothing is answered yet: one question.
    TrackerScript closing;
    closing.engine.loadActivities(storedFile({both}));
    closing.run(QStringLiteral("at 10:00:00 app com.chat 'Chat'\ntitle 'General'\nwindows com.chat:'General'"));
    std::vector<TrackerJudgeRequest> judges = closing.requestsOf<TrackerJudgeRequest>();
    ASSERT_EQ(judges.size(), 1u);
    EXPECT_EQ(judges[0].activityId, QStringLiteral("J"));
    EXPECT_EQ(judges[0].change, QStringLiteral("closed"));
    // The call failed and no primary is left: the activity ends.
    closing.engine.judged(judges[0].id, std::nullopt, closing.now());
    EXPECT_TRUE(closing.engine.activity(QStringLiteral("J"))->ended);

    // One primary closes, the judgement fails: the other primary keeps the activity.
    TrackerScript one;
    one.engine.loadActivities(storedFile({both}));
    one.run(QStringLiteral("at 10:00:00 app com.chat 'Chat'\ntitle 'General'\nwindows com.chat:'General' com.mail:'Inbox'"));
    judges = one.requestsOf<TrackerJudgeRequest>();
    ASSERT_EQ(judges.size(), 1u);
    one.engine.judged(judges[0].id, std::nullopt, one.now());
    EXPECT_FALSE(one.engine.activity(QStringLiteral("J"))->ended);
    // The next close asks again; an answer that it ended ends it, however many primaries.
    one.run(QStringLiteral("at +30 s windows com.chat:'General'"));
    judges = one.requestsOf<TrackerJudgeRequest>();
    ASSERT_EQ(judges.size(), 2u);
    one.engine.judged(judges[1].id, TrackerJudgeAnswer{true}, one.now());
    EXPECT_TRUE(one.engine.activity(QStringLiteral("J"))->ended);
    one.engine.judged(judges[1].id, TrackerJudgeAnswer{true}, one.now()); // answered twice: nothing
}

TEST(TrackerEngineElsewhere, ARefusedTaskUnplacesItsActivitiesAndAnswersForItAreIgnored)
{
    TrackerScript script;
    script.engine.loadActivities(storedFile(
        {{"A", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:30:00Z"), {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {QStringLiteral("plan.txt\n")}}}},
         {"B", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"), {{QStringLiteral("com.mail"), {}, QStringLiteral("primary"), {QStringLiteral("Inbox\n")}}}},
         {"C", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"), {}, true, QStringLiteral("A")},
         {"D", QStringLiteral("t2"), QStringLiteral("2026-03-02T08:00:00Z"), {{QStringLiteral("com.chat"), {}, QStringLiteral("primary"), {QStringLiteral("General\n")}}}}}));
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 60"));
    const QString block = *script.engine.openClientId();
    ASSERT_EQ(script.latest.at(block).taskId, QStringLiteral("t1"));
    script.engine.entryIdFor(block, QStringLiteral("e1"));

    script.engine.taskWithdrawn(QStringLiteral("t1"), script.now());
    script.drain();
    for (const char* id : {"A", "B"}) {
        const TrackerActivity* activity = script.engine.activity(QString::fromLatin1(id));
        EXPECT_EQ(activity->decision, TrackerDecision::undecided()) << id;
    }
    EXPECT_EQ(script.engine.activity(QStringLiteral("C"))->decision, script.engine.activity(QStringLiteral("A"))->decision);
    EXPECT_EQ(script.engine.activity(QStringLiteral("D"))->decision.taskId, QStringLiteral("t2"));
    EXPECT_FALSE(script.latest.at(block).taskId);
    EXPECT_EQ(script.latest.at(block).reason, QStringLiteral("none"));
    EXPECT_TRUE(script.reassignRequests().empty());

    // Now unplaced with an entry, the block is drafted; the answer naming the refused task is
    // ignored, as an existing-task offer of it is.
    script.run(QStringLiteral("at 10:10:00 tick"));
    const std::vector<TrackerDraftRequest> drafts = script.requestsOf<TrackerDraftRequest>();
    ASSERT_EQ(drafts.size(), 1u);
    script.engine.drafted(drafts[0].id, answersDraft(QStringLiteral("t1")));
    script.run(QStringLiteral("tick"));
    EXPECT_FALSE(script.engine.activity(QStringLiteral("A"))->decision.placed());
    EXPECT_FALSE(script.latest.at(block).taskId);
    EXPECT_FALSE(script.engine.now(script.now()).draftId);

    // The user may still choose it.
    script.engine.choose(script.now(), QStringLiteral("t1"));
    EXPECT_EQ(script.engine.activity(QStringLiteral("A"))->decision.taskId, QStringLiteral("t1"));

    // A rejected draft with its time moved: the activities take that task and are not drafted again.
    script.engine.taskWithdrawn(QStringLiteral("t1"), script.now(), QStringLiteral("t7"), true);
    const TrackerActivity* a = script.engine.activity(QStringLiteral("A"));
    EXPECT_EQ(a->decision.taskId, QStringLiteral("t7"));
    EXPECT_EQ(a->decision.reason, QStringLiteral("chosen"));
    EXPECT_TRUE(a->noDraft);
}

TEST(TrackerEngineElsewhere, ClosedAndDroppedBlocksRelinkTheOpenStretch)
{
    TrackerScript script;
    script.engine.loadActivities(storedFile(
        {{"A", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:30:00Z"), {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {QStringLiteral("plan.txt\n")}}}}}));
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 300"));
    const QString first = *script.engine.openClientId();
    const size_t firstHanded = std::count_if(script.handed.begin(), script.handed.end(), [&](const TrackerBlock& b) { return b.clientId == first; });

    // Closed by the server at 10:03 while open here at 10:05: the time from 10:03 goes on in a
    // block that continues it, and the closed block is not handed over again.
    script.engine.serverClosed(first, script.now(), clock(10, 3));
    script.run(QStringLiteral("ticks 10"));
    const QString second = *script.engine.openClientId();
    ASSERT_NE(second, first);
    EXPECT_EQ(script.latest.at(second).startedAt, clock(10, 3));
    EXPECT_EQ(script.latest.at(second).resumedFromClientId, first);
    EXPECT_EQ(std::count_if(script.handed.begin(), script.handed.end(), [&](const TrackerBlock& b) { return b.clientId == first; }),
              qsizetype(firstHanded));

    // The first block of the run is dropped: the stretch continues nothing, and nothing comes back.
    EXPECT_EQ(script.engine.blockDropped(first), std::nullopt);
    script.run(QStringLiteral("ticks 10"));
    EXPECT_FALSE(script.latest.at(second).resumedFromClientId);
    EXPECT_FALSE(script.engine.activity(QStringLiteral("A"))->run.contains(first));
    EXPECT_EQ(script.engine.blockDropped(QStringLiteral("unknown")), std::nullopt);

    // Entries deleted by the user end the activity that holds them.
    EXPECT_FALSE(script.engine.activitiesDeleted({QStringLiteral("unknown")}, script.now()));
    EXPECT_TRUE(script.engine.activitiesDeleted({second}, script.now()));
    EXPECT_TRUE(script.engine.activity(QStringLiteral("A"))->ended);
    EXPECT_TRUE(script.latest.at(second).endedAt);

    // A run moved by the user: its activity takes the task and is never drafted.
    script.run(QStringLiteral("ticks 70"));
    const QString third = *script.engine.openClientId();
    const QString activity = *script.latest.at(third).activity;
    script.engine.runReassigned({third}, false, QStringLiteral("t5"));
    EXPECT_EQ(script.engine.activity(activity)->decision.taskId, QStringLiteral("t5"));
    EXPECT_TRUE(script.engine.activity(activity)->noDraft);
}

} // namespace
} // namespace tolvik
