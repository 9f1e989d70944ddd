#include "widgets/chat/threads/thread_row_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/motion_mark.h"

#include "support/pump_until.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

ThreadRowInputs threadRowTestInputs(int* links)
{
    ThreadRowInputs inputs;
    inputs.kind = ThreadRowKind::task;
    inputs.title = QStringLiteral("Plan the launch");
    inputs.opens = true;
    inputs.linkAction = [links] { ++*links; };
    inputs.linkLabel = QStringLiteral("Open task");
    return inputs;
}

// Counts the openings the row asks for, as the screen that makes it listens.
void threadRowTestCountOpens(ThreadRow& row, int* opens)
{
    QObject::connect(&row, &ThreadRow::openRequested, &row, [opens] { ++*opens; });
}

QStringList threadRowTestLabels(const QWidget& row, const QString& key)
{
    QStringList texts;
    for (const QLabel* label : row.findChildren<QLabel*>(key))
        texts << label->text();
    return texts;
}

QStringList threadRowTestPips(const QWidget& row)
{
    QStringList texts;
    for (const ThreadUnreadPip* pip : row.findChildren<ThreadUnreadPip*>())
        texts << pip->text();
    return texts;
}

} // namespace

TEST(ThreadRow, AStartedDiscussionOpensTheThreadAnUnstartedOneRunsItsLink)
{
    int opens = 0;
    int links = 0;

    // No replies, no status: the whole row is the link; nothing for screen readers.
    ThreadRow fresh(threadRowTestInputs(&links));
    threadRowTestCountOpens(fresh, &opens);
    fresh.tap();
    EXPECT_EQ(links, 1);
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(fresh.findChildren<ThreadRowLink*>().isEmpty());
    EXPECT_TRUE(fresh.accessibleName().isEmpty());
    EXPECT_TRUE(fresh.findChildren<QWidget*>(QStringLiteral("thread-row-lower")).isEmpty());

    // One reply: the row opens the thread and draws the link beside the title.
    ThreadRowInputs inputs = threadRowTestInputs(&links);
    inputs.replyCount = 1;
    inputs.unreadCount = 1;
    inputs.mentionCount = 1;
    inputs.isPrivate = true;
    ThreadRow started(inputs);
    threadRowTestCountOpens(started, &opens);
    started.tap();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(links, 1);
    const auto drawn = started.findChildren<ThreadRowLink*>();
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_EQ(drawn.first()->label(), QStringLiteral("Open task"));
    drawn.first()->activate();
    EXPECT_EQ(links, 2);
    EXPECT_EQ(threadRowTestLabels(started, QStringLiteral("thread-row-replies")), QStringList{QStringLiteral("1 reply ›")});
    EXPECT_EQ(threadRowTestLabels(started, QStringLiteral("thread-row-unread")), QStringList{QStringLiteral("1 new")});
    EXPECT_EQ(started.accessibleName(), QStringLiteral("Open thread Plan the launch, private, 1 reply, 1 unread, 1 mention"));
    EXPECT_FALSE(started.announcedSelected());

    // A status alone is enough to open the thread; a reply count of 0 shows no reply label.
    inputs = threadRowTestInputs(&links);
    inputs.replyCount = 0;
    inputs.status = ThreadRowTypingStatus{QStringLiteral("Ann is typing…")};
    ThreadRow typing(inputs);
    threadRowTestCountOpens(typing, &opens);
    typing.tap();
    EXPECT_EQ(opens, 2);

    // A row that does not open its thread runs its link even with replies, and asks for no opening.
    inputs = threadRowTestInputs(&links);
    inputs.opens = false;
    inputs.replyCount = 3;
    ThreadRow linkOnly(inputs);
    threadRowTestCountOpens(linkOnly, &opens);
    linkOnly.tap();
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(links, 3);
    EXPECT_TRUE(linkOnly.findChildren<ThreadRowLink*>().isEmpty());
    EXPECT_TRUE(threadRowTestLabels(typing, QStringLiteral("thread-row-replies")).isEmpty());
    EXPECT_EQ(typing.findChildren<ThreadRowElbow*>().size(), 1);
}

