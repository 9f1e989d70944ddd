#include "models/agent_turns/agent_row_filters.h"

#include "models/agent_turns/agent_activity_clock.h"
#include "models/agent_turns/agent_turn_rules.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include "support/fixtures/agent_reply_fixture.h"
#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kRowFilterStart = Instant::fromSeconds(1714557600);

ChatMessage rowFilterReply(const char* id, AgentGenerationStatus status, const QString& content,
                           const char* aiContext = nullptr)
{
    ChatMessage m = test::agentReply(status, kRowFilterStart, content, aiContext);
    m.id = QString::fromLatin1(id);
    return m;
}

ChatMessage rowFilterAnchor(const char* id, const char* delegation)
{
    ChatMessage m = rowFilterReply(id, AgentGenerationStatus::complete, QStringLiteral("Handing over"));
    m.metadata = *parseJson(QStringLiteral(R"({"delegation": %1})").arg(QString::fromUtf8(delegation)));
    return m;
}

QStringList rowFilterIds(const QList<ChatMessage>& messages)
{
    QStringList ids;
    for (const ChatMessage& m : messages)
        ids << m.id;
    return ids;
}

// A parent reply of run "p1" whose delegation steps show sub-agent anchors.
constexpr const char* kParentRun = R"({"agent": {"run_id": "p1", "steps": [
    {"kind": "delegation", "name": "coder", "message_id": "a1", "thread_room_id": "t1"},
    {"kind": "delegation", "name": "tester", "thread_room_id": "t2"},
    {"kind": "delegation", "name": "writer", "message_id": "a4"}]}})";

} // namespace

TEST(AgentRowFilters, EmptyAgentRowsLeaveOnlyWhileTheyHaveNothingToShow)
{
    ChatMessage person;
    person.id = QStringLiteral("u");
    person.senderId = QStringLiteral("bob");
    person.createdAt = kRowFilterStart;
    const QList<ChatMessage> rows{
        person,
        rowFilterReply("queued", AgentGenerationStatus::queued, QString()),
        rowFilterReply("progress", AgentGenerationStatus::streaming, QString(),
                       R"({"agent": {"run_id": "r", "steps": [{"kind": "tool", "name": "search", "status": "running"}]}})"),
        rowFilterReply("wrote", AgentGenerationStatus::streaming, QStringLiteral("Half an answer")),
        rowFilterReply("done", AgentGenerationStatus::complete, QStringLiteral("Answer")),
    };
    const auto at = [](qint64 seconds) { return kRowFilterStart.plusMicros(seconds * 1'000'000); };
    EXPECT_EQ(rowFilterIds(withoutEmptyAgentRows(rows, at(10))),
              (QStringList{"u", "progress", "wrote", "done"}));
    // At 300 s the silent reply has stalled and is drawn as such.
    EXPECT_EQ(rowFilterIds(withoutEmptyAgentRows(rows, at(300))), rowFilterIds(rows));
    // Nothing hidden: the list itself comes back, shared rather than copied row by row.
    EXPECT_EQ(withoutEmptyAgentRows(rows, at(300)).constData(), rows.constData());

    // Once its progress arrives, the silent reply shows as working.
    ChatMessage progressed = rows[1];
    progressed.aiContext = *parseJson(QStringLiteral(
        R"({"agent": {"run_id": "r", "progress": {"started_at": "2024-05-01T10:00:00Z", "headline": "Reading"}}})"));
    EXPECT_EQ(agentBodyKindOf(progressed, at(10)), AgentBodyKind::working);
    EXPECT_EQ(rowFilterIds(withoutEmptyAgentRows({progressed}, at(10))), QStringList{"queued"});

    // A cancelled, deleted reply with empty content is dropped; one that wrote text is drawn in full.
    ChatMessage cancelledText = rowFilterReply("said", AgentGenerationStatus::cancelled, QStringLiteral("Partial"));
    EXPECT_EQ(agentBodyKindOf(cancelledText, at(10)), AgentBodyKind::rich);

    // A system row of an agent and a discarded placeholder: the one stays, the other goes.
    ChatMessage system = rowFilterReply("sys", AgentGenerationStatus::queued, QString());
    system.messageType = MessageType::system;
    ChatMessage discarded = rowFilterReply("gone", AgentGenerationStatus::cancelled, QString());
    discarded.isDeleted = true;
    EXPECT_EQ(rowFilterIds(withoutEmptyAgentRows({system, discarded}, at(10))), QStringList{"sys"});

    // The next moment a running reply is judged again: its update time plus 300 s.
    EXPECT_EQ(nextAgentActivityExpiryAt(rows, at(10)), at(300));
    EXPECT_EQ(nextAgentActivityExpiryAt(rows, at(300)), std::nullopt);
}

