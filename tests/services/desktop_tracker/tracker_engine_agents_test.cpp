// Coding-agent runs beside the user's own work.
#include "services/desktop_tracker/tracker_engine.h"

#include "tracker_engine_script.h"
#include "tracker_engine_stored.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace tracker_script;

TrackerMatchAnswer agentsAnswer(std::optional<QString> task, std::optional<QString> activity = std::nullopt)
{
    TrackerMatchAnswer answer;
    answer.taskId = std::move(task);
    answer.reason = QStringLiteral("match");
    answer.activityId = std::move(activity);
    return answer;
}

std::vector<TrackerBlock> agentsBlocks(const TrackerScript& script)
{
    std::vector<TrackerBlock> list;
    for (const TrackerBlock& block : script.handed)
        if (block.source == QStringLiteral("agent"))
            list.push_back(block);
    return list;
}

std::optional<TrackerMatchRequest> agentsQuestion(const TrackerScript& script, const QString& session)
{
    std::optional<TrackerMatchRequest> found;
    for (const TrackerMatchRequest& request : script.matchRequests())
        if (request.sessionId == session)
            found = request;
    return found;
}

std::vector<TrackerMatchRequest> agentsQuestions(const TrackerScript& script)
{
    std::vector<TrackerMatchRequest> list;
    for (const TrackerMatchRequest& request : script.matchRequests())
        if (request.sessionId)
            list.push_back(request);
    return list;
}

size_t agentsRunBlocks(const TrackerScript& script)
{
    QSet<QString> ids;
    for (const TrackerBlock& block : agentsBlocks(script))
        ids.insert(block.clientId);
    return size_t(ids.size());
}

void agentsStart(TrackerScript& script, const QString& key, TrackerAgentStart start = {})
{
    script.engine.agentStarted(script.now(), key, start);
    script.drain();
}

TEST(TrackerEngineAgents, AHookRunStoppedBeforeItsAnswerIsHandedOverAndThenPlaced)
{
    for (const bool withEntry : {false, true}) {
        TrackerScript script;
        script.run(QStringLiteral("at 10:00:00 app com.chat 'Chat'\ntitle 'General'"));
        agentsStart(script, QStringLiteral("s1"), {.branch = QStringLiteral("main"), .folder = QStringLiteral("/home/ada/src/tolvik")});
        const std::optional<TrackerMatchRequest> question = agentsQuestion(script, QStringLiteral("s1"));
        ASSERT_TRUE(question);
        EXPECT_EQ(question->resource.label, QStringLiteral("tolvik"));
        EXPECT_EQ(question->since, clock(10, 0));
        EXPECT_TRUE(agentsBlocks(script).empty()); // undecided: nothing handed over yet

        script.run(QStringLiteral("at +5 s"));
        script.engine.agentStopped(script.now(), QStringLiteral("s1"));
        script.drain();
        ASSERT_EQ(agentsBlocks(script).size(), 1u);
        const TrackerBlock stopped = agentsBlocks(script).back();
        EXPECT_EQ(stopped.endedAt, clock(10, 0, 5));
        EXPECT_FALSE(stopped.taskId);
        EXPECT_EQ(stopped.reason, QStringLiteral("none"));
        if (withEntry)
            script.engine.entryIdFor(stopped.clientId, QStringLiteral("e9"));

        script.engine.matched(question->id, agentsAnswer(QStringLiteral("t5")), script.now());
        script.drain();
        EXPECT_EQ(script.engine.activity(*stopped.activity)->decision.taskId, QStringLiteral("t5"));
        if (withEntry) {
            ASSERT_EQ(script.reassignRequests().size(), 1u);
            EXPECT_EQ(script.reassignRequests()[0].entryId, QStringLiteral("e9"));
            EXPECT_EQ(script.reassignRequests()[0].taskId, QStringLiteral("t5"));
            EXPECT_EQ(agentsBlocks(script).size(), 1u);
        } else {
            ASSERT_EQ(agentsBlocks(script).size(), 2u);
            EXPECT_EQ(agentsBlocks(script).back().clientId, stopped.clientId);
            EXPECT_EQ(agentsBlocks(script).back().taskId, QStringLiteral("t5"));
            EXPECT_TRUE(script.reassignRequests().empty());
        }
    }
}

