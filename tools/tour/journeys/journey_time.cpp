// Time on a task, as a person works it: the demo task's page with its "Time" section; click Start
// timer, Pause, Resume and Stop, type a note into the prompt, log 30 minutes by typing and Enter,
// delete that run from its row's menu and bring it back with the snack bar's Undo. Each step is
// checked against the stand-in's own store too.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "json_util.h"
#include "screens/tasks/editor/sections/task_time_section.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/time_tracking/log_time_form.h"
#include "screens/time_tracking/time_prompts.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/menu_row.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

const QString kJourneyTimeTask = QStringLiteral("demo-task-release");
const QString kJourneyTimeNote = QStringLiteral("Reviewed the release notes");

tolvik::TaskTimeSection* journeyTimeSection(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::TaskTimeSection* section : window->findChildren<tolvik::TaskTimeSection*>())
        if (section->isVisible() && section->inputs().taskId == kJourneyTimeTask)
            return section;
    return nullptr;
}

// Brings the section into view and answers it; none while the page does not show it.
tolvik::TaskTimeSection* journeyTimeShown(QWidget* window)
{
    tolvik::TaskTimeSection* section = journeyTimeSection(window);
    if (!section)
        return nullptr;
    for (QScrollArea* scroll : window->findChildren<QScrollArea*>())
        if (scroll->isVisible() && scroll->widget() && scroll->widget()->isAncestorOf(section))
            scroll->ensureWidgetVisible(section, 0, 24);
    return section;
}

// A click in the middle of a control on show, as the pointer gives it.
bool journeyTimeClick(QWidget* control)
{
    if (!control || !control->isVisible() || !control->isEnabled())
        return false;
    for (QScrollArea* scroll : control->window()->findChildren<QScrollArea*>())
        if (scroll->isVisible() && scroll->widget() && scroll->widget()->isAncestorOf(control))
            scroll->ensureWidgetVisible(control, 0, 24);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return true;
}

// Types into a field and presses Enter, as the keyboard does.
bool journeyTimeType(tolvik::AppInput* field, const QString& text)
{
    QLineEdit* line = tourEditorIn(field);
    if (!line || !line->isVisible())
        return false;
    line->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    return true;
}

QString journeyTimeUserId(TourContext& context)
{
    const std::optional<tolvik::devbackend::UserRecord> user = context.backend->store().userByEmail(context.email);
    return user ? user->id : QString();
}

bool journeyTimeOnTask(const tolvik::devbackend::Json& entry)
{
    if (tolvik::devbackend::jsonString(entry, "task_id") == kJourneyTimeTask)
        return true;
    const auto allocations = entry.find("allocations");
    if (allocations == entry.end() || !allocations->is_array())
        return false;
    for (const tolvik::devbackend::Json& allocation : *allocations)
        if (tolvik::devbackend::jsonString(allocation, "task_id") == kJourneyTimeTask)
            return true;
    return false;
}

// The user's stored entries on the demo task.
QList<tolvik::devbackend::Json> journeyTimeStored(TourContext& context)
{
    QList<tolvik::devbackend::Json> entries;
    for (const tolvik::devbackend::Json& entry : context.backend->store().timeEntriesOf(journeyTimeUserId(context)))
        if (journeyTimeOnTask(entry))
            entries.append(entry);
    return entries;
}

int journeyTimeStoredRunning(TourContext& context)
{
    int running = 0;
    for (const tolvik::devbackend::Json& entry : journeyTimeStored(context))
        running += entry.value("running", false) == true ? 1 : 0;
    return running;
}

bool journeyTimeStoredPaused(TourContext& context)
{
    for (const tolvik::devbackend::Json& entry : journeyTimeStored(context))
        if (entry.value("paused", false) == true && entry.value("running", false) != true)
            return true;
    return false;
}

bool journeyTimeStoredNote(TourContext& context)
{
    for (const tolvik::devbackend::Json& entry : journeyTimeStored(context)) {
        const auto allocations = entry.find("allocations");
        if (allocations == entry.end() || !allocations->is_array())
            continue;
        for (const tolvik::devbackend::Json& allocation : *allocations)
            if (tolvik::devbackend::jsonString(allocation, "note") == kJourneyTimeNote)
                return true;
    }
    return false;
}

std::optional<QString> journeyTimeStoredMinutes(TourContext& context, qint64 minutes)
{
    for (const tolvik::devbackend::Json& entry : journeyTimeStored(context))
        if (entry.value("running", false) != true && entry.value("minutes", qint64(-1)) == minutes)
            return tolvik::devbackend::jsonString(entry, "id");
    return std::nullopt;
}