TEST(AgentRowFilters, DelegationAnchorsFoldUnderTheParentReplyThatShowsThem)
{
    const ChatMessage parent = rowFilterReply("p", AgentGenerationStatus::complete, QStringLiteral("Plan"), kParentRun);
    const QList<ChatMessage> rows{
        parent,
        rowFilterAnchor("a1", R"({"parent_run_id": "p1", "thread_room_id": "elsewhere"})"), // by its id
        rowFilterAnchor("a2", R"({"parent_run_id": "p1", "thread_room_id": "t2"})"),        // by its thread
        rowFilterAnchor("a3", R"({"parent_run_id": "other", "thread_room_id": "t1"})"),     // another run
        rowFilterAnchor("a4", R"({"parent_run_id": "p1"})"), // its step names no thread
        rowFilterAnchor("a5", R"({"thread_room_id": "t1"})"), // no parent run
    };
    EXPECT_EQ(rowFilterIds(withoutFoldedDelegationAnchors(rows)), (QStringList{"p", "a3", "a4", "a5"}));

    // A reply that is itself a delegation folds nothing; without folds the list comes back as it was.
    ChatMessage nested = parent;
    nested.metadata = *parseJson(QStringLiteral(R"({"delegation": {"parent_run_id": "root"}})"));
    EXPECT_TRUE(delegationFoldIndex({nested}).isEmpty());
    const QList<ChatMessage> unfolded{nested, rows[1]};
    EXPECT_EQ(rowFilterIds(withoutFoldedDelegationAnchors(unfolded)), (QStringList{"p", "a1"}));
}

} // namespace tolvik