TEST(TrackerEngineAgents, SessionsJoinTheUsersActivityAndComeBackWithoutAQuestion)
{
    TrackerScript script;
    script.engine.loadActivities(storedFile({{"P", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"),
                                              {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {QStringLiteral("plan.txt\n")}}}}}));
    script.run(QStringLiteral("at 10:00:00 app com.chat 'Chat'\ntitle 'General'"));
    const auto startAnswered = [&](const QString& session) {
        agentsStart(script, session);
        script.engine.matched(agentsQuestion(script, session)->id, agentsAnswer(QStringLiteral("t1"), QStringLiteral("P")), script.now());
        script.drain();
        return agentsBlocks(script).back();
    };
    const TrackerBlock first = startAnswered(QStringLiteral("s1"));
    const TrackerBlock second = startAnswered(QStringLiteral("s2"));
    EXPECT_EQ(first.taskId, QStringLiteral("t1"));
    EXPECT_EQ(first.activity, QStringLiteral("P"));
    EXPECT_FALSE(second.resumedFromClientId); // the first is still open
    script.run(QStringLiteral("at +60 s"));
    script.engine.agentStopped(script.now(), QStringLiteral("s2"));
    const TrackerBlock third = startAnswered(QStringLiteral("s3"));
    EXPECT_EQ(third.resumedFromClientId, second.clientId);
    int children = 0;
    for (const TrackerActivity* activity : script.engine.activities())
        children += activity->parentId == QStringLiteral("P") && !activity->ended;
    EXPECT_EQ(children, 1);

    // A session seen before whose activity is placed is decided at once.
    agentsStart(script, QStringLiteral("s9"));
    script.engine.matched(agentsQuestion(script, QStringLiteral("s9"))->id, agentsAnswer(QStringLiteral("t8")), script.now());
    script.engine.agentStopped(script.now(), QStringLiteral("s9"));
    const size_t questions = script.matchRequests().size();
    agentsStart(script, QStringLiteral("s9"));
    EXPECT_EQ(script.matchRequests().size(), questions);
    EXPECT_EQ(agentsBlocks(script).back().taskId, QStringLiteral("t8"));
    EXPECT_FALSE(agentsBlocks(script).back().endedAt);
}

TEST(TrackerEngineAgents, ARefusedTaskMovesTheAgentsRuns)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.chat 'Chat'\ntitle 'General'"));
    for (const char* session : {"s1", "s2"}) {
        agentsStart(script, QString::fromLatin1(session));
        script.engine.matched(agentsQuestion(script, QString::fromLatin1(session))->id, agentsAnswer(QStringLiteral("t1")), script.now());
        script.drain();
    }
    const std::vector<TrackerBlock> placed = agentsBlocks(script);
    ASSERT_EQ(placed.size(), 2u);
    script.engine.entryIdFor(placed[0].clientId, QStringLiteral("e1"));
    script.engine.taskWithdrawn(QStringLiteral("t1"), script.now());
    script.drain();
    // With an entry: reassigned; without one: handed over again without the task.
    ASSERT_EQ(script.reassignRequests().size(), 1u);
    EXPECT_EQ(script.reassignRequests()[0].entryId, QStringLiteral("e1"));
    EXPECT_FALSE(script.reassignRequests()[0].taskId);
    EXPECT_EQ(agentsBlocks(script).back().clientId, placed[1].clientId);
    EXPECT_FALSE(agentsBlocks(script).back().taskId);
    EXPECT_EQ(agentsBlocks(script).back().reason, QStringLiteral("none"));
    script.run(QStringLiteral("at +10 s tick"));
    EXPECT_FALSE(script.latest.at(placed[0].clientId).taskId);
}