// The timer has worked for minutes when it stops: its pieces are moved back in the stand-in's
// store (the first, paused one ten minutes, the running one five), as if the person had worked
// on before clicking Stop. A stop under a minute logs nothing by design.
void journeyTimeAgeRun(TourContext& context)
{
    const QString userId = journeyTimeUserId(context);
    for (tolvik::devbackend::Json entry : journeyTimeStored(context)) {
        const bool running = entry.value("running", false) == true;
        const qint64 shift = (running ? 5 : 10) * 60'000'000LL;
        for (const char* field : {"started_at", "ended_at"}) {
            const std::optional<qint64> at = tolvik::devbackend::microsFromIso(tolvik::devbackend::jsonString(entry, field));
            if (at)
                entry[field] = tolvik::devbackend::toStd(tolvik::devbackend::isoFromMicros(*at - shift));
        }
        context.backend->store().putTimeEntry(userId, entry);
    }
}

tolvik::EntryRow* journeyTimeRowOf(tolvik::TaskTimeSection* section, const QString& duration)
{
    if (!section)
        return nullptr;
    for (const QString& key : section->rowKeys())
        if (tolvik::EntryRow* row = section->rowFor(key); row && row->durationText() == duration)
            return row;
    return nullptr;
}

tolvik::MenuRow* journeyTimeMenuRow(QWidget* window, const QString& label)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (tolvik::MenuRow* row : top->findChildren<tolvik::MenuRow*>())
            if (row->isVisible() && row->label() == label)
                return row;
    (void)window;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyTime(TourContext& context)
{
    const QString journey = QStringLiteral("time");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));
    if (!context.backend)
        co_return tourFail(context, journey, journey, QStringLiteral("the time journey needs the in-process stand-in"));
    const qsizetype storedBefore = journeyTimeStored(context).size();
    const QString taskLocation = QStringLiteral("/tasks/") + kJourneyTimeTask;
    tourPrint(QStringLiteral("   opened ") + taskLocation + QLatin1Char(' ') + tourOpen(*root, taskLocation));
    tourRestPointer();
    auto shown = tourCaptureWhen(context, journey, journey, [window] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->startButton() && section->startButton()->isVisible();
    }, QStringLiteral("the task page shows no Time section with Start timer"));
    if (!co_await std::move(shown))
        co_return false;

    journeyTimeClick(journeyTimeSection(window)->startButton());
    auto running = tourCaptureWhen(context, journey, journey + QStringLiteral("-running"), [window, &context] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->runningBlock() && section->runningBlock()->isVisible()
               && journeyTimeStoredRunning(context) == 1;
    }, QStringLiteral("Start timer showed no running block or stored no running entry"));
    if (!co_await std::move(running))
        co_return false;

    journeyTimeClick(journeyTimeSection(window)->runningBlock()->pauseButton());
    auto paused = tourCaptureWhen(context, journey, journey + QStringLiteral("-paused"), [window, &context] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->pausedBlock() && section->pausedBlock()->isVisible() && !section->runningBlock()
               && journeyTimeStoredRunning(context) == 0 && journeyTimeStoredPaused(context);
    }, QStringLiteral("Pause showed no paused block or stored no paused piece"));
    if (!co_await std::move(paused))
        co_return false;

    journeyTimeClick(journeyTimeSection(window)->pausedBlock()->resumeButton());
    auto resumed = tourCaptureWhen(context, journey, journey + QStringLiteral("-resumed"), [window, &context] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->runningBlock() && section->runningBlock()->isVisible()
               && journeyTimeStoredRunning(context) == 1;
    }, QStringLiteral("Resume showed no running block"));
    if (!co_await std::move(resumed))
        co_return false;

    journeyTimeAgeRun(context);
    journeyTimeClick(journeyTimeSection(window)->runningBlock()->stopButton());
    auto prompted = tourCaptureWhen(context, journey, journey + QStringLiteral("-stopped"), [window, &context] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && !section->runningBlock() && !section->pausedBlock() && section->notePrompt()
               && section->notePrompt()->isVisible() && journeyTimeStoredRunning(context) == 0;
    }, QStringLiteral("Stop left the timer running or asked for no note"));
    if (!co_await std::move(prompted))
        co_return false;
    if (!journeyTimeType(journeyTimeSection(window)->notePrompt()->noteField(), kJourneyTimeNote))
        co_return tourFail(context, journey, journey + QStringLiteral("-note"), QStringLiteral("the note prompt has no field"));
    auto noted = tourCaptureWhen(context, journey, journey + QStringLiteral("-noted"), [window, &context] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && !section->notePrompt() && journeyTimeStoredNote(context);
    }, QStringLiteral("the stop note was not kept on the entry"));
    if (!co_await std::move(noted))
        co_return false;

    journeyTimeClick(journeyTimeSection(window)->logPill());
    auto form = tourCaptureWhen(context, journey, journey + QStringLiteral("-log-form"), [window] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->logForm() && section->logForm()->isVisible();
    }, QStringLiteral("Log time opened no form"));
    if (!co_await std::move(form))
        co_return false;
    // The page's shortcuts stay out of an open form: Ctrl+A and "2" in its field, then "2" on its
    // Cancel button, neither select the task list's rows nor switch the view away from the page.
    {
        auto* state = context.application->findChild<tolvik::StateContainer*>();
        const auto pressIn = [](QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers) {
            if (focus)
                QTest::keyClick(focus, key, modifiers);
        };
        pressIn(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        pressIn(QApplication::focusWidget(), Qt::Key_2, Qt::NoModifier);
        if (tolvik::AppButton* cancel = journeyTimeSection(window)->logForm()->cancelButton()) {
            cancel->setFocus(Qt::TabFocusReason);
            pressIn(cancel, Qt::Key_2, Qt::NoModifier);
        }
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        if (!section || !section->logForm() || !section->logForm()->isVisible())
            co_return tourFail(context, journey, journey + QStringLiteral("-log-form-keys"),
                               QStringLiteral("a page shortcut closed the open Log time form"));
        if (state && !state->read(tolvik::taskSelectionProvider).state().ids.isEmpty())
            co_return tourFail(context, journey, journey + QStringLiteral("-log-form-keys"),
                               QStringLiteral("Ctrl+A in the form selected the task list's rows"));
        tourPrint(QStringLiteral("   Ctrl+A and 2 stayed in the open form"));
    }
    if (!journeyTimeType(journeyTimeSection(window)->logForm()->durationField(), QStringLiteral("30m")))
        co_return tourFail(context, journey, journey + QStringLiteral("-log"), QStringLiteral("the log form has no duration field"));
    auto logged = tourCaptureWhen(context, journey, journey + QStringLiteral("-logged"), [window, &context] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && !section->logForm() && journeyTimeRowOf(section, QStringLiteral("30m"))
               && journeyTimeStoredMinutes(context, 30);
    }, QStringLiteral("the logged 30 minutes showed no row or were not stored"));
    if (!co_await std::move(logged))
        co_return false;

    const qsizetype storedLogged = journeyTimeStored(context).size();
    const int rowsLogged = int(journeyTimeSection(window)->rowKeys().size());
    const QString loggedId = *journeyTimeStoredMinutes(context, 30);
    tolvik::EntryRow* row = journeyTimeRowOf(journeyTimeSection(window), QStringLiteral("30m"));
    journeyTimeClick(row->actionsButton());
    auto menu = tourCaptureWhen(context, journey, journey + QStringLiteral("-menu"), [window] {
        return journeyTimeMenuRow(window, QStringLiteral("Delete")) != nullptr;
    }, QStringLiteral("Entry actions opened no menu with Delete"));
    if (!co_await std::move(menu))
        co_return false;
    journeyTimeClick(journeyTimeMenuRow(window, QStringLiteral("Delete")));
    auto deleted = tourCaptureWhen(context, journey, journey + QStringLiteral("-deleted"), [window, &context, rowsLogged, loggedId] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        tolvik::SnackBarHost* snacks = section ? tolvik::SnackBarHost::forWidget(section) : nullptr;
        return section && section->rowKeys().size() < rowsLogged && snacks
               && snacks->currentText().startsWith(QStringLiteral("Deleted "))
               && !context.backend->store().timeEntry(loggedId);
    }, QStringLiteral("Delete left the run or offered no Undo"));
    if (!co_await std::move(deleted))
        co_return false;
    tolvik::SnackBarHost* snacks = tolvik::SnackBarHost::forWidget(journeyTimeSection(window));
    QWidget* bar = snacks ? snacks->currentBar() : nullptr;
    auto* undo = bar ? bar->findChild<QPushButton*>(QStringLiteral("snackBarAction")) : nullptr;
    if (!journeyTimeClick(undo))
        co_return tourFail(context, journey, journey + QStringLiteral("-undo"), QStringLiteral("the snack bar has no Undo"));
    auto back = tourCaptureWhen(context, journey, journey + QStringLiteral("-undone"), [window, &context, rowsLogged, storedLogged] {
        tolvik::TaskTimeSection* section = journeyTimeShown(window);
        return section && section->rowKeys().size() == rowsLogged && journeyTimeRowOf(section, QStringLiteral("30m"))
               && journeyTimeStored(context).size() == storedLogged;
    }, QStringLiteral("Undo did not bring the run back"));
    if (!co_await std::move(back))
        co_return false;
    // Two entries more than before: the stopped timer's run (a piece before the pause and one
    // after) and the logged block; nothing is left running.
    if (journeyTimeStored(context).size() < storedBefore + 2 || journeyTimeStoredRunning(context) != 0)
        co_return tourFail(context, journey, journey + QStringLiteral("-store"),
                           QStringLiteral("the stand-in's store does not hold the journey's time"));
    co_return true;
}
