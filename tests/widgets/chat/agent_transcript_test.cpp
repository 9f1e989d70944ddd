#include "widgets/chat/agents/agent_transcript.h"

#include "support/fixtures/agent_reply_fixture.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/pressable.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

AgentStep transcriptWidgetStep(AgentStepKind kind, const char* label, const char* status = "ok")
{
    AgentStep step{kind, QString::fromLatin1(status)};
    step.label = QString::fromUtf8(label);
    return step;
}

AgentStep transcriptWidgetText(qint64 start, qint64 end)
{
    AgentStep step{AgentStepKind::text};
    step.start = start;
    step.end = end;
    return step;
}

// The transcript's children in order: prose as its text, a run as "run:" and its step labels.
QStringList transcriptWidgetShape(const AgentTranscript& transcript)
{
    QStringList out;
    for (QObject* child : transcript.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isHidden())
            continue;
        if (auto* run = qobject_cast<TranscriptStepRun*>(widget)) {
            QStringList labels;
            for (TranscriptStepRow* row : run->stepRows())
                labels << row->label();
            for (TranscriptDelegationRow* row : run->delegationRows())
                labels << row->label();
            out << QStringLiteral("run:") + labels.join(QLatin1Char(','));
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            out << label->text();
        }
    }
    return out;
}

ChatMessage transcriptAnchor(const char* id, AgentGenerationStatus status, const char* metadata = nullptr)
{
    ChatMessage m = test::agentReply(status, Instant::fromMicros(1'000'000));
    m.id = QString::fromLatin1(id);
    if (metadata)
        m.metadata = *parseJson(QString::fromUtf8(metadata));
    return m;
}

} // namespace

TEST(AgentTranscriptView, InterleavesProseWithRunsAndFoldsRunsOfMoreThanOneStep)
{
    const QList<AgentStep> steps{
        transcriptWidgetStep(AgentStepKind::thinking, "pondering"),
        transcriptWidgetStep(AgentStepKind::toolResult, "A"),
        transcriptWidgetText(2, 5),
        transcriptWidgetStep(AgentStepKind::toolResult, "B"),
        transcriptWidgetStep(AgentStepKind::toolResult, "C"),
        transcriptWidgetText(5, 8),
    };
    AgentTranscript transcript(steps, QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(transcriptWidgetShape(transcript),
              (QStringList{"AB", "run:A", "CDE", "run:B,C", "FGH"})); // thinking is left out

    const QList<TranscriptStepRun*> runs = transcript.runs();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0]->header(), nullptr); // one step: its row alone
    EXPECT_EQ(runs[1]->headerText(), QStringLiteral("Ran 2 steps"));
    // A finished reply's runs start closed and never spin.
    EXPECT_FALSE(runs[1]->isOpen());
    EXPECT_FALSE(runs[1]->spinnerShown());
    runs[1]->header()->activate();
    EXPECT_TRUE(runs[1]->isOpen());

    // New text for the same reply keeps the run open where it stands.
    transcript.setSteps(steps, QStringLiteral("ABCDEFGHIJ"));
    ASSERT_EQ(transcript.runs().size(), 2);
    EXPECT_TRUE(transcript.runs()[1]->isOpen());
    EXPECT_EQ(transcriptWidgetShape(transcript).mid(4), (QStringList{"FGH", "IJ"})); // text past the last anchor comes last
}

TEST(AgentTranscriptView, ALiveRunWorkingWhenFirstShownOpensAndSpins)
{
    AgentTranscriptContext context;
    context.live = true;
    const QList<AgentStep> steps{transcriptWidgetStep(AgentStepKind::toolResult, "search", "ok"),
                                 transcriptWidgetStep(AgentStepKind::toolResult, "fetch", "running")};
    AgentTranscript live(steps, QString(), context);
    ASSERT_EQ(live.runs().size(), 1);
    EXPECT_TRUE(live.runs()[0]->isOpen());
    EXPECT_TRUE(live.runs()[0]->spinnerShown());
    EXPECT_TRUE(live.runs()[0]->stepRows()[1]->spinnerShown());
    EXPECT_FALSE(live.runs()[0]->stepRows()[0]->spinnerShown());

    AgentTranscript finished(steps, QString());
    EXPECT_FALSE(finished.runs()[0]->isOpen());
    EXPECT_FALSE(finished.runs()[0]->stepRows()[1]->spinnerShown());
}

