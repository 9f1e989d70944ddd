// Task terminals: the demo task's page with its "Terminals" section, then "Add terminal", which
// (the demo user having no computer of their own) starts a shell on the task room's cloud
// computer and opens it in the task's page.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/tasks/editor/task_editor.h"
#include "widgets/computers/task_terminals_section.h"

#include <QScrollArea>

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
    co_return co_await std::move(opened);
}