namespace tolvik {
namespace {

ChatMessage rowFilterPerson(const char* id, const char* sender, qint64 seq)
{
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.roomId = QStringLiteral("r1");
    m.senderId = QString::fromLatin1(sender);
    m.content = QStringLiteral("hello");
    m.createdAt = kRowFilterStart.plusMicros(seq * 1'000'000);
    m.serverSeqId = seq;
    return m;
}

ChatMessage rowFilterRunning(const char* id, qint64 seq, const char* aiContext = nullptr)
{
    ChatMessage m = rowFilterReply(id, AgentGenerationStatus::streaming, QStringLiteral("Working on it"), aiContext);
    m.createdAt = kRowFilterStart.plusMicros(seq * 1'000'000);
    m.serverSeqId = seq;
    return m;
}

} // namespace

TEST(AgentRowFilters, TheViewersMessagesBelowARunningReplyWaitBehindIt)
{
    const Instant now = kRowFilterStart.plusMicros(20'000'000);
    const QList<ChatMessage> rows{
        rowFilterPerson("ask", "me", 1),      // the trigger, above the reply
        rowFilterRunning("reply", 2),
        rowFilterPerson("more", "me", 3),     // waits
        rowFilterPerson("theirs", "bob", 4),  // not the viewer's
        rowFilterPerson("pending", "me", 5),  // a pending turn's trigger: shown as pending instead
    };
    const QSet<QString> pending{QStringLiteral("pending")};
    EXPECT_EQ(queuedBehindAgent(rows, QStringLiteral("me"), now, pending), QSet<QString>{QStringLiteral("more")});
    EXPECT_TRUE(queuedBehindAgent(rows, std::nullopt, now, pending).isEmpty());

    // An agent message below releases what sits above it.
    QList<ChatMessage> answered = rows;
    ChatMessage later = rowFilterReply("later", AgentGenerationStatus::complete, QStringLiteral("Done"));
    later.serverSeqId = 6;
    answered.append(later);
    EXPECT_TRUE(queuedBehindAgent(answered, QStringLiteral("me"), now, {}).isEmpty());

    // A stale reply runs no more; deleted messages never wait.
    EXPECT_TRUE(queuedBehindAgent(rows, QStringLiteral("me"), kRowFilterStart.plusMicros(302'000'000), {}).isEmpty());
    QList<ChatMessage> deleted = rows;
    deleted[2].isDeleted = true;
    EXPECT_EQ(queuedBehindAgent(deleted, QStringLiteral("me"), now, {}), QSet<QString>{QStringLiteral("pending")});

    // Without a sequence number on one side, creation time orders them.
    QList<ChatMessage> local = rows;
    local[2].serverSeqId.reset();
    local[2].createdAt = kRowFilterStart; // written before the reply began
    EXPECT_TRUE(queuedBehindAgent(local, QStringLiteral("me"), now, pending).isEmpty());
}

TEST(AgentRowFilters, TheStoppableRunIsTheFirstRunningReplyTheViewerAskedFor)
{
    const Instant now = kRowFilterStart.plusMicros(20'000'000);
    const QList<ChatMessage> others{
        rowFilterRunning("x", 1, R"({"agent": {"run_id": "run-x", "requester_user_id": "bob"}})"),
        rowFilterRunning("y", 2, R"({"agent": {"run_id": "run-y", "requester_user_id": "cy"}})"),
    };
    EXPECT_FALSE(stoppableAgentRun(others, std::nullopt, now, QStringLiteral("me")));

    QList<ChatMessage> rows = others;
    rows.append(rowFilterRunning("norun", 3, R"({"agent": {"requester_user_id": "me"}})"));
    rows.append(rowFilterRunning("mine", 4, R"({"agent": {"run_id": "run-m", "requester_user_id": "me"}})"));
    rows.append(rowFilterRunning("anyone", 5, R"({"agent": {"run_id": "run-a"}})"));
    EXPECT_EQ(stoppableAgentRun(rows, std::nullopt, now, QStringLiteral("me")),
              (StoppableRun{QStringLiteral("Ada"), QStringLiteral("run-m")}));
    // A run that names no requester is anybody's to stop.
    EXPECT_EQ(stoppableAgentRun(rows, std::nullopt, now, QStringLiteral("bob")),
              (StoppableRun{QStringLiteral("Ada"), QStringLiteral("run-x")}));
    // Stale runs are not offered.
    EXPECT_FALSE(stoppableAgentRun(rows, std::nullopt, kRowFilterStart.plusMicros(400'000'000), QStringLiteral("me")));
}

TEST(AgentRowFilters, TheActivityClockArmsOnlyForRunningRepliesAndReArmsOnUpdates)
{
    test::FakeClock clock(kRowFilterStart);
    int ticks = 0;
    AgentActivityClock activity([&] { ++ticks; });
    const Instant start = activity.now();

    // Nothing runs: no timer.
    const QList<ChatMessage> idle{rowFilterReply("done", AgentGenerationStatus::complete, QStringLiteral("Answer"))};
    EXPECT_EQ(activity.read(idle), start);
    EXPECT_FALSE(activity.isArmed());
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A running reply arms the moment it turns stale; reading again keeps the one timer.
    QList<ChatMessage> running{rowFilterRunning("r", 0)};
    activity.read(running);
    EXPECT_TRUE(activity.isArmed());
    EXPECT_EQ(activity.armedFor(), kRowFilterStart.plusMicros(300'000'000));
    activity.read(running);
    EXPECT_EQ(clock.pendingTimers(), 1);

    // An update moves the expiry and re-arms.
    clock.advanceMs(100'000);
    running[0].updatedAt = clock.now();
    activity.read(running);
    EXPECT_EQ(activity.armedFor(), clock.now().plusMicros(300'000'000));
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advanceMs(250'000); // past the first expiry: nothing fires
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(activity.read(running), start);

    // At the new expiry "now" moves and the row is judged stalled.
    clock.advanceMs(50'000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(activity.now(), clock.now());
    EXPECT_EQ(agentBodyKindOf(running[0], activity.read(running)), AgentBodyKind::rich);
    EXPECT_FALSE(activity.isArmed());

    // Disposing cancels a pending timer.
    running[0].updatedAt = clock.now();
    activity.read(running);
    EXPECT_TRUE(activity.isArmed());
    activity.dispose();
    clock.advanceMs(400'000);
    EXPECT_EQ(ticks, 1);
}

} // namespace tolvik