TEST(ThreadRow, TheOpenThreadHidesItsPipsAndNewCountAndDrawsAnAccentElbow)
{
    int links = 0;
    ThreadRowInputs inputs = threadRowTestInputs(&links);
    inputs.replyCount = 3;
    inputs.unreadCount = 2;
    inputs.mentionCount = 100;
    inputs.status = ThreadRowReplyStatus{ThreadReplySummary{QStringLiteral("Ann"), QStringLiteral("on it"), 0, 0}};

    ThreadRow closed(inputs);
    EXPECT_EQ(threadRowTestPips(closed), QStringList{QStringLiteral("@99+")});
    EXPECT_EQ(threadRowTestLabels(closed, QStringLiteral("thread-row-unread")), QStringList{QStringLiteral("2 new")});
    const auto faint = closed.findChildren<ThreadRowElbow*>(QStringLiteral("thread_row_elbow"));
    ASSERT_EQ(faint.size(), 1);
    EXPECT_EQ(faint.first()->color(), currentTokens().ink(InkStep::ink15));

    inputs.open = true;
    ThreadRow open(inputs);
    EXPECT_TRUE(threadRowTestPips(open).isEmpty());
    EXPECT_TRUE(threadRowTestLabels(open, QStringLiteral("thread-row-unread")).isEmpty());
    EXPECT_TRUE(open.announcedSelected());
    const auto accent = open.findChildren<ThreadRowElbow*>(QStringLiteral("thread_row_elbow"));
    ASSERT_EQ(accent.size(), 1);
    EXPECT_EQ(accent.first()->color(), currentTokens().color(ColorRole::Accent));
}

TEST(ThreadRow, ShowsTheFirstTwoMetaItemsThatAreNotEmpty)
{
    int links = 0;
    ThreadRowInputs inputs = threadRowTestInputs(&links);
    inputs.meta = {QString(), QStringLiteral("2/5 subtasks"), QStringLiteral("Due Mar 3"), QStringLiteral("extra")};
    ThreadRow row(inputs);
    const auto meta = row.findChildren<OverflowTooltipText*>(QStringLiteral("thread-row-meta"));
    ASSERT_EQ(meta.size(), 1);
    EXPECT_EQ(meta.first()->text(), QStringLiteral("2/5 subtasks  ·  Due Mar 3"));
}

TEST(ThreadRow, OnANarrowColumnALongStatusWrapsAndTheRowGrowsToShowIt)
{
    // A column of rows as the side panels and galleries lay them out.
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    ThreadRowInputs inputs;
    inputs.kind = ThreadRowKind::agent;
    inputs.title = QStringLiteral("Migrate the old invoices");
    inputs.opens = true;
    inputs.replyCount = 4;
    inputs.viewportWidth = 360;
    inputs.status = ThreadRowReplyStatus{ThreadReplySummary{
        QStringLiteral("Wendo"), QStringLiteral("The import stopped at row 418: the currency column is empty."), 0, 0,
        QStringLiteral("u-wendo")}};
    auto* row = new ThreadRow(inputs);
    column->addWidget(row);
    column->addStretch(1);
    page.resize(360, 600);
    page.show();
    test::drainEvents();

    const auto* status = row->findChild<OverflowTooltipText*>(QStringLiteral("thread-status-text"));
    ASSERT_NE(status, nullptr);
    const int oneLine = status->minimumSizeHint().height();
    ASSERT_GT(status->heightForWidth(status->width()), oneLine) << "the text wraps at this width";
    // Every line it draws is inside it, so nothing is cut off without an ellipsis.
    EXPECT_GE(status->height(), status->heightForWidth(status->width()));
    EXPECT_GE(row->height(), status->mapTo(row, QPoint(0, status->height())).y());

    // Wide again, the row is back to one line of status.
    page.resize(860, 600);
    test::drainEvents();
    EXPECT_EQ(status->heightForWidth(status->width()), status->height());
}

