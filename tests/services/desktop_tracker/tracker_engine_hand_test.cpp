// Owners of a window, the user's choice of a task, window roles and windows moved by the user.
#include "services/desktop_tracker/tracker_engine.h"

#include "tracker_engine_script.h"
#include "tracker_engine_stored.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace tracker_script;

const QString kPlan = QStringLiteral("plan.txt\n");
const QString kInbox = QStringLiteral("Inbox\n");

TEST(TrackerEngineOwners, TheOwnerFollowsTheFixedRules)
{
    const QString editor = QStringLiteral("com.editor");
    const QString mail = QStringLiteral("com.mail");
    const QString paneKey = QStringLiteral("task:T");
    const QString main = QStringLiteral("Main\n");
    struct Case
    {
        const char* name;
        std::vector<StoredActivity> stored;
        bool mailInFront; // makes the activity owning the mail window current
        TrackerResource asked;
        std::optional<QString> owner;
    };
    const TrackerResource plan = storedWindow(editor, QStringLiteral("plan.txt"));
    const TrackerResource pane = storedWindow(kOwnApp, QStringLiteral("Main"), paneKey);
    const std::vector<Case> cases{
        {"the newer primary when neither is current",
         {{"A", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"), {{editor, {}, QStringLiteral("primary"), {kPlan}}}},
          {"B", QStringLiteral("t2"), QStringLiteral("2026-03-02T08:30:00Z"), {{editor, {}, QStringLiteral("primary"), {kPlan}}}}},
         false, plan, QStringLiteral("B")},
        {"the current activity when it is a candidate",
         {{"A", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:30:00Z"), {{editor, {}, QStringLiteral("primary"), {kPlan}}}},
          {"C", QStringLiteral("t3"), QStringLiteral("2026-03-02T08:00:00Z"),
           {{mail, {}, QStringLiteral("primary"), {kInbox}}, {editor, {}, QStringLiteral("secondary"), {kPlan}}}}},
         true, plan, QStringLiteral("C")},
        {"the current activity over one that knows it only as secondary",
         {{"D", QStringLiteral("t4"), QStringLiteral("2026-03-02T08:30:00Z"), {{editor, {}, QStringLiteral("secondary"), {kPlan}}}},
          {"C", QStringLiteral("t3"), QStringLiteral("2026-03-02T08:00:00Z"), {{mail, {}, QStringLiteral("primary"), {kInbox}}}}},
         true, plan, QStringLiteral("C")},
        {"the only one that knows it when nothing is current",
         {{"D", QStringLiteral("t4"), QStringLiteral("2026-03-02T08:30:00Z"), {{editor, {}, QStringLiteral("secondary"), {kPlan}}}},
          {"C", QStringLiteral("t3"), QStringLiteral("2026-03-02T08:00:00Z"), {{mail, {}, QStringLiteral("primary"), {kInbox}}}}},
         false, plan, QStringLiteral("D")},
        {"not an activity on another task for the own app showing T",
         {{"U", QStringLiteral("U"), QStringLiteral("2026-03-02T08:30:00Z"), {{kOwnApp, paneKey, QStringLiteral("primary"), {main}}}}},
         false, pane, std::nullopt},
        {"an activity on T for the own app showing T",
         {{"U", QStringLiteral("U"), QStringLiteral("2026-03-02T08:30:00Z"), {{kOwnApp, paneKey, QStringLiteral("primary"), {main}}}},
          {"T", QStringLiteral("T"), QStringLiteral("2026-03-02T08:00:00Z"), {{kOwnApp, paneKey, QStringLiteral("secondary"), {main}}}}},
         false, pane, QStringLiteral("T")},
    };
    for (const Case& c : cases) {
        TrackerScript script;
        script.engine.loadActivities(storedFile(c.stored));
        if (c.mailInFront) {
            script.run(QStringLiteral("at 10:00:00 app com.mail 'Mail'\ntitle 'Inbox'\nticks 60"));
            ASSERT_EQ(script.latest.at(*script.engine.openClientId()).taskId, QStringLiteral("t3")) << c.name;
        }
        const TrackerActivity* owner = script.engine.ownerFor(c.asked);
        EXPECT_EQ(owner ? std::optional<QString>(owner->id) : std::nullopt, c.owner) << c.name;
    }
}

TEST(TrackerEngineOwners, AWindowRoleGoesToTheActivityHoldingTheBlock)
{
    TrackerScript script;
    script.engine.loadActivities(storedFile({{"A", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"),
                                              {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {kPlan}}}}}));
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 60"));
    const QString block = *script.engine.openClientId();
    const TrackerResource editor = TrackerResource::ofKey(storedKey(QStringLiteral("com.editor")), QStringLiteral("Editor"), std::nullopt);
    const TrackerDecision onT1{QStringLiteral("t1"), false, QStringLiteral("match"), {}};
    const TrackerActivity* holder = script.engine.roleOwner(editor.key(), {block}, TrackerDecision::undecided());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->id, QStringLiteral("A"));
    script.engine.setWindowRole(editor, TrackerRole::shared, script.now(), {block}, onT1, {QStringLiteral("notes.txt\n")});
    const TrackerOwned* owned = script.engine.activity(QStringLiteral("A"))->entry(editor.key());
    EXPECT_EQ(owned->role, TrackerRole::shared);
    EXPECT_EQ(owned->states, (QStringList{kPlan, QStringLiteral("notes.txt\n")}));
    EXPECT_EQ(script.engine.ownerDecision(editor.key(), QStringLiteral("notes.txt\n"))->taskId, QStringLiteral("t1"));
    EXPECT_FALSE(script.engine.ownerDecision(editor.key(), QStringLiteral("other\n")));

    // Unplaced entries that no owner holds: a new unplaced activity takes the window.
    const size_t before = script.engine.activities().size();
    const TrackerResource mail = TrackerResource::ofKey(storedKey(QStringLiteral("com.mail")), QStringLiteral("Mail"), std::nullopt);
    script.engine.setWindowRole(mail, TrackerRole::primary, script.now(), {QStringLiteral("elsewhere")}, TrackerDecision::undecided(), {kInbox});
    ASSERT_EQ(script.engine.activities().size(), before + 1);
    const TrackerActivity* made = script.engine.roleOwner(mail.key(), {}, TrackerDecision::undecided());
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->decision.placed());
    EXPECT_EQ(made->entry(mail.key())->role, TrackerRole::primary);
}

