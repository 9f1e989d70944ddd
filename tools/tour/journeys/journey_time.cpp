// Time on a task: the demo task's page with its "Time" section; start a timer, pause it, resume
// and stop it with a note, log 30 minutes by hand, then delete that run and bring it back with Undo.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/tasks/editor/sections/task_time_section.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/time_tracking/log_time_form.h"
#include "screens/time_tracking/time_prompts.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/text/app_input.h"

#include <QPushButton>
#include <QScrollArea>

namespace {

const QString kJourneyTimeTask = QStringLiteral("demo-task-release");

tolvik::TaskTimeSection* journeyTimeSection(QWidget* window)
{
    for (tolvik::TaskTimeSection* section : window->findChildren<tolvik::TaskTimeSection*>())
        if (section->isVisible())
            return section;
    return nullptr;
}

// Brings the section into view and answers it; none while the page does not show it.
tolvik::TaskTimeSection* journeyTimeShown(QWidget* window)
{
    tolvik::TaskTimeSection* section = window ? journeyTimeSection(window) : nullptr;
    if (!section)
        return nullptr;
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible() && page->scrollArea())
            page->scrollArea()->ensureWidgetVisible(section, 0, 24);
    return section;
}

} // namespace

QCoro::Task<bool> journeyTime(TourContext& context)
{
    const QString journey = QStringLiteral("time");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));
    const QString taskLocation = QStringLiteral("/tasks/") + kJourneyTimeTask;
    tourPrint(QStringLiteral("   opened ") + taskLocation + QLatin1Char(' ') + tourOpen(*root, taskLocation));
    tourRestPointer();
    auto shown = tourCaptureWhen(context, journey, journey, [window] { return journeyTimeShown(window) != nullptr; },
                                 QStringLiteral("the task page shows no Time section"));
    if (!co_await std::move(shown))
        co_return false;

    tolvik::spawn(journeyTimeSection(window)->startTimer(), "tour.time.start");
    auto running = tourCaptureWhen(context, journey, journey + QStringLiteral("-running"), [window] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->runningBlock();
    }, QStringLiteral("Start timer showed no running block"));
    if (!co_await std::move(running))
        co_return false;

    tolvik::spawn(journeyTimeSection(window)->pauseTimer(), "tour.time.pause");
    auto paused = tourCaptureWhen(context, journey, journey + QStringLiteral("-paused"), [window] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->pausedBlock() && !section->runningBlock();
    }, QStringLiteral("Pause showed no paused block"));
    if (!co_await std::move(paused))
        co_return false;

    // Resume, then stop: the timer has run long enough for an entry once it ran a minute in all.
    tolvik::spawn(journeyTimeSection(window)->startTimer(), "tour.time.resume");
    auto resumed = tourCaptureWhen(context, journey, journey + QStringLiteral("-resumed"), [window] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->runningBlock();
    }, QStringLiteral("Resume showed no running block"));
    if (!co_await std::move(resumed))
        co_return false;
    tolvik::spawn(journeyTimeSection(window)->stopTimer(), "tour.time.stop");
    auto stopped = tourCaptureWhen(context, journey, journey + QStringLiteral("-stopped"), [window] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && !section->runningBlock() && !section->pausedBlock();
    }, QStringLiteral("Stop left the timer running"));
    if (!co_await std::move(stopped))
        co_return false;
    if (tolvik::StopNotePrompt* prompt = journeyTimeSection(window)->notePrompt()) {
        prompt->noteField()->setText(QStringLiteral("Reviewed the release notes"));
        tolvik::spawn(prompt->save(), "tour.time.note");
    }

    tolvik::TaskTimeSection* section = journeyTimeShown(window);
    const int rowsBefore = section ? int(section->rowKeys().size()) : 0;
    section->openLogForm();
    auto form = tourCaptureWhen(context, journey, journey + QStringLiteral("-log-form"), [window] {
        tolvik::TaskTimeSection* shownSection = journeyTimeShown(window);
        return shownSection && shownSection->logForm();
    }, QStringLiteral("Log time opened no form"));
    if (!co_await std::move(form))
        co_return false;
    tolvik::LogTimeForm* logForm = journeyTimeSection(window)->logForm();
    logForm->durationField()->setText(QStringLiteral("30m"));
    tolvik::spawn(logForm->commit(), "tour.time.log");
    auto logged = tourCaptureWhen(context, journey, journey + QStringLiteral("-logged"), [window, rowsBefore] {
        tolvik::TaskTimeSection* shownSection = journeyTimeShown(window);
        return shownSection && !shownSection->logForm() && shownSection->rowKeys().size() > rowsBefore;
    }, QStringLiteral("the logged 30 minutes showed no row"));
    if (!co_await std::move(logged))
        co_return false;

    section = journeyTimeSection(window);
    const QString key = section->rowKeys().front();
    const int rowsLogged = int(section->rowKeys().size());
    tolvik::spawn(section->deleteRun(key), "tour.time.delete");
    auto deleted = tourCaptureWhen(context, journey, journey + QStringLiteral("-deleted"), [window, rowsLogged] {
        tolvik::TaskTimeSection* shownSection = journeyTimeShown(window);
        tolvik::SnackBarHost* snacks = shownSection ? tolvik::SnackBarHost::forWidget(shownSection) : nullptr;
        return shownSection && shownSection->rowKeys().size() < rowsLogged && snacks
               && snacks->currentText().startsWith(QStringLiteral("Deleted "));
    }, QStringLiteral("Delete left the run or offered no Undo"));
    if (!co_await std::move(deleted))
        co_return false;
    tolvik::SnackBarHost* snacks = tolvik::SnackBarHost::forWidget(journeyTimeSection(window));
    QWidget* bar = snacks ? snacks->currentBar() : nullptr;
    auto* undo = bar ? bar->findChild<QPushButton*>(QStringLiteral("snackBarAction")) : nullptr;
    if (!undo)
        co_return tourFail(context, journey, journey + QStringLiteral("-undo"), QStringLiteral("the snack bar has no Undo"));
    undo->click();
    auto back = tourCaptureWhen(context, journey, journey + QStringLiteral("-undone"), [window, rowsLogged] {
        tolvik::TaskTimeSection* shownSection = journeyTimeShown(window);
        return shownSection && shownSection->rowKeys().size() == rowsLogged;
    }, QStringLiteral("Undo did not bring the run back"));
    co_return co_await std::move(back);
}
