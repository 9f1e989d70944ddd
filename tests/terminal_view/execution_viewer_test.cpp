#include "screens/computers/execution_viewer.h"
#include "screens/computers/execution_viewer_binding.h"

#include "core/computers/shell_commands.h"
#include "core/computers/terminal_settings.h"
#include "models/computers/terminal_run.h"
#include "services/computers/terminal_session.h"
#include "services/computers/terminal_session_pool.h"
#include "support/fakes/fake_clock.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/render.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "utils/json/json.h"
#include "screens/computers/terminal_upload_queue.h"
#include "terminal_emulator/ui/controller.h"
#include "widgets/computers/terminal_find_bar.h"
#include "widgets/computers/terminal_side_parts.h"
#include "widgets/task_editor/task_terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/computers/terminal_overlays.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QMimeData>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tolvik {
namespace {

QString viewerEsc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

QString viewerMark(const char* body)
{
    return viewerEsc("]133;") + QString::fromUtf8(body) + QChar(7);
}

struct ViewerRig
{
    ViewerRig()
    {
        pool = std::make_unique<TerminalSessionPool>(QStringLiteral("u1"), [this](const QString& executionId) {
            TerminalSessionContext context;
            context.executionId = executionId;
            context.userId = QStringLiteral("u1");
            context.scheduler = &clock;
            context.clock = &clock;
            context.deviceId = QStringLiteral("this-desk");
            return std::make_unique<TerminalSession>(std::move(context));
        });
    }
    ExecutionViewer& open(ExecutionViewerOptions options = {}, QSize size = {900, 500})
    {
        if (options.executionId.isEmpty())
            options.executionId = QStringLiteral("e1");
        ExecutionViewerContext context;
        context.pool = pool.get();
        context.clock = &clock;
        context.scheduler = &clock;
        context.tell = [this](const QString& text, int) { told.append(text); };
        context.cancel = [this](QString) -> QCoro::Task<std::optional<TerminalExecution>> { co_return cancelAnswer; };
        context.pushRoute = [this](const QString& path) { pushed.append(path); };
        context.clipboard.files = [this] { return clipboardFiles; };
        context.clipboard.text = [this] { return clipboardText; };
        context.clipboard.png = [this] {
            ++pngReads;
            return clipboardPng;
        };
        context.clipboard.setText = [this](const QString& text) { copied = text; };
        context.openLink = [this](const QUrl& url) {
            opened.append(url.toString());
            return linksOpen;
        };
        context.writeSettings = [this](const Json& settings) { written.push_back(settings); };
        viewer = std::make_unique<ExecutionViewer>(std::move(options), std::move(context));
        viewer->resize(size);
        viewer->show();
        settle();
        return *viewer;
    }
    void settle()
    {
        // Frames are held to the fake clock's: each turn lets one pass.
        for (int i = 0; i < 4; ++i) {
            clock.advanceMs(17);
            QApplication::processEvents();
        }
    }
    using Holder = std::unique_ptr<ExecutionViewer>;
    // Another viewer of e1 over the same pool, as the run page beside the task pane.
    Holder another(QSize size = {700, 400})
    {
        ExecutionViewerContext context;
        context.pool = pool.get();
        context.clock = &clock;
        context.scheduler = &clock;
        context.tell = [](const QString&, int) {};
        ExecutionViewerOptions options;
        options.executionId = QStringLiteral("e1");
        options.fullScreen = true;
        auto made = std::make_unique<ExecutionViewer>(std::move(options), std::move(context));
        made->resize(size);
        made->show();
        settle();
        return made;
    }
    TerminalSession& session() { return *viewer->session(); }
    void execution(Json record)
    {
        record["id"] = "e1";
        session().setExecution(*TerminalExecution::fromJson(record));
        settle();
    }
    void controlled(const char* status = "user_controlling")
    {
        execution(Json{{"status", status}, {"controller_user_id", "u1"}, {"execution_run_id", "r1"}, {"computer_id", "c1"}});
    }
    QStringList labels() const
    {
        QStringList shown;
        for (TerminalActionButton* button : viewer->shownControls())
            shown.append(button->label());
        return shown;
    }