TEST(TrackerEngineChoice, AChoiceIsReassignedOnceTheOpenBlockHasAnEntry)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 70"));
    const QString block = *script.engine.openClientId();
    const TrackerActivity* activity = script.engine.activity(*script.latest.at(block).activity);
    ASSERT_FALSE(activity->decision.placed());
    script.engine.choose(script.now(), QStringLiteral("t9"));
    script.drain();
    EXPECT_EQ(script.latest.at(block).taskId, QStringLiteral("t9"));
    EXPECT_EQ(script.latest.at(block).reason, QStringLiteral("chosen"));
    EXPECT_TRUE(script.reassignRequests().empty());
    EXPECT_FALSE(script.engine.pendingKey());

    script.engine.entryIdFor(block, QStringLiteral("e1"));
    script.drain();
    const std::vector<TrackerReassignRequest> reassigns = script.reassignRequests();
    ASSERT_EQ(reassigns.size(), 1u);
    EXPECT_EQ(reassigns[0].entryId, QStringLiteral("e1"));
    EXPECT_EQ(reassigns[0].taskId, QStringLiteral("t9"));
    // The choice is the user's: no draft follows however long the block runs.
    script.run(QStringLiteral("ticks 900"));
    EXPECT_TRUE(script.requestsOf<TrackerDraftRequest>().empty());

    // With a never-tracked app in front the activity takes the task but gains no window.
    TrackerScript secret;
    secret.run(QStringLiteral("at 10:00:00 app com.secret 'Secret'\ntitle 'ledger'"));
    secret.engine.choose(secret.now(), QStringLiteral("t2"));
    const TrackerActivity* chosen = nullptr;
    for (const TrackerActivity* each : secret.engine.activities())
        if (each->decision.taskId == QStringLiteral("t2"))
            chosen = each;
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->resources.empty());
}

TEST(TrackerEngineChoice, TheMainWindowsRouteWaitsWhileTheTrackerWindowIsShown)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.mail 'Mail'\ntitle 'Inbox'\nat +5 s own\ntitle 'Tracker'\nfocus t4 none"));
    EXPECT_EQ(script.engine.frontResource()->appId, QStringLiteral("com.mail")); // nothing re-evaluated yet
    script.run(QStringLiteral("at +5 s title 'Main'"));
    EXPECT_EQ(script.engine.frontResource()->context, QStringLiteral("task:t4"));
}

// ---- windows moved by the user

struct MovedScript
{
    TrackerScript script;
    QString before;

    MovedScript()
    {
        script.engine.loadActivities(storedFile(
            {{"A", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"),
              {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {QStringLiteral("old.txt\n"), kPlan}}}},
             {"agent", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"), {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {kPlan}}}, true},
             {"M", QStringLiteral("t3"), QStringLiteral("2026-03-02T08:00:00Z"), {{QStringLiteral("com.mail"), {}, QStringLiteral("primary"), {kInbox}}}}}));
    }