TEST(ThreadRowRing, ProgressAndStatesPickTheirFractionColoursAndWidth)
{
    const AppTokens& tokens = currentTokens();
    const QColor green = QColor::fromRgba(0xFF34C759);
    const QColor blue = QColor::fromRgba(0xFF0A84FF);
    const QColor grey = QColor::fromRgba(0xFF8E8E93);
    const QColor assistant = tokens.colors.accentPurple;
    const struct
    {
        ThreadRowRing ring;
        ThreadRowKind kind;
        QString name;
        double fraction;
        QColor track;
        QColor glyph;
        QColor arc;
        double width;
    } cases[] = {
        {ThreadRowProgress{3, 4}, ThreadRowKind::task, "progress", 0.75, grey, tokens.ink(InkStep::ink60), blue, 1.5},
        {ThreadRowProgress{0, 0}, ThreadRowKind::task, "progress", 0, grey, tokens.ink(InkStep::ink60), blue, 1.5},
        {ThreadRowProgress{9, 4}, ThreadRowKind::email, "progress", 1, grey, QColor::fromRgba(0xFFB35900), blue, 1.5},
        {ThreadRowState{"done"}, ThreadRowKind::agent, "done", 1, grey, QColor::fromRgba(0xFF7440C8), green, 1.5},
        {ThreadRowState{"working"}, ThreadRowKind::task, "working", 0.3, grey, assistant, assistant, 1.5},
        {ThreadRowState{"needs-you"}, ThreadRowKind::task, "needs-you", 0, assistant, assistant, blue, 2},
        {ThreadRowState{"live"}, ThreadRowKind::callLive, "live", 0, green, green, blue, 2},
        {ThreadRowState{"ringing"}, ThreadRowKind::callLive, "ringing", 0, blue, blue, blue, 2},
        {ThreadRowState{"idle"}, ThreadRowKind::run, "idle", 0, grey, QColor::fromRgba(0xFF7440C8), blue, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ThreadRingLook look = threadRingLook(c.ring, c.kind, tokens);
        EXPECT_EQ(look.name, c.name);
        EXPECT_DOUBLE_EQ(look.fraction, c.fraction);
        EXPECT_EQ(look.track, c.track);
        EXPECT_EQ(look.glyph, c.glyph);
        EXPECT_EQ(look.arc, c.arc);
        EXPECT_DOUBLE_EQ(look.trackWidth, c.width);
    }
}

TEST(ThreadRowRing, WorkingSpinsLivePulsesAndReducedMotionHoldsThemStill)
{
    ThreadRowRingIcon working(ThreadRowState{QStringLiteral("working")}, ThreadRowKind::task);
    EXPECT_EQ(working.objectName(), QStringLiteral("thread_row_ring_working"));
    EXPECT_TRUE(working.isSpinning());
    ThreadRowRingIcon live(ThreadRowState{QStringLiteral("live")}, ThreadRowKind::callLive);
    live.show();
    EXPECT_TRUE(live.isPulsing());
    ThreadRowRingIcon idle(ThreadRowState{QStringLiteral("idle")}, ThreadRowKind::task);
    idle.show();
    EXPECT_FALSE(idle.isSpinning());
    EXPECT_FALSE(idle.isPulsing());

    ReducedMotion::instance().setEnabled(true);
    EXPECT_FALSE(working.isSpinning());
    EXPECT_FALSE(live.isPulsing());
    ThreadRowRingIcon still(ThreadRowState{QStringLiteral("working")}, ThreadRowKind::task);
    EXPECT_FALSE(still.isSpinning());
    ReducedMotion::instance().setEnabled(false);
    EXPECT_TRUE(working.isSpinning());
}

TEST(ThreadRowParts, PipTextCapsAtNinetyNineAndMentionsMayHideTheCount)
{
    const struct
    {
        qint64 count;
        bool mention;
        bool withCount;
        const char* text;
    } cases[] = {
        {7, false, false, "7"}, {99, false, false, "99"}, {100, false, false, "99+"},
        {100, true, true, "@99+"}, {3, true, true, "@3"}, {3, true, false, "@"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(threadUnreadPipText(c.count, c.mention, c.withCount), QString::fromUtf8(c.text)) << c.text;

    int taps = 0;
    ThreadToggle toggle(false, [&taps] { ++taps; }, 4, true);
    ASSERT_NE(toggle.pip(), nullptr);
    EXPECT_EQ(toggle.pip()->text(), QStringLiteral("@"));
    EXPECT_EQ(toggle.button()->toolTip(), QStringLiteral("Show threads"));
    toggle.button()->activate();
    EXPECT_EQ(taps, 1);
    ThreadToggle quiet(true, nullptr, 0, false);
    EXPECT_EQ(quiet.pip(), nullptr);
    EXPECT_EQ(quiet.button()->toolTip(), QStringLiteral("Hide threads"));
}

TEST(ThreadRowParts, ChipColoursByToneWithUnknownTonesNeutral)
{
    const struct
    {
        const char* tone;
        QRgb fill;
        QRgb text;
    } cases[] = {
        {"neutral", 0x248E8E93, 0xFF8E8E93}, {"running", 0x2964D2FF, 0xFF64D2FF},
        {"needs-you", 0x2964D2FF, 0xFF64D2FF}, {"success", 0x2934C759, 0xFF34C759},
        {"failure", 0x24FF3B30, 0xFFFF3B30}, {"odd", 0x248E8E93, 0xFF8E8E93},
    };
    const QColor ground = currentTokens().colors.systemBackground;
    for (const auto& c : cases) {
        const ThreadChipLabel chip({QStringLiteral("x"), QString::fromUtf8(c.tone)});
        EXPECT_EQ(chip.fill(), QColor::fromRgba(c.fill)) << c.tone;
        // The tone's hue, darkened on a light ground until it reads on the tint ("In progress"
        // was #64D2FF on #E6F8FF, 1.58:1).
        const QColor under = AppTokens::compositeOver(ground, chip.fill(), chip.fill().alphaF());
        EXPECT_GE(AppleColors::contrastRatio(chip.textColor(), under), 4.5) << c.tone;
        EXPECT_NEAR(chip.textColor().hslHueF(), QColor::fromRgba(c.text).hslHueF(), 0.03) << c.tone;
    }
    const ThreadChipLabel warning({QStringLiteral("x"), QStringLiteral("warning")});
    EXPECT_NEAR(warning.textColor().hslHueF(), currentTokens().colors.warning.hslHueF(), 0.03);
    EXPECT_EQ(warning.fill().alphaF(), withOpacity(currentTokens().colors.warning, 0.12).alphaF());
}

TEST(ThreadRowParts, ElbowRunsDownThenCurvesToTheRightWithItsRadiusClamped)
{
    const QPainterPath path = threadRowElbowPath(10, 20.75, 4);
    EXPECT_EQ(path.elementAt(0), QPointF(0.75, 0));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(0.75, 16));
    EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 2)), QPointF(4.75, 20));
    EXPECT_EQ(path.currentPosition(), QPointF(10, 20));
    // A radius taller than the drawing is cut to its height: the curve starts at the top.
    const QPainterPath short_ = threadRowElbowPath(10, 2.75, 8);
    EXPECT_TRUE(short_.elementAt(1).isCurveTo());
    EXPECT_EQ(QPointF(short_.elementAt(short_.elementCount() - 2)), QPointF(2.75, 2));
}

