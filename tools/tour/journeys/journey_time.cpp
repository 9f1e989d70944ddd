// Time on a task, as a person works it: the demo task's page with its "Time" section; click Start
// timer, Pause, Resume and Stop, type a note into the prompt, log 30 minutes by typing and Enter,
// delete that run from its row's menu and bring it back with the snack bar's Undo. Each step is
// checked against the stand-in's own store too.
#include "time_journey_kit.h"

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