TEST(TrackerEngineAgents, FailedQuestionsAreAskedAgainOneAtATime)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.chat 'Chat'\ntitle 'General'"));
    agentsStart(script, QStringLiteral("s1"));
    agentsStart(script, QStringLiteral("s2")); // asked at once beside the first
    ASSERT_EQ(agentsQuestions(script).size(), 2u);
    script.engine.matched(agentsQuestion(script, QStringLiteral("s1"))->id, std::nullopt, script.now());
    script.engine.matched(agentsQuestion(script, QStringLiteral("s2"))->id, std::nullopt, script.now());
    // Two failures: no question for 60 s, then one, and no second while it is in flight.
    script.run(QStringLiteral("at +59 s tick"));
    EXPECT_EQ(agentsQuestions(script).size(), 2u);
    script.run(QStringLiteral("at +1 s tick\nticks 30"));
    ASSERT_EQ(agentsQuestions(script).size(), 3u);
    EXPECT_EQ(agentsQuestions(script).back().sessionId, QStringLiteral("s1"));
    agentsStart(script, QStringLiteral("s3"));
    EXPECT_EQ(agentsQuestions(script).size(), 4u);
    script.engine.matched(agentsQuestions(script)[2].id, agentsAnswer(std::nullopt), script.now());
    script.engine.matched(agentsQuestions(script)[3].id, agentsAnswer(std::nullopt), script.now());
    script.run(QStringLiteral("tick"));
    ASSERT_EQ(agentsQuestions(script).size(), 5u);
    EXPECT_EQ(agentsQuestions(script).back().sessionId, QStringLiteral("s2"));
}

TEST(TrackerEngineAgents, TheProcessRunTakesTheUsersTaskAndStopsWhileAway)
{
    TrackerScript script;
    script.engine.loadActivities(storedFile({{"A", QStringLiteral("t1"), QStringLiteral("2026-03-02T08:00:00Z"),
                                              {{QStringLiteral("com.editor"), {}, QStringLiteral("primary"), {QStringLiteral("plan.txt\n")}}}}}));
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 60"));
    agentsStart(script, QStringLiteral("process"), {.fromProcess = true});
    ASSERT_EQ(agentsBlocks(script).size(), 1u);
    const TrackerBlock process = agentsBlocks(script).back();
    EXPECT_EQ(process.taskId, QStringLiteral("t1"));
    EXPECT_EQ(process.reason, QStringLiteral("match"));
    EXPECT_EQ(process.activity, QStringLiteral("A"));

    // Away from 10:01:00: the block ends there and none runs until the user is back.
    script.run(QStringLiteral("at 10:06:01 idle 301"));
    EXPECT_EQ(script.latest.at(process.clientId).endedAt, clock(10, 1));
    agentsStart(script, QStringLiteral("process"), {.fromProcess = true});
    EXPECT_EQ(agentsBlocks(script).size(), 2u); // only the ended one, twice
    script.run(QStringLiteral("at 10:30:00 idle 0"));
    ASSERT_EQ(agentsBlocks(script).size(), 3u);
    EXPECT_NE(agentsBlocks(script).back().clientId, process.clientId);
    EXPECT_EQ(agentsBlocks(script).back().startedAt, clock(10, 30));

    // Hooks connected: the process run ends.
    script.run(QStringLiteral("at 10:31:00"));
    script.engine.hooksConnected(script.now());
    EXPECT_EQ(script.latest.at(agentsBlocks(script).back().clientId).endedAt, clock(10, 31));
}