    test::FakeClock clock;
    std::unique_ptr<TerminalSessionPool> pool;
    std::unique_ptr<ExecutionViewer> viewer;
    QStringList told;
    QStringList pushed;
    std::optional<TerminalExecution> cancelAnswer;
    QStringList clipboardFiles;
    QString clipboardText;
    QByteArray clipboardPng;
    int pngReads = 0;
    QString copied;
    QStringList opened;
    bool linksOpen = true;
    std::vector<Json> written;
};

TEST(ExecutionViewer, AFinishedSessionOffersOnlyWhatStillMakesSenseAndSaysWhyItEnded)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.controlled();
    viewer.setStoreValues(ExecutionViewerStoreValues{false, {ListeningPort{3000, std::nullopt, QStringLiteral("node")}}, {}, {}});
    EXPECT_TRUE(rig.labels().contains("Pause Wendo"));
    EXPECT_TRUE(viewer.portLinks()->isVisibleTo(&viewer));

    rig.execution(Json{{"status", "failed"}, {"computer_id", "c1"}, {"error", {{"reason", "out of memory"}}}});
    EXPECT_EQ(rig.labels(), (QStringList{"Open full screen", "Show changes", "Replay this session", "All sessions",
                                         "Terminal settings and snippets"}));
    EXPECT_FALSE(viewer.portLinks()->isVisibleTo(&viewer));
    EXPECT_FALSE(viewer.uploadChips()->isVisibleTo(&viewer));
    EXPECT_FALSE(viewer.keyboardBanner()->isVisibleTo(&viewer));
    EXPECT_EQ(viewer.connectionBanner()->text(), QStringLiteral("This session has ended: out of memory."));
    EXPECT_FALSE(viewer.connectionBanner()->busy());

    viewer.control("Replay this session")->press();
    EXPECT_TRUE(viewer.player()) << "the recording covers the terminal";
    EXPECT_TRUE(rig.labels().contains("Back to the session"));
}

TEST(ExecutionViewer, HostsThatFrameTheRowGetNoHandOverAndTheFullPageNoFullScreenControl)
{
    ViewerRig framed;
    ExecutionViewerOptions options;
    options.hostFramesControls = true;
    framed.open(options);
    framed.controlled("running");
    EXPECT_FALSE(framed.labels().contains("Pause Wendo"));
    EXPECT_FALSE(framed.labels().contains("Open full screen"));
    EXPECT_TRUE(framed.labels().contains("End this session"));

    ViewerRig page;
    ExecutionViewerOptions full;
    full.fullScreen = true;
    page.open(full);
    page.controlled("running");
    EXPECT_EQ(page.labels().mid(0, 2), (QStringList{"Pause Wendo", "Resume Wendo"})) << "holding the lease: no take over";
    EXPECT_FALSE(page.labels().contains("Open full screen"));
}

TEST(ExecutionViewer, HandOverControlsFollowTheStatus)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.execution(Json{{"status", "needs_input"}});
    EXPECT_TRUE(viewer.control("Resume Wendo")->actionEnabled());
    EXPECT_FALSE(viewer.control("Pause Wendo")->actionEnabled());
    EXPECT_TRUE(viewer.control("Take over from Wendo")) << "someone else holds the keyboard";
    rig.execution(Json{{"status", "running"}});
    EXPECT_TRUE(viewer.control("Pause Wendo")->actionEnabled());
    EXPECT_FALSE(viewer.control("Resume Wendo")->actionEnabled());
}

TEST(ExecutionViewer, TheSidePanelTakesAlmostHalfTheWidthUpTo448AndTheSizeFitsWholeCells)
{
    for (const auto& [width, expected] : {std::pair{800, 360}, std::pair{1200, 448}}) {
        ViewerRig rig;
        ExecutionViewer& viewer = rig.open({}, QSize(width, 500));
        viewer.toggleSide(ExecutionViewer::Side::sessions);
        rig.settle();
        ASSERT_TRUE(viewer.sidePanel());
        EXPECT_EQ(viewer.sidePanel()->width(), expected) << width;
        EXPECT_TRUE(rig.labels().contains("Hide all sessions"));
        viewer.toggleSide(ExecutionViewer::Side::sessions);
        EXPECT_FALSE(viewer.sidePanel());
    }
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    EXPECT_EQ(viewer.fitFor(QSizeF(20, 300), QSizeF(8, 16)), std::nullopt) << "20 wide less the margins holds no column";
    EXPECT_EQ(viewer.fitFor(QSizeF(816, 336), QSizeF(8, 16)), (std::pair{100, 20}));
}

