#include "models/agent_turns/agent_running_tasks.h"
#include "models/chat/messages/chat_message.h"

#include "support/fixtures/agent_reply_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

AgentStep transcriptTool(const char* label)
{
    AgentStep step{AgentStepKind::toolResult, QStringLiteral("ok")};
    step.label = QString::fromUtf8(label);
    return step;
}

AgentStep transcriptText(qint64 start, qint64 end)
{
    AgentStep step{AgentStepKind::text};
    step.start = start;
    step.end = end;
    return step;
}

// The items written short: prose as its text, a run as "[A B]".
QStringList transcriptShape(const QList<TranscriptItem>& items)
{
    QStringList out;
    for (const TranscriptItem& item : items) {
        if (const auto* prose = std::get_if<TranscriptProse>(&item)) {
            out << prose->text;
        } else {
            QStringList labels;
            for (const AgentStep& step : std::get<TranscriptSteps>(item).steps)
                labels << step.label;
            out << QLatin1Char('[') + labels.join(QLatin1Char(' ')) + QLatin1Char(']');
        }
    }
    return out;
}

} // namespace

TEST(AgentTranscriptItems, CutsTheReplyAtItsTextStepsAndKeepsEveryCharacterOnce)
{
    struct Case
    {
        const char* name;
        QString text;
        QList<AgentStep> steps;
        QStringList expected;
    };
    const QString abc = QStringLiteral("ABCDEFGH");
    const Case cases[] = {
        {"runs sit between the anchored pieces", abc,
         {transcriptTool("A"), transcriptText(2, 5), transcriptTool("B"), transcriptTool("C"), transcriptText(5, 8)},
         {"AB", "[A]", "CDE", "[B C]", "FGH"}},
        {"overlapping anchors show the overlap once", abc, {transcriptText(0, 6), transcriptText(3, 8)},
         {"ABCDEF", "GH"}},
        {"an anchor inside an earlier one adds nothing", abc,
         {transcriptText(0, 6), transcriptTool("A"), transcriptText(2, 4)}, {"ABCDEF", "[A]", "GH"}},
        {"an end beyond the text is cut at its end", abc, {transcriptText(4, 99)}, {"ABCD", "EFGH"}},
        {"an end before its start shows no text twice", abc,
         {transcriptText(2, 4), transcriptText(6, 3), transcriptText(4, 8)}, {"AB", "CD", "EF", "GH"}},
        {"a start beyond the text gives the whole text first", abc, {transcriptText(20, 30), transcriptTool("A")},
         {"ABCDEFGH", "[A]"}},
        {"without anchors all steps run before the whole text", abc, {transcriptTool("A"), transcriptTool("B")},
         {"[A B]", "ABCDEFGH"}},
        {"a gap between anchors shows where it falls", abc, {transcriptText(0, 2), transcriptText(5, 6)},
         {"AB", "CDE", "F", "GH"}},
        {"a text step without an end is not an anchor", abc, {[] {
             AgentStep half{AgentStepKind::text};
             half.start = 3;
             half.label = QStringLiteral("half");
             return half;
         }()},
         {"[half]", "ABCDEFGH"}},
        {"blank pieces are dropped", QStringLiteral("ab  \n cd"),
         {transcriptText(0, 2), transcriptTool("A"), transcriptText(6, 8)}, {"ab", "[A]", "cd"}},
        {"offsets count UTF-16 units", QStringLiteral("a\U0001F600b"), {transcriptText(0, 3)},
         {QStringLiteral("a\U0001F600"), "b"}},
        {"no steps and no text give nothing", QString(), {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transcriptShape(agentTranscriptItems(c.steps, c.text)), c.expected) << c.name;
}

TEST(AgentTranscriptItems, AnchorsAndRunningFollowTheAnchorMessageFirst)
{
    const Instant t = Instant::fromMicros(1'000'000'000);
    ChatMessage streaming = test::agentReply(AgentGenerationStatus::streaming, t);
    streaming.id = QStringLiteral("m1");
    ChatMessage told = test::agentReply(AgentGenerationStatus::streaming, t);
    told.id = QStringLiteral("m2");
    told.metadata = *parseJson(QStringLiteral(R"({"delegation": {"status": "completed"}})"));
    const QList<ChatMessage> room{streaming, told};

    AgentStep delegation{AgentStepKind::delegation, QStringLiteral("ok")};
    EXPECT_EQ(agentStepAnchor(delegation, room), nullptr); // no message id
    delegation.messageId = QStringLiteral("gone");
    EXPECT_EQ(agentStepAnchor(delegation, room), nullptr);
    EXPECT_EQ(agentStepLiveStatus(delegation, nullptr), QStringLiteral("completed"));

    // A streaming anchor without a delegation status is still working whatever the step says.
    delegation.messageId = QStringLiteral("m1");
    const ChatMessage* anchor = agentStepAnchor(delegation, room);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->id, QStringLiteral("m1"));
    EXPECT_EQ(agentStepLiveStatus(delegation, anchor), QStringLiteral("running"));
    EXPECT_TRUE(agentStepIsRunning(delegation, anchor));

    // The anchor's own delegation status wins over its generation status and the step's.
    delegation.status = QStringLiteral("running");
    delegation.messageId = QStringLiteral("m2");
    EXPECT_EQ(agentStepLiveStatus(delegation, agentStepAnchor(delegation, room)), QStringLiteral("completed"));
    EXPECT_FALSE(agentStepIsRunning(delegation, agentStepAnchor(delegation, room)));

    // Other steps answer with their own status.
    AgentStep tool{AgentStepKind::toolResult, QStringLiteral("running")};
    tool.messageId = QStringLiteral("m2");
    EXPECT_TRUE(agentStepIsRunning(tool, agentStepAnchor(tool, room)));
}

} // namespace tolvik