TEST(TrackerEngineAgents, StillRunningIsAskedAtFifteenMinutesAndNoEndsWhereTheTerminalWasLastSeen)
{
    TrackerScript script;
    script.run(QStringLiteral("at 09:59:00 app org.gnome.Terminal 'Terminal'\ntitle 'claude'\nat 09:59:30"));
    agentsStart(script, QStringLiteral("process"), {.fromProcess = true});
    const QString block = agentsBlocks(script).back().clientId;
    script.run(QStringLiteral("at 10:00:00 tick\napp com.chat 'Chat'\ntitle 'General'\nat 10:14:59 tick"));
    EXPECT_FALSE(script.engine.now(script.now()).agentAsk);
    script.run(QStringLiteral("at 10:15:00 tick"));
    EXPECT_EQ(script.engine.now(script.now()).agentAsk, (TrackerAgentAsk{block, clock(10, 0)}));

    // "Yes" puts the question off; "no" ends the block at the last sight of the terminal.
    script.engine.agentStillRunning(script.now(), true);
    EXPECT_FALSE(script.engine.now(script.now()).agentAsk);
    script.run(QStringLiteral("at 10:20:00"));
    script.engine.agentStillRunning(script.now(), false);
    EXPECT_EQ(script.latest.at(block).endedAt, clock(10, 15));

    TrackerScript no;
    no.run(QStringLiteral("at 09:59:00 app org.gnome.Terminal 'Terminal'\ntitle 'claude'"));
    agentsStart(no, QStringLiteral("process"), {.fromProcess = true});
    const QString quiet = agentsBlocks(no).back().clientId;
    no.run(QStringLiteral("at 10:00:00 tick\napp com.chat 'Chat'\ntitle 'General'\nat 10:20:00 tick"));
    no.engine.agentStillRunning(no.now(), false);
    EXPECT_EQ(no.latest.at(quiet).endedAt, clock(10, 0));
    // Dismissed until the process is reported stopped.
    agentsStart(no, QStringLiteral("process"), {.fromProcess = true});
    EXPECT_EQ(agentsRunBlocks(no), 1u);
    no.engine.agentStopped(no.now(), QStringLiteral("process"));
    agentsStart(no, QStringLiteral("process"), {.fromProcess = true});
    EXPECT_EQ(agentsRunBlocks(no), 2u);
    EXPECT_FALSE(agentsBlocks(no).back().endedAt);
}

TEST(TrackerEngineAgents, HookTextsArePlainOneLineTextAndTheTerminalTitleFillsIn)
{
    // A terminal's title names the session only when the terminal's details may be kept.
    TrackerScript hidden;
    hidden.run(QStringLiteral("at 10:00:00 app org.kde.konsole 'Konsole'\ntitle 'claude — tolvik'"));
    agentsStart(hidden, QStringLiteral("s0"));
    EXPECT_FALSE(agentsQuestion(hidden, QStringLiteral("s0"))->resource.title);

    const TrackerPrivacy base = scriptPrivacy();
    QSet<QString> judged = base.judged();
    judged.insert(TrackerPrivacy::appKey(QStringLiteral("macos"), QStringLiteral("org.kde.konsole")));
    TrackerScript script({}, TrackerPrivacy(base.rules(), judged, base.own()));
    script.run(QStringLiteral("at 10:00:00 app org.kde.konsole 'Konsole'\ntitle 'claude — tolvik'"));
    agentsStart(script, QStringLiteral("s1|task:t7"),
                {.repo = QStringLiteral("tolvik"), .terminal = QString(400, QLatin1Char('x')) + QStringLiteral("\n\u0007")});
    std::optional<TrackerMatchRequest> question = agentsQuestion(script, QStringLiteral("s1_task:t7"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->resource.title, QStringLiteral("claude — tolvik"));
    EXPECT_FALSE(question->resourceKey.contains(QStringLiteral("|task:")));
    script.engine.matched(question->id, agentsAnswer(QStringLiteral("t1")), script.now());
    EXPECT_EQ(agentsBlocks(script).back().terminal, QString(300, QLatin1Char('x')));

    agentsStart(script, QStringLiteral("s2"), {.title = QStringLiteral("Fix\nthe\u202ebuild\t now")});
    question = agentsQuestion(script, QStringLiteral("s2"));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->resource.title, QStringLiteral("Fix the build now"));

    struct Case
    {
        const char* id;
        const char* name;
        bool terminal;
    };
    for (const Case& c : {Case{"org.gnome.Terminal", "Terminal", true}, Case{"konsole", "Konsole", true}, Case{"xterm", "XTerm", true},
                          Case{"com.gexperts.Tilix", "Tilix", true}, Case{"foot", "foot", true}, Case{"Alacritty", "Alacritty", true},
                          Case{"com.example.football", "Football", false}, Case{"com.editor", "Editor", false}})
        EXPECT_EQ(isTrackerTerminal(QString::fromLatin1(c.id), QString::fromLatin1(c.name)), c.terminal) << c.id;
}

} // namespace
} // namespace tolvik
