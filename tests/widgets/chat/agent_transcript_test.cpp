#include "widgets/chat/agents/agent_transcript.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/agent_reply_fixture.h"
#include "support/ui/snack_window.h"
#include "utils/json/json.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/transcript/message_content_widget.h"
#include "widgets/ui/controls/pressable.h"

#include <QLabel>
#include <QTest>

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

namespace tolvik {
namespace {

// Scout's reply as the stand-in scripts it: two tools and a checklist; running, done or failed
// with the restart's error.
ChatMessage agentRowReply(AgentGenerationStatus status, Instant at)
{
    const bool running = status == AgentGenerationStatus::streaming;
    const QString error = status == AgentGenerationStatus::failed
        ? QStringLiteral(R"(, "error": {"code": "interrupted", "message": "Scout stopped when the service restarted. Ask again to get an answer."})")
        : QString();
    const QByteArray context = QStringLiteral(R"({"agent": {"v": 1, "run_id": "run1", "requester_user_id": "u1",
        "steps": [{"kind": "tool", "label": "Read the room", "status": "done"},
                  {"kind": "tool", "label": "Draft the answer", "status": "%1"}],
        "todos": [{"content": "Read the question", "status": "completed"},
                  {"content": "Write the answer", "status": "%2", "active_form": "Writing the answer"}]%3}})")
                                   .arg(running ? "running" : "done", running ? "in_progress" : "completed", error)
                                   .toUtf8();
    const QString text = status == AgentGenerationStatus::complete
        ? QStringLiteral("Here is what I found: the room is up to date, and nothing under the release is open.")
        : QStringLiteral("Looking into it…");
    ChatMessage m = test::agentReply(status, at, text, context.constData());
    m.updatedAt = at;
    return m;
}

QRect agentRowBox(const QWidget* row, const QWidget* w)
{
    return QRect(w->mapTo(row, QPoint(0, 0)), w->size());
}

// What draws text in the row's widgets: labels and painted prose pieces, as shown.
QList<QWidget*> agentRowTextWidgets(QWidget* row)
{
    QList<QWidget*> out;
    for (QWidget* w : row->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(row) || w->width() <= 0 || w->height() <= 0)
            continue;
        auto* label = qobject_cast<QLabel*>(w);
        if ((label && !label->text().isEmpty()) || dynamic_cast<MessageContentWidget*>(w))
            out << w;
    }
    return out;
}

// Every text box inside the row, none over another, none given less height than its text needs.
void expectAgentRowTextApart(QWidget* row, const QString& where)
{
    const QList<QWidget*> boxes = agentRowTextWidgets(row);
    ASSERT_FALSE(boxes.isEmpty()) << where.toStdString();
    for (int i = 0; i < boxes.size(); ++i) {
        const QRect a = agentRowBox(row, boxes[i]);
        const QString name = where + QLatin1Char(' ') + boxes[i]->objectName();
        EXPECT_TRUE(row->rect().contains(a)) << name.toStdString() << " lies outside the row";
        if (boxes[i]->hasHeightForWidth())
            EXPECT_GE(a.height(), boxes[i]->heightForWidth(a.width())) << name.toStdString() << " is squeezed";
        for (int j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(a.intersects(agentRowBox(row, boxes[j])))
                << name.toStdString() << " overlaps " << boxes[j]->objectName().toStdString();
    }
}

} // namespace

// The same row through a turn: running (its run open), done (folded) and failed, wide and narrow.
TEST(AgentReplyRowLayout, TheStepsHeaderStaysAtTheTextsEdgeAndNoTextCoversAnother)
{
    test::FakeClock clock;
    test::SnackWindow host{1000, 700};
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    auto context = std::make_shared<MessageBubbleContext>();
    context->viewerId = QStringLiteral("u1");
    for (const int width : {1000, 320}) {
        auto* row = new MessageBubble(context, &host.window);
        row->setLayoutWidth(width);
        for (const AgentGenerationStatus status :
             {AgentGenerationStatus::streaming, AgentGenerationStatus::complete, AgentGenerationStatus::failed}) {
            const QString where = QStringLiteral("%1 at %2").arg(int(status)).arg(width);
            MessageBubbleInputs inputs;
            inputs.message = agentRowReply(status, clock.now());
            inputs.showAvatar = true;
            row->bind(inputs);
            row->setGeometry(0, 0, width, row->heightForWidth(width));
            row->show();
            row->grab(); // painted, as the window would

            const int textLeft = int(row->contentRect().left());
            TranscriptStepRun* run = nullptr;
            for (TranscriptStepRun* shown : row->findChildren<TranscriptStepRun*>())
                run = shown->isVisibleTo(row) ? shown : run;
            ASSERT_TRUE(run && run->header() && run->header()->isVisibleTo(row)) << where.toStdString();
            EXPECT_EQ(run->isOpen(), status == AgentGenerationStatus::streaming) << where.toStdString();
            const QWidget* rule = run->findChild<QWidget*>(QStringLiteral("transcript-run-rule"));
            ASSERT_TRUE(rule);
            EXPECT_EQ(agentRowBox(row, rule).left(), textLeft) << where.toStdString();
            // The header follows the rule and its gap, as the open run's rows do.
            const int headerLeft = agentRowBox(row, run->header()).left();
            EXPECT_EQ(headerLeft, agentRowBox(row, rule).right() + 9) << where.toStdString();
            if (run->isOpen())
                EXPECT_EQ(agentRowBox(row, run->stepRows().first()).left(), headerLeft) << where.toStdString();
            for (QWidget* box : agentRowTextWidgets(row))
                if (dynamic_cast<MessageContentWidget*>(box))
                    EXPECT_EQ(agentRowBox(row, box).left(), textLeft) << where.toStdString();
            expectAgentRowTextApart(row, where);
        }
        delete row;
    }
}

// A layout may measure a prose piece at another width than it gives it; the piece still paints
// for its own.
TEST(AgentReplyRowLayout, AProsePieceMeasuredAtAnotherWidthPaintsForItsOwn)
{
    test::FakeClock clock;
    test::SnackWindow host{1000, 700};
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    auto context = std::make_shared<MessageBubbleContext>();
    context->viewerId = QStringLiteral("u1");
    auto* row = new MessageBubble(context, &host.window);
    row->setLayoutWidth(1000);
    row->bind({agentRowReply(AgentGenerationStatus::complete, clock.now())});
    row->setGeometry(0, 0, 1000, row->heightForWidth(1000));
    row->show();
    MessageContentWidget* piece = nullptr; // no meta-object of its own: found by its C++ type
    for (QWidget* w : row->findChildren<QWidget*>())
        piece = piece ? piece : dynamic_cast<MessageContentWidget*>(w);
    ASSERT_TRUE(piece);
    ASSERT_GT(piece->width(), 200);
    const QRect own = piece->rect();
    for (const int measured : {piece->width() / 4, piece->width() * 2}) {
        piece->heightForWidth(measured);
        piece->grab(); // painted
        // What it painted was laid out for its own width.
        EXPECT_EQ(piece->part()->size().height(), own.height()) << "measured at " << measured;
        EXPECT_LE(piece->part()->size().width(), own.width()) << "measured at " << measured;
    }
    delete row;
}

} // namespace tolvik
