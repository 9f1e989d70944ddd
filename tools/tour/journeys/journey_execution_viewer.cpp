// The execution viewer: the demo task's page starts a terminal on the task room's computer, its
// live viewer finds the stand-in shell's greeting, and the run's own page shows the same terminal.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/computers/terminal_routes.h"
#include "core/computers/terminal_text_search.h"
#include "screens/computers/execution_viewer.h"
#include "screens/computers/execution_viewer_binding.h"
#include "services/computers/terminal_session.h"
#include "terminal_emulator/core/terminal.h"
#include "widgets/tasks/sections/task_terminals_section.h"
#include "widgets/computers/terminal_find_bar.h"
#include "widgets/computers/terminal_overlays.h"

namespace {

tolvik::ExecutionViewer* journeyViewerShown(QWidget* window, bool fullPage)
{
    for (tolvik::ExecutionViewer* viewer : window->findChildren<tolvik::ExecutionViewer*>())
        if (viewer->isVisible() && viewer->options().fullScreen == fullPage)
            return viewer;
    return nullptr;
}

bool journeyViewerGreets(tolvik::ExecutionViewer* viewer)
{
    tolvik::TerminalSession* session = viewer ? viewer->session() : nullptr;
    return session && !tolvik::findInBuffer(session->terminal().buffer(), QStringLiteral("Stand-in shell")).empty();
}

} // namespace

QCoro::Task<bool> journeyExecutionViewer(TourContext& context)
{
    const QString journey = QStringLiteral("execution-viewer");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));
    tourPrint(QStringLiteral("   opened /tasks/demo-task-release ") + tourOpen(*root, QStringLiteral("/tasks/demo-task-release")));
    tourRestPointer();
    const auto sectionShown = [window] {
        if (!window)
            return false;
        for (tolvik::TaskTerminalsSection* section : window->findChildren<tolvik::TaskTerminalsSection*>())
            if (section->isVisible())
                return true;
        return false;
    };
    auto section = tourCaptureWhen(context, journey, journey + QStringLiteral("-task"), sectionShown,
                                   QStringLiteral("the task page shows no Terminals section"));
    if (!co_await std::move(section))
        co_return false;
    for (tolvik::TaskTerminalsSection* found : window->findChildren<tolvik::TaskTerminalsSection*>())
        if (found->isVisible()) {
            Q_EMIT found->addRequested();
            break;
        }

    const auto live = [window] { return window && journeyViewerGreets(journeyViewerShown(window, false)); };
    auto shownLive = tourCaptureWhen(context, journey, journey + QStringLiteral("-live"), live,
                                     QStringLiteral("the task's page shows no live terminal with the shell's greeting"));
    if (!co_await std::move(shownLive))
        co_return false;

    tolvik::ExecutionViewer* viewer = journeyViewerShown(window, false);
    viewer->openFind();
    if (viewer->findBar())
        viewer->findBar()->setQuery(QStringLiteral("stand-in"));
    const auto found = [window] {
        tolvik::ExecutionViewer* shown = window ? journeyViewerShown(window, false) : nullptr;
        return shown && shown->findBar() && shown->findBar()->countText().contains(QStringLiteral(" of "));
    };
    auto shownFind = tourCaptureWhen(context, journey, journey + QStringLiteral("-find"), found,
                                     QStringLiteral("finding \"stand-in\" in the terminal found nothing"));
    if (!co_await std::move(shownFind))
        co_return false;

    // The task's pane frames the viewer without "Open full screen"; the run's page has its own address.
    if (const QString id = viewer->options().executionId; !id.isEmpty())
        tourPrint(QStringLiteral("   opened the run's page ") + tourOpen(*root, tolvik::runTerminalPath(id)));
    const auto page = [window] {
        // The page is pushed over the task's location.
        tolvik::ExecutionViewer* shown = window ? journeyViewerShown(window, true) : nullptr;
        return journeyViewerGreets(shown);
    };
    auto shownPage = tourCaptureWhen(context, journey, journey + QStringLiteral("-page"), page,
                                     QStringLiteral("the run's terminal page shows no live terminal"));
    co_return co_await std::move(shownPage);
}