TEST(AgentTranscriptView, StepRowsUnfoldTheirDetailAndShowErrorsAtOnce)
{
    AgentStep detailed = transcriptWidgetStep(AgentStepKind::toolResult, "lookup");
    detailed.result = QStringLiteral("42 rows");
    detailed.summary = QStringLiteral("orders");
    AgentStep failed = transcriptWidgetStep(AgentStepKind::toolResult, "write", "error");
    failed.result = QStringLiteral("disk full");
    AgentStep bare = transcriptWidgetStep(AgentStepKind::toolResult, "ping");

    TranscriptStepRow withDetail(detailed, false);
    EXPECT_TRUE(withDetail.hasDetail());
    EXPECT_FALSE(withDetail.isExpanded());
    EXPECT_TRUE(withDetail.detail()->isHidden());
    withDetail.line()->activate();
    EXPECT_TRUE(withDetail.isExpanded());
    EXPECT_FALSE(withDetail.detail()->isHidden());
    auto* summary = withDetail.findChild<QLabel*>(QStringLiteral("transcript-step-summary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("· orders"));

    TranscriptStepRow error(failed, false);
    EXPECT_TRUE(error.isError());
    EXPECT_FALSE(error.detail()->isHidden()); // shown without a tap
    error.toggle();
    EXPECT_FALSE(error.isExpanded());

    TranscriptStepRow plain(bare, false);
    EXPECT_EQ(plain.detail(), nullptr);
    EXPECT_FALSE(plain.line()->isInteractive());
}

TEST(AgentTranscriptView, DelegationRowsTellTheLiveStatusAndOpenTheirThread)
{
    const QList<ChatMessage> room{
        transcriptAnchor("streaming", AgentGenerationStatus::streaming),
        transcriptAnchor("told", AgentGenerationStatus::streaming, R"({"delegation": {"status": "timed_out"}})"),
    };
    AgentTranscriptContext context;
    context.roomId = QStringLiteral("r1");
    context.roomMessages = [&room] { return room; };
    std::optional<ChatRoom> threadRoom;
    context.watchThreadRoom = [&threadRoom](const QString&, QObject*, std::function<void(const std::optional<ChatRoom>&)> told) {
        told(threadRoom);
    };
    QStringList opened;
    context.openThread = [&opened](const ChatRoom& r) { opened << r.id; };

    struct Case
    {
        const char* name;
        const char* messageId; // nullptr: none
        const char* status;
        bool withRoom;
        const char* expected;
    };
    const Case cases[] = {
        {"a streaming anchor without a status is working", "streaming", "ok", true, "Working"},
        {"the anchor's delegation status wins", "told", "running", true, "Timed out"},
        {"without the row's room the step's own status: ok", "streaming", "ok", false, "Done"},
        {"without the row's room the step's own status: error", "streaming", "error", false, "Failed"},
        {"without the row's room the step's own status: running", "streaming", "running", false, "Working"},
        {"no anchor and no status says nothing", nullptr, "", true, ""},
    };
    for (const Case& c : cases) {
        AgentStep step = transcriptWidgetStep(AgentStepKind::delegation, "qa · check", c.status);
        if (!*c.status)
            step.status.reset();
        if (c.messageId)
            step.messageId = QString::fromLatin1(c.messageId);
        AgentTranscriptContext used = context;
        if (!c.withRoom)
            used.roomId.reset();
        TranscriptDelegationRow row(step, step.label, used);
        EXPECT_EQ(row.statusText(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_FALSE(row.isClickable()) << c.name; // no thread room
    }

    AgentStep threaded = transcriptWidgetStep(AgentStepKind::delegation, "qa");
    threaded.threadRoomId = QStringLiteral("t1");
    ChatRoom thread;
    thread.id = QStringLiteral("t1");
    threadRoom = thread;
    TranscriptDelegationRow row(threaded, threaded.label, context);
    ASSERT_TRUE(row.isClickable());
    row.line()->activate();
    EXPECT_EQ(opened, QStringList{QStringLiteral("t1")});
}

} // namespace tolvik
