// Task terminals: the demo task's page with its "Terminals" section, then "Add terminal", which
// (the demo user having no computer of their own) starts a shell on the task room's cloud
// computer and opens it in the task's page; a second one then opens beside the first.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/tasks/editor/task_editor.h"
#include "core/computers/terminal_routes.h"
#include "widgets/tasks/sections/task_terminals_section.h"
#include "widgets/task_editor/task_terminal_pane.h"

#include <QScrollArea>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kJourneyTaskTerminalsTask = QStringLiteral("demo-task-release");

tolvik::TaskTerminalsSection* journeyTaskTerminalsSection(QWidget* window)
{
    for (tolvik::TaskTerminalsSection* section : window->findChildren<tolvik::TaskTerminalsSection*>())
        if (section->isVisible())
            return section;
    return nullptr;
}

void journeyTaskTerminalsReveal(QWidget* window, QWidget* section)
{
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible() && page->scrollArea())
            page->scrollArea()->ensureWidgetVisible(section, 0, 24);
}

// The "terminal" of the window's location; empty without one.
QString journeyTaskTerminalsShown()
{
    const QUrl url(QStringLiteral("tolvik:") + tourLocation());
    return QUrlQuery(url).queryItemValue(QStringLiteral("terminal"), QUrl::FullyDecoded);
}

} // namespace

QCoro::Task<bool> journeyTaskTerminals(TourContext& context)
{
    const QString journey = QStringLiteral("task-terminals");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));
    const QString taskLocation = QStringLiteral("/tasks/") + kJourneyTaskTerminalsTask;
    tourPrint(QStringLiteral("   opened ") + taskLocation + QLatin1Char(' ') + tourOpen(*root, taskLocation));
    tourRestPointer();
    const auto sectionShown = [window] {
        tolvik::TaskTerminalsSection* section = window ? journeyTaskTerminalsSection(window) : nullptr;
        if (!section)
            return false;
        journeyTaskTerminalsReveal(window, section);
        return true;
    };
    auto shown = tourCaptureWhen(context, journey, journey, sectionShown,
                                 QStringLiteral("the task page shows no Terminals section"));
    if (!co_await std::move(shown))
        co_return false;

    const int before = int(journeyTaskTerminalsSection(window)->inputs().runs.size());
    Q_EMIT journeyTaskTerminalsSection(window)->addRequested();
    const auto started = [window, before] {
        if (!window || !tourLocation().contains(QStringLiteral("terminal=")))
            return false;
        tolvik::TaskTerminalsSection* section = journeyTaskTerminalsSection(window);
        return !section || section->inputs().runs.size() > before;
    };
    auto opened = tourCaptureWhen(context, journey, journey + QStringLiteral("-started"), started,
                                  QStringLiteral("Add terminal did not open a new terminal in the task's page"));
    if (!co_await std::move(opened))
        co_return false;

    // A second session, then both side by side.
    const QString first = journeyTaskTerminalsShown();
    tourPrint(QStringLiteral("   back to ") + taskLocation + QLatin1Char(' ') + tourOpen(*root, taskLocation));
    auto back = tourCaptureWhen(context, journey, journey + QStringLiteral("-back"), sectionShown,
                                QStringLiteral("Back to the task did not show the page again"));
    if (!co_await std::move(back))
        co_return false;
    Q_EMIT journeyTaskTerminalsSection(window)->addRequested();
    const auto another = [first] {
        const QString shown = journeyTaskTerminalsShown();
        return !shown.isEmpty() && shown != first;
    };
    auto second = tourCaptureWhen(context, journey, journey + QStringLiteral("-second"), another,
                                  QStringLiteral("a second terminal did not open"));
    if (!co_await std::move(second))
        co_return false;
    const QString split = tolvik::taskTerminalPath(kJourneyTaskTerminalsTask, first, journeyTaskTerminalsShown());
    tourPrint(QStringLiteral("   opened ") + split + QLatin1Char(' ') + tourOpen(*root, split));
    const auto beside = [window] {
        // The pane has no meta-object of its own: find it by its name.
        for (QWidget* found : window ? window->findChildren<QWidget*>(QStringLiteral("taskTerminalPane")) : QList<QWidget*>())
            if (auto* pane = dynamic_cast<tolvik::TaskTerminalPane*>(found);
                pane && pane->isVisible() && pane->viewer() && pane->splitViewer() && pane->splitViewer()->isVisible())
                return true;
        return false;
    };
    auto shownSplit = tourCaptureWhen(context, journey, journey + QStringLiteral("-split"), beside,
                                      QStringLiteral("the split shows no second terminal beside the first"));
    co_return co_await std::move(shownSplit);
}
