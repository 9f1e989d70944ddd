#include "models/agent_turns/agent_row_filters.h"

#include "models/chat/chat_message.h"
#include "utils/json/json.h"

#include "support/agent_reply_fixture.h"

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
