// A paste of 100 KB into vim: the demo task's "Add terminal" on the stand-in's real shell, vim
// opened on a new file by typing, insert mode, Ctrl+Shift+V with 100 KB on the clipboard, then Esc
// and ":wq" typed. The file vim wrote holds the paste whole and in order, which also says the
// paste's end marker arrived: without it vim would take Esc and ":wq" as pasted text.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "screens/computers/execution_viewer.h"
#include "services/computers/terminal_session.h"
#include "terminal/terminal_live.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "widgets/tasks/sections/task_terminals_section.h"
#include "widgets/task_editor/task_terminal_pane.h"
#include "screens/tasks/editor/task_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kTerminalPasteTask = QStringLiteral("demo-task-release");

tolvik::TaskTerminalsSection* terminalPasteSection(QWidget* window)
{
    for (tolvik::TaskTerminalsSection* section : window->findChildren<tolvik::TaskTerminalsSection*>())
        if (section->isVisible())
            return section;
    return nullptr;
}

// The viewer of the terminal the task's page shows, once its emulator's view is there.
tolvik::ExecutionViewer* terminalPasteViewer(QWidget* window)
{
    if (!window)
        return nullptr;
    for (QWidget* found : window->findChildren<QWidget*>(QStringLiteral("taskTerminalPane"))) {
        auto* pane = dynamic_cast<tolvik::TaskTerminalPane*>(found);
        if (!pane || !pane->isVisible() || !pane->viewer())
            continue;
        auto* viewer = qobject_cast<tolvik::ExecutionViewer*>(pane->viewer());
        if (!viewer)
            viewer = pane->viewer()->findChild<tolvik::ExecutionViewer*>();
        if (viewer && viewer->terminalView() && viewer->session())
            return viewer;
    }
    return nullptr;
}

// The rows of the screen the emulator shows now.
QStringList terminalPasteScreen(tolvik::ExecutionViewer* viewer)
{
    QStringList rows;
    if (!viewer || !viewer->session())
        return rows;
    const tolvik::term::Terminal& terminal = viewer->session()->terminal();
    const tolvik::term::Buffer& buffer = terminal.buffer();
    const int height = buffer.height();
    for (int i = std::max(0, height - terminal.rows()); i < height; ++i)
        rows << buffer.lines()[i].getText();
    return rows;
}

bool terminalPasteShows(tolvik::ExecutionViewer* viewer, const QString& text)
{
    for (const QString& row : terminalPasteScreen(viewer))
        if (row.contains(text))
            return true;
    return false;
}

// About 100 KB of numbered lines; the last has no newline, so the file vim writes is the text
// and one newline.
QString terminalPasteText()
{
    QString text;
    for (int line = 1; text.size() < 100 * 1024; ++line)
        text += QStringLiteral("line %1 the quick brown fox jumps over the lazy dog %2\n")
                    .arg(line, 5, 10, QLatin1Char('0'))
                    .arg(QString(line % 23, QLatin1Char('x')));
    return text + QStringLiteral("the last line of the paste");
}

} // namespace