TEST(ExecutionViewer, EndingAnsweredWithoutARecordChangesNothingAndWithOneEndsTheSession)
{
    ViewerRig rig;
    int ended = 0;
    ExecutionViewerOptions options;
    options.onEnded = [&] { ++ended; };
    ExecutionViewer& viewer = rig.open(options);
    rig.controlled("running");
    viewer.control("End this session")->press();
    rig.settle();
    EXPECT_TRUE(rig.told.isEmpty());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(rig.session().execution()->status, QStringLiteral("running"));
    ASSERT_TRUE(viewer.control("End this session"));
    EXPECT_TRUE(viewer.control("End this session")->actionEnabled());

    rig.cancelAnswer = *TerminalExecution::fromJson(Json{{"id", "e1"}, {"status", "cancelled"}});
    viewer.control("End this session")->press();
    rig.settle();
    EXPECT_EQ(rig.told, (QStringList{"Session ended."}));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(viewer.control("End this session"));
}

// Three commands, each followed by enough output to scroll: the last one failed with 127.
void writeThreeCommands(TerminalSession& session)
{
    QString text;
    const char* lines[] = {"C;cmdline_url=make", "C;cmdline_url=npm%20test", "C;cmdline_url=nope"};
    const char* ends[] = {"D;0", "D;0", "D;127"};
    for (int c = 0; c < 3; ++c) {
        text += viewerMark("A") + QStringLiteral("$ cmd\r\n") + viewerMark(lines[c]);
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("output ") + QString::number(c) + QLatin1Char(' ') + QString::number(i) + QStringLiteral("\r\n");
        text += viewerMark(ends[c]);
    }
    text += viewerMark("A") + QStringLiteral("$ ");
    session.terminal().write(text);
}