    const TrackerActivity* onTask(const QString& task) const
    {
        for (const TrackerActivity* activity : script.engine.activities())
            if (!activity->ended && !activity->agent && activity->decision.taskId == task)
                return activity;
        return nullptr;
    }
};

TEST(TrackerEngineMoved, MovingTheFrontWindowSplitsTheOpenBlockAtTheMove)
{
    MovedScript moved;
    TrackerScript& script = moved.script;
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 300"));
    const QString before = *script.engine.openClientId();
    ASSERT_EQ(script.latest.at(before).taskId, QStringLiteral("t1"));
    const TrackerResource editor = TrackerResource::ofKey(storedKey(QStringLiteral("com.editor")), QStringLiteral("Editor"), std::nullopt);
    script.engine.windowMoved(editor, clock(10, 5), false, std::nullopt, QStringLiteral("t2"), {QStringLiteral("seen.txt\n")});
    script.drain();

    EXPECT_EQ(script.latest.at(before).endedAt, clock(10, 5));
    EXPECT_EQ(script.latest.at(before).taskId, QStringLiteral("t1"));
    const TrackerBlock& open = script.latest.at(*script.engine.openClientId());
    EXPECT_EQ(open.startedAt, clock(10, 5));
    EXPECT_EQ(open.taskId, QStringLiteral("t2"));
    EXPECT_FALSE(script.engine.activity(QStringLiteral("A"))->entry(editor.key()));
    // The agent's activity keeps its window.
    EXPECT_TRUE(script.engine.activity(QStringLiteral("agent"))->entry(editor.key()));
    const TrackerActivity* target = moved.onTask(QStringLiteral("t2"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->decision.reason, QStringLiteral("chosen"));
    const TrackerOwned* owned = target->entry(editor.key());
    EXPECT_EQ(owned->role, TrackerRole::primary);
    EXPECT_EQ(owned->states, (QStringList{QStringLiteral("old.txt\n"), kPlan, QStringLiteral("seen.txt\n")}));
}

TEST(TrackerEngineMoved, MovingAWindowOutOfSightOrOneStateLeavesTheRestWhereItWas)
{
    MovedScript moved;
    TrackerScript& script = moved.script;
    script.run(QStringLiteral("at 10:00:00 app com.mail 'Mail'\ntitle 'Inbox'\nticks 120"));
    const QString open = *script.engine.openClientId();
    const size_t handed = script.handed.size();
    const TrackerResource editor = TrackerResource::ofKey(storedKey(QStringLiteral("com.editor")), QStringLiteral("Editor"), std::nullopt);
    script.engine.windowMoved(editor, script.now(), false, QStringLiteral("old.txt\n"), QStringLiteral("t2"));
    script.drain();
    EXPECT_EQ(script.engine.openClientId(), open);
    EXPECT_EQ(script.handed.size(), handed);
    EXPECT_EQ(script.engine.activity(QStringLiteral("A"))->entry(editor.key())->states, QStringList{kPlan});
    const TrackerActivity* target = moved.onTask(QStringLiteral("t2"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->entry(editor.key())->states, QStringList{QStringLiteral("old.txt\n")});

    // The whole window follows with every state it had; moved again to the same task, only the
    // states are recorded and nothing else changes.
    script.engine.windowMoved(editor, script.now(), false, std::nullopt, QStringLiteral("t2"), {QStringLiteral("more.txt\n")});
    EXPECT_EQ(moved.onTask(QStringLiteral("t2")), target);
    EXPECT_EQ(target->entry(editor.key())->states, (QStringList{QStringLiteral("old.txt\n"), kPlan, QStringLiteral("more.txt\n")}));
    EXPECT_EQ(script.engine.activity(QStringLiteral("A"))->entry(editor.key()), nullptr);
    script.engine.windowMoved(editor, script.now(), false, std::nullopt, QStringLiteral("t2"), {QStringLiteral("again.txt\n")});
    EXPECT_EQ(target->entry(editor.key())->states.last(), QStringLiteral("again.txt\n"));
    EXPECT_TRUE(script.engine.activity(QStringLiteral("M"))->entry(storedKey(QStringLiteral("com.mail"))));
    EXPECT_EQ(script.engine.openClientId(), open);

    // A window no activity owns: the target takes it as its first primary.
    const TrackerResource chat = TrackerResource::ofKey(storedKey(QStringLiteral("com.chat")), QStringLiteral("Chat"), std::nullopt);
    script.engine.windowMoved(chat, script.now(), true, std::nullopt, std::nullopt);
    const TrackerActivity* notWork = nullptr;
    for (const TrackerActivity* activity : script.engine.activities())
        if (activity->decision.notWork)
            notWork = activity;
    ASSERT_TRUE(notWork);
    EXPECT_EQ(notWork->entry(chat.key())->role, TrackerRole::primary);
}

} // namespace
} // namespace tolvik