TEST(ThreadRowParts, StatusReadsRepliesAgentsAndTyping)
{
    const ThreadStatus reply(ThreadRowReplyStatus{ThreadReplySummary{QStringLiteral("Ann"), QStringLiteral("Done"), 0, 0,
                                                                     QStringLiteral("u1")}},
                             QStringLiteral("t1"), false);
    EXPECT_EQ(reply.text(), QStringLiteral("Ann Done"));
    const ThreadStatus anonymous(ThreadRowReplyStatus{ThreadReplySummary{{}, QStringLiteral("Done"), 0, 0}},
                                 QStringLiteral("t1"), false);
    EXPECT_EQ(anonymous.text(), QStringLiteral("Done"));

    const AgentActivity one{{{false, QStringLiteral("Wendo")}}, AgentPhase::working};
    const ThreadStatus agent(ThreadRowAgentStatus{one}, QStringLiteral("t1"), false);
    EXPECT_EQ(agent.text(), QStringLiteral("Wendo is working…"));
    EXPECT_TRUE(agent.showsPhaseGlyph());
    // The spinning ring already says the agent works.
    EXPECT_FALSE(ThreadStatus(ThreadRowAgentStatus{one}, QStringLiteral("t1"), true).showsPhaseGlyph());

    const struct
    {
        AgentActivity activity;
        const char* text;
    } cases[] = {
        {{{{false, "Ann"}}, AgentPhase::needsYou}, "Ann needs you"},
        {{{{true, "Ann"}}, AgentPhase::thinking}, "Ann is listening…"},
        {{{{false, "Ann"}, {false, "Bo"}}, AgentPhase::thinking}, "Ann and Bo are thinking…"},
        {{{{false, "Ann"}, {false, "Bo"}}, AgentPhase::working}, "2 agents are working…"},
        {{{{false, "A"}, {false, "B"}, {false, "C"}}, AgentPhase::needsYou}, "3 agents need you"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(threadAgentActivityText(c.activity), QString::fromUtf8(c.text));
}

TEST(ThreadRowParts, CaptionScalesWithTheWindowWidth)
{
    EXPECT_DOUBLE_EQ(threadRowCaptionSize(600), 12 * 1.15);
    EXPECT_DOUBLE_EQ(threadRowCaptionSize(1024), 12);
    EXPECT_DOUBLE_EQ(threadRowCaptionSize(1920), 12 * 1.1);
    EXPECT_DOUBLE_EQ(threadRowCaptionSize(2560), 12 * 1.2);
}

} // namespace tolvik