QCoro::Task<bool> journeyTerminalPaste(TourContext& context)
{
    const QString journey = QStringLiteral("terminal-paste");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || !context.backend)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window or no stand-in"));
    if (!QFileInfo(QStringLiteral("/usr/bin/vim")).isExecutable())
        co_return tourFail(context, journey, journey, QStringLiteral("vim is not installed (scripts/setup installs it)"));
    context.backend->terminals().setRealShell(true);
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tolvik-paste-XXXXXX"));
    if (!folder->isValid())
        co_return tourFail(context, journey, journey, QStringLiteral("no folder for vim's file"));
    const QString file = folder->filePath(QStringLiteral("pasted.txt"));

    const QString taskLocation = QStringLiteral("/tasks/") + kTerminalPasteTask;
    tourPrint(QStringLiteral("   opened ") + taskLocation + QLatin1Char(' ') + tourOpen(*root, taskLocation));
    tourRestPointer();
    const auto sectionShown = [window] {
        tolvik::TaskTerminalsSection* section = window ? terminalPasteSection(window) : nullptr;
        if (!section)
            return false;
        for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
            if (page->isVisible() && page->scrollArea())
                page->scrollArea()->ensureWidgetVisible(section, 0, 24);
        return true;
    };
    auto shown = tourCaptureWhen(context, journey, journey, sectionShown,
                                 QStringLiteral("the task page shows no Terminals section"));
    if (!co_await std::move(shown))
        co_return false;
    Q_EMIT terminalPasteSection(window)->addRequested();

    // The real shell's prompt: "$", or "#" for root.
    const auto prompt = [window] {
        for (const QString& row : terminalPasteScreen(terminalPasteViewer(window)))
            if (row.trimmed().endsWith(QLatin1Char('$')) || row.trimmed().endsWith(QLatin1Char('#')))
                return true;
        return false;
    };
    auto started = tourCaptureWhen(context, journey, journey + QStringLiteral("-shell"), prompt,
                                   QStringLiteral("Add terminal showed no shell prompt"));
    if (!co_await std::move(started))
        co_return false;

    tolvik::ExecutionViewer* viewer = terminalPasteViewer(window);
    QPointer<tolvik::term::TerminalView> view = viewer->terminalView();
    view->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
    tourTypeText(view, QStringLiteral("vim -N -u NONE --noplugin ") + file);
    QTest::keyClick(view, Qt::Key_Return);
    // vim draws on the alternate screen, its empty lines marked "~".
    const auto inVim = [window] {
        tolvik::ExecutionViewer* shownViewer = terminalPasteViewer(window);
        return shownViewer && shownViewer->session()->terminal().isUsingAltBuffer()
               && terminalPasteShows(shownViewer, QStringLiteral("~"));
    };
    auto opened = tourCaptureWhen(context, journey, journey + QStringLiteral("-vim"), inVim,
                                  QStringLiteral("typing vim and Return did not open vim on the new file"));
    if (!co_await std::move(opened))
        co_return false;
    if (!view)
        co_return tourFail(context, journey, journey, QStringLiteral("the terminal went"));
    QTest::keyClick(view, Qt::Key_I);
    const auto inserting = [window] { return terminalPasteShows(terminalPasteViewer(window), QStringLiteral("-- INSERT --")); };
    auto insert = tourCaptureWhen(context, journey, journey + QStringLiteral("-insert"), inserting,
                                  QStringLiteral("i did not put vim in insert mode"));
    if (!co_await std::move(insert))
        co_return false;

    const QString text = terminalPasteText();
    QGuiApplication::clipboard()->setText(text);
    if (!view || QGuiApplication::clipboard()->text() != text)
        co_return tourFail(context, journey, journey, QStringLiteral("the clipboard did not take the text"));
    tourPrint(QStringLiteral("   pasting %1 bytes").arg(text.toUtf8().size()));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The paste's last line on the screen, and vim back in plain insert mode.
    const auto arrived = [window] {
        tolvik::ExecutionViewer* shownViewer = terminalPasteViewer(window);
        return terminalPasteShows(shownViewer, QStringLiteral("the last line of the paste"))
               && terminalPasteShows(shownViewer, QStringLiteral("-- INSERT --"));
    };
    if (!co_await tourWaitUntil(arrived, 90000))
        co_return tourFail(context, journey, journey + QStringLiteral("-pasted"),
                           QStringLiteral("the paste's end never showed in vim: ")
                               + terminalPasteScreen(terminalPasteViewer(window)).join(QLatin1Char('|')).right(400));
    if (!view)
        co_return tourFail(context, journey, journey, QStringLiteral("the terminal went"));
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::keyClicks(view, QStringLiteral(":wq"));
    QTest::keyClick(view, Qt::Key_Return);
    const QByteArray expected = text.toUtf8() + '\n';
    const auto saved = [file, size = expected.size()] { return QFileInfo(file).size() >= size; };
    if (!co_await tourWaitUntil(saved, 30000))
        co_return tourFail(context, journey, journey + QStringLiteral("-saved"),
                           QStringLiteral("vim wrote %1 of %2 bytes after Esc and :wq")
                               .arg(QFileInfo(file).size())
                               .arg(expected.size()));
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly))
        co_return tourFail(context, journey, journey, QStringLiteral("vim's file cannot be read"));
    const QByteArray bytes = written.readAll();
    if (bytes != expected) {
        qsizetype at = 0;
        while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at])
            ++at;
        co_return tourFail(context, journey, journey + QStringLiteral("-saved"),
                           QStringLiteral("the saved file differs from the paste at byte %1 of %2 (%3 bytes written)")
                               .arg(at)
                               .arg(expected.size())
                               .arg(bytes.size()));
    }
    tourPrint(QStringLiteral("   vim saved the %1 bytes pasted").arg(expected.size()));
    const auto shell = [window] { return !terminalPasteShows(terminalPasteViewer(window), QStringLiteral("-- INSERT --")); };
    auto back = tourCaptureWhen(context, journey, journey + QStringLiteral("-done"), shell,
                                QStringLiteral("vim did not quit after :wq"));
    co_return co_await std::move(back);
}