TEST(ExecutionViewer, CommandJumpsStepFromTheJumpedPromptAndPinTheCommand)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.controlled();
    writeThreeCommands(rig.session());
    rig.settle();
    ASSERT_TRUE(viewer.rowHeight());
    const std::vector<const ShellCommand*> all = rig.session().commands().all();
    ASSERT_EQ(all.size(), 3u) << "the last prompt has no command yet";
    EXPECT_EQ(viewer.pinnedCommand(), nullptr) << "at the bottom nothing is pinned";

    QTest::keyClick(viewer.terminalView(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(viewer.jumpedCommand(), all[2]) << "the last command whose prompt is above the end";
    EXPECT_TRUE(viewer.pinnedBar()->isVisibleTo(&viewer));
    EXPECT_EQ(viewer.pinnedBar()->exitText(), QStringLiteral("exit 127"));
    EXPECT_EQ(viewer.pinnedBar()->commandText(), QStringLiteral("nope"));
    QTest::keyClick(viewer.terminalView(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(viewer.jumpedCommand(), all[1]) << "stepped from the jumped prompt";
    EXPECT_TRUE(viewer.pinnedBar()->exitText().isEmpty()) << "exit 0 shows no exit text";

    QTest::keyClick(viewer.terminalView(), Qt::Key_Shift);
    EXPECT_EQ(viewer.jumpedCommand(), all[1]) << "a bare modifier keeps it";
    viewer.pinnedBar()->copyButton()->activate();
    EXPECT_TRUE(rig.copied.startsWith(QStringLiteral("output 1 0")));
    EXPECT_TRUE(rig.told.contains(QStringLiteral("Output copied")));

    EXPECT_TRUE(viewer.jump(false));
    EXPECT_EQ(viewer.jumpedCommand(), all[2]);
    EXPECT_TRUE(viewer.jump(false)) << "down from the last command is handled";
    EXPECT_EQ(viewer.jumpedCommand(), nullptr);
    const term::RenderTerminal& render = viewer.terminalView()->renderTerminal();
    EXPECT_NEAR(render.scrollOffset(), render.maxScrollExtent(), 1.0) << "back at the live bottom";

    rig.settle();
    viewer.scrollTo((all[1]->promptAnchor->y() + 5) * *viewer.rowHeight());
    EXPECT_EQ(viewer.pinnedCommand(), all[1]) << "reading inside a command whose prompt scrolled out";
    viewer.scrollTo((all[1]->promptAnchor->y()) * *viewer.rowHeight());
    EXPECT_EQ(viewer.pinnedCommand(), nullptr) << "its prompt is in view";
}

TEST(ExecutionViewer, TheAskBoxSendsTheTrimmedQuestionToTheRunsThread)
{
    ViewerRig rig;
    QStringList questions;
    ExecutionViewerOptions options;
    options.onOpenThread = [&](QString runId, std::optional<QString>, std::optional<QString> question) -> QCoro::Task<void> {
        questions.append(runId + QLatin1Char(':') + question.value_or(QStringLiteral("-")));
        co_return;
    };
    ExecutionViewer& viewer = rig.open(options);
    rig.controlled();
    QTest::keyClick(viewer.terminalView(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(viewer.askBox()->isVisibleTo(&viewer));
    auto* field = qobject_cast<QLineEdit*>(viewer.askBox()->field()->editor());
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(questions.isEmpty()) << "a blank question does nothing";
    field->setText(QStringLiteral(" why? "));
    QTest::keyClick(field, Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(questions, (QStringList{"r1:why?"}));
    EXPECT_FALSE(viewer.askBox()->isVisibleTo(&viewer));
}

TEST(ExecutionViewer, FindOpensOnTheRememberedQueryAtTheLastMatchCentredAndWraps)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.controlled();
    QString text;
    for (int row = 0; row < 120; ++row)
        text += (row == 10 || row == 40 || row == 90 ? QStringLiteral("an error here") : QStringLiteral("fine")) + QStringLiteral("\r\n");
    rig.session().terminal().write(text);
    rig.settle();
    viewer.openFind();
    ASSERT_TRUE(viewer.findBar());
    viewer.findBar()->setQuery(QStringLiteral("error"));
    viewer.closeFind();
    rig.settle();
    EXPECT_FALSE(viewer.findBar());
    EXPECT_EQ(viewer.findQuery(), QStringLiteral("error"));

    viewer.openFind();
    rig.settle();
    TerminalFindBar* bar = viewer.findBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->countText(), QStringLiteral("3 of 3"));
    const double row = *viewer.rowHeight();
    const term::RenderTerminal& render = viewer.terminalView()->renderTerminal();
    const double centre = render.scrollOffset() + render.size().height() / 2;
    EXPECT_NEAR(centre, 90 * row + row / 2, row) << "row 90 sits in the middle";
    EXPECT_EQ(bar->marks().size(), 3u);

    QTest::keyClick(bar->field()->editor(), Qt::Key_Return);
    EXPECT_EQ(bar->countText(), QStringLiteral("1 of 3"));
    QTest::keyClick(bar->field()->editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar->countText(), QStringLiteral("3 of 3"));
    bar->setQuery(QStringLiteral("nothing like it"));
    EXPECT_EQ(bar->countText(), QStringLiteral("No matches"));
    EXPECT_TRUE(bar->marks().empty());
}

TEST(ExecutionViewer, OverAThousandMatchesOnlyTheCurrentOneIsMarked)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.controlled();
    QString text;
    for (int row = 0; row < 1001; ++row)
        text += QStringLiteral("x\r\n");
    rig.session().terminal().write(text.left(text.size() - 2));
    rig.settle();
    viewer.openFind();
    viewer.findBar()->setQuery(QStringLiteral("x"));
    ASSERT_EQ(viewer.findBar()->matches().size(), 1001u);
    ASSERT_EQ(viewer.findBar()->marks().size(), 1u);
    EXPECT_EQ(viewer.findBar()->marks().front()->color(), TerminalFindBar::currentMatchColor());
}

TEST(ExecutionViewer, DraggedFilesShowTheHintAndDroppedLocalOnesAreAttached)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.controlled();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    auto* area = viewer.findChild<QWidget*>(QStringLiteral("executionViewer.area"));
    ASSERT_TRUE(area);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://example.com/remote.txt"))});
    const QPoint at = area->rect().center();

    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    rig.settle();
    ASSERT_TRUE(viewer.dropHint());
    EXPECT_TRUE(viewer.dropHint()->isVisible());
    QDragLeaveEvent leave;
    QApplication::sendEvent(area, &leave);
    rig.settle();
    EXPECT_FALSE(viewer.dropHint()->isVisible()) << "leaving takes the hint away";

    QApplication::sendEvent(area, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    rig.settle();
    EXPECT_FALSE(viewer.dropHint()->isVisible());
    ASSERT_EQ(viewer.uploads().uploads().size(), 1) << "only the local file is offered";
    EXPECT_EQ(viewer.uploads().uploads().first().name, QStringLiteral("notes.txt"));

    // Text without files is no drop of the viewer's.
    QMimeData text;
    text.setText(QStringLiteral("ls"));
    QDragEnterEvent plain(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &plain);
    rig.settle();
    EXPECT_FALSE(viewer.dropHint()->isVisible());
}

// Letters typed into a running terminal nobody controls reach the session, which claims the
// keyboard with them (here it cannot: no live connection, so they are said undelivered); only a
// keyboard someone else holds, or a finished session, leaves the view read-only.
TEST(ExecutionViewer, LettersTypedIntoAFreeKeyboardReachTheSession)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.execution(Json{{"status", "running"}});
    ASSERT_TRUE(terminalKeyboardFree(rig.session()));
    EXPECT_FALSE(viewer.terminalView()->readOnly());
    EXPECT_FALSE(rig.session().inputUndelivered());
    QTest::keyClicks(viewer.terminalView(), QStringLiteral("ls"));
    EXPECT_TRUE(rig.session().inputUndelivered()) << "the letters reached the session";

    rig.execution(Json{{"status", "user_controlling"}, {"controller_user_id", "u2"}});
    EXPECT_TRUE(viewer.terminalView()->readOnly()) << "someone else holds it";
    rig.controlled();
    EXPECT_FALSE(viewer.terminalView()->readOnly());
    rig.execution(Json{{"status", "completed"}});
    EXPECT_TRUE(viewer.terminalView()->readOnly()) << "a finished session takes nothing";
}

TEST(ExecutionViewer, PasteTakesTextBeforeAnImageAndNeedsTheKeyboard)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.execution(Json{{"status", "running"}});
    rig.clipboardText = QStringLiteral("ls");
    rig.clipboardPng = QByteArray("png");
    QTest::keyClick(viewer.terminalView(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.pngReads, 0) << "not the viewer's paste without the keyboard";

    rig.controlled();
    QTest::keyClick(viewer.terminalView(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.pngReads, 0) << "the text is pasted, the image never read";
    EXPECT_TRUE(viewer.uploads().uploads().isEmpty());

    rig.clipboardText.clear();
    QTest::keyClick(viewer.terminalView(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    rig.settle();
    EXPECT_EQ(rig.pngReads, 1);
    ASSERT_EQ(viewer.uploads().uploads().size(), 1);
    EXPECT_TRUE(viewer.uploads().uploads().first().name.startsWith(QStringLiteral("screenshot-")));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(ExecutionViewer, ASecondViewerOfTheSameExecutionShowsTheSameLiveTerminal)
{
    ViewerRig rig;
    ExecutionViewer& first = rig.open();
    rig.controlled();
    rig.session().terminal().write(QStringLiteral("Stand-in shell\r\n$ "));
    ViewerRig::Holder second = rig.another();
    rig.settle();
    ASSERT_EQ(second->session(), first.session());
    ASSERT_TRUE(second->terminalView());
    EXPECT_EQ(&second->terminalView()->terminal(), &first.session()->terminal());
    EXPECT_EQ(first.session()->terminal().buffer().lines()[0].getText().trimmed(), QStringLiteral("Stand-in shell"));

    // The session resizes its emulator without output: the view measures its lines again instead
    // of scrolling over rows that are gone.
    term::Terminal& terminal = rig.session().terminal();
    terminal.resize(terminal.columns(), 60);
    rig.controlled();
    const term::RenderTerminal& render = second->terminalView()->renderTerminal();
    const double lineHeight = render.lineHeight();
    const double viewport = render.size().height() - 16;
    ASSERT_GT(render.maxScrollExtent(), 0.0);
    terminal.resize(terminal.columns(), 20);
    rig.controlled();
    EXPECT_NEAR(render.maxScrollExtent(), std::max(0.0, terminal.buffer().height() * lineHeight - viewport), 1.0);
    EXPECT_LE(render.scrollOffset(), render.maxScrollExtent());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(RunTerminalPage, OnlyTheExecutionsOwnRequestsAreShownInTheirOrder)
{
    const std::vector<Json> requests{
        Json{{"id", "q1"}, {"execution_id", "e1"}},
        Json{{"id", "q2"}, {"execution_id", "e2"}},
        Json{{"id", "q3"}, {"execution_id", "e1"}},
        Json{{"id", "q4"}},
        Json("not a request"),
    };
    const std::vector<Json> mine = needsInputOf(requests, QStringLiteral("e1"));
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0]["id"], "q1");
    EXPECT_EQ(mine[1]["id"], "q3");
    EXPECT_TRUE(needsInputOf(requests, QStringLiteral("e9")).empty());
}

TEST(TaskTerminalPaneViewer, TheLiveViewerIsMadeOncePerExecutionAndPlaceAndASplitSitsBesideIt)
{
    TaskTerminalPane pane(QStringLiteral("t1"), new QWidget());
    QStringList made;
    pane.setViewerFactory([&](const QString& executionId, bool beside) -> QWidget* {
        made.append((beside ? QStringLiteral("beside:") : QString()) + executionId);
        return new QWidget();
    });
    pane.resize(400, 300);
    pane.show();
    pane.setTerminal(TaskTerminalShown{QStringLiteral("e1"), QStringLiteral("Build"), QStringLiteral("running")});
    pane.setTerminal(TaskTerminalShown{QStringLiteral("e1"), QStringLiteral("Build"), QStringLiteral("completed")});
    ASSERT_TRUE(pane.viewer());
    EXPECT_TRUE(pane.viewer()->isVisible());
    EXPECT_FALSE(pane.showsPage());
    EXPECT_FALSE(pane.splitViewer());

    // A split equal to the terminal, or empty, shows the terminal alone.
    pane.setTerminal(TaskTerminalShown{QStringLiteral("e1"), {}, {}, QStringLiteral("e1")});
    pane.setTerminal(TaskTerminalShown{QStringLiteral("e1"), {}, {}, QString()});
    EXPECT_FALSE(pane.splitViewer());

    pane.setTerminal(TaskTerminalShown{QStringLiteral("e1"), {}, {}, QStringLiteral("e3")});
    ASSERT_TRUE(pane.splitViewer());
    QCoreApplication::sendPostedEvents(); // the layout's request
    EXPECT_EQ(pane.splitViewer()->objectName(), QStringLiteral("split-e3"));
    EXPECT_TRUE(pane.splitViewer()->isVisible());
    EXPECT_LE(std::abs(pane.viewer()->width() - pane.splitViewer()->width()), 1) << "two halves";
    EXPECT_LT(pane.viewer()->geometry().right(), pane.splitViewer()->geometry().left());
    QPointer<QWidget> main(pane.viewer());

    // Closing the split keeps the main viewer and its session.
    pane.setTerminal(TaskTerminalShown{QStringLiteral("e1"), {}, {}});
    EXPECT_FALSE(pane.splitViewer());
    EXPECT_EQ(pane.viewer(), main.data());

    pane.setTerminal(TaskTerminalShown{QStringLiteral("e2"), {}, {}});
    EXPECT_EQ(made, (QStringList{"e1", "beside:e3", "e2"}))
        << "a status change keeps the viewer; another execution replaces it";
    EXPECT_EQ(pane.viewer()->objectName(), QStringLiteral("terminal-e2"));
    pane.setTerminal(std::nullopt);
    EXPECT_TRUE(pane.showsPage());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(TerminalConnectionNote, TheFirstRuleThatAppliesGivesTheNoteAndItsSpinner)
{
    const auto record = [](const char* status) { return TerminalExecution::fromJson(Json{{"id", "e1"}, {"status", status}}); };
    struct Case
    {
        TerminalConnectionState state;
        std::optional<TerminalConnectionNote> note;
    };
    const QString away = QStringLiteral("This computer can't reach Tolvik. The session keeps running there and comes back when it reconnects.");
    const Case cases[] = {
        {{record("completed"), QStringLiteral("Refused"), true, true, false, false}, TerminalConnectionNote{"This session has ended.", false}},
        {{record("disconnected"), QStringLiteral("Someone else has the keyboard."), true, true, false, false},
         TerminalConnectionNote{"Someone else has the keyboard.", false}},
        {{record("disconnected"), std::nullopt, true, true, false, false}, TerminalConnectionNote{away, true}},
        {{record("running"), std::nullopt, true, false, false, false},
         TerminalConnectionNote{"Not connected \u2014 keystrokes are not reaching the session.", true}},
        {{record("running"), std::nullopt, false, true, false, true},
         TerminalConnectionNote{"Tolvik is restarting. The session keeps running on its computer; reconnecting\u2026", true}},
        {{record("running"), std::nullopt, false, true, false, false}, TerminalConnectionNote{"Disconnected \u2014 reconnecting\u2026", true}},
        {{record("running"), std::nullopt, false, false, false, false}, std::nullopt}, // never connected yet
        {{record("running"), std::nullopt, false, true, true, false}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminalConnectionNote(c.state), c.note) << (c.note ? c.note->text.toStdString() : "none");
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(ExecutionViewer, TheKeyboardHeldElsewhereSaysWhereAndF3OpensFind)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    const auto heldOn = [&](const char* device, const char* platform) {
        rig.execution(Json{{"status", "user_controlling"}, {"controller_user_id", "u1"}, {"controller_viewer_id", "another-viewer"},
                           {"controller_device_id", device}, {"controller_platform", platform}});
        return viewer.keyboardBanner()->isVisibleTo(&viewer) ? viewer.keyboardBanner()->text() : QString();
    };
    EXPECT_EQ(heldOn("this-desk", "linux"), QStringLiteral("Open in another window"));
    EXPECT_EQ(heldOn("phone-1", "ios"), QStringLiteral("Active on your iPhone"));
    EXPECT_FALSE(viewer.control(QStringLiteral("Attach a file or screenshot")))
        << "not holding the keyboard: the attach control asks for it";
    EXPECT_TRUE(viewer.control(QStringLiteral("Take the keyboard to attach files.")));

    EXPECT_FALSE(viewer.findBar());
    QTest::keyClick(viewer.terminalView(), Qt::Key_F3);
    EXPECT_TRUE(viewer.findBar()) << "F3 with find closed opens it";
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(ExecutionViewer, LinksOpenWithoutTheirClosingPunctuationAndZoomAndClearAreTheViewers)
{
    ViewerRig rig;
    ExecutionViewer& viewer = rig.open();
    rig.controlled();
    rig.session().terminal().write(QStringLiteral("see https://a.io/x. now"));
    const int row = rig.session().terminal().buffer().height() - rig.session().terminal().rows();
    viewer.openLinkAt(6, row);
    viewer.openLinkAt(18, row); // the trailing dot
    viewer.openLinkAt(2, row);
    viewer.openLinkAt(6, -1);
    EXPECT_EQ(rig.opened, (QStringList{"https://a.io/x"}));
    rig.linksOpen = false;
    viewer.openLinkAt(10, row);
    EXPECT_EQ(rig.told, (QStringList{"Could not open the link."}));

    QTest::keyClick(viewer.terminalView(), Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_EQ(rig.written.size(), 1u) << "Ctrl+= makes the text larger";
    EXPECT_EQ(rig.written[0], zoomedTerminalSettings(Json::object(), 1));

    writeThreeCommands(rig.session());
    rig.settle();
    ASSERT_TRUE(viewer.jump(true));
    QTest::keyClick(viewer.terminalView(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(viewer.jumpedCommand(), nullptr) << "clearing forgets the commands";
    EXPECT_TRUE(rig.session().commands().all().empty());
}

} // namespace
} // namespace tolvik
