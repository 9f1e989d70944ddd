// The task workspace worked by hand: "/tasks" from the rail, the demo task opened by a click on
// its row, its title edited by keys at 40 a second, its due-date dialog opened and cancelled, a subtask added with "Add subtask" and named
// by typing and two more after it, each after a Return, then the board from its key and a card dragged by the mouse into another column.
// Each step reads the stand-in's store, not only the screen.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/web_editor/web_editor_view.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/tasks/task_kanban_view.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/tasks_shell.h"
#include "widgets/common/keyed_list.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/tasks/properties/task_due_date_chip.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/tasks/sections/task_subtasks_section.h"
#include "widgets/tasks/board/task_card.h"
#include "widgets/tasks/list/task_child_composer.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

#include <chrono>

namespace {

const QString kTaskInputTask = QStringLiteral("demo-task-release");
constexpr int kTaskInputKeyMs = 25; // 40 keys a second

std::optional<tolvik::Json> taskInputStored(TourContext& context, const QString& id)
{
    if (!context.backend)
        return std::nullopt;
    const std::optional<tolvik::devbackend::TaskRecord> record = context.backend->store().task(id);
    if (!record)
        return std::nullopt;
    return record->row;
}

QString taskInputField(const tolvik::Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Types `text` into whatever has the keyboard, one key every 25 ms, as a person at speed.
QCoro::Task<void> taskInputType(QString text)
{
    for (const QChar c : text) {
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, c.toLatin1());
        co_await QCoro::sleepFor(std::chrono::milliseconds(kTaskInputKeyMs));
    }
}

template<typename W>
W* taskInputShown(QWidget* window)
{
    for (W* widget : window->findChildren<W*>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

QWidget* taskInputRow(QWidget* window, const QString& taskId)
{
    for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
        if (row->isVisible() && row->task()->id == taskId)
            return row;
    return nullptr;
}

tolvik::TaskEditor* taskInputPage(QWidget* window, const QString& taskId)
{
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible() && page->taskId() == taskId && page->titleField() && page->titleField()->isVisible())
            return page;
    return nullptr;
}

void taskInputClick(QWidget* widget)
{
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    QTest::mouseMove(widget, middle);
    QTest::mouseClick(widget, Qt::LeftButton, {}, middle);
}

} // namespace

QCoro::Task<bool> journeyTaskInput(TourContext& context)
{
    const QString journey = QStringLiteral("task-input");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || !context.backend)
        co_return tourFail(context, journey, QStringLiteral("task-input"), QStringLiteral("no main window or stand-in"));
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (state && !context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    // Written for the stable channel: on alpha the release task's title edits its agent's draft.
    auto stable = tourUseChannel(context, QStringLiteral("production"));
    if (!co_await std::move(stable))
        co_return tourFail(context, journey, QStringLiteral("task-input"), QStringLiteral("the channel did not change"));
    tourPrint(QStringLiteral("   opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    tourRestPointer();
    auto drawn = tourWaitUntil([window] { return window && taskInputShown<tolvik::TasksShell>(window); }, 10000);
    co_await std::move(drawn);
    auto firstSettle = tourSettle(context);
    co_await std::move(firstSettle);
    // The demo task is nobody's assignment: a narrowed lens shows it under "All".
    if (!taskInputRow(window, kTaskInputTask))
        for (tolvik::TaskLensPills* pills : window->findChildren<tolvik::TaskLensPills*>())
            if (pills->isVisible() && pills->activePill() != tolvik::TaskLensPill::all) {
                pills->choose(tolvik::TaskLensPill::all);
                break;
            }
    auto listed = tourCaptureWhen(
        context, journey, QStringLiteral("task-input-list"),
        [window] { return window && taskInputRow(window, kTaskInputTask); },
        QStringLiteral("the list shows no demo task"));
    if (!co_await std::move(listed))
        co_return false;

    // The seeded task, opened by its row, its title edited by keys.
    taskInputClick(taskInputRow(window, kTaskInputTask));
    auto opened = tourCaptureWhen(
        context, journey, QStringLiteral("task-input-task"),
        [window] { return window && taskInputPage(window, kTaskInputTask); },
        QStringLiteral("the demo task's page did not open"));
    if (!co_await std::move(opened))
        co_return false;
    tolvik::TaskEditor* page = taskInputPage(window, kTaskInputTask);
    QWidget* titleEditor = page->titleField()->input()->editor();
    taskInputClick(titleEditor);
    QTest::keyClick(titleEditor, Qt::Key_End);
    co_await taskInputType(QStringLiteral(" today"));
    auto titled = tourWaitUntil(
        [&context] {
            const std::optional<tolvik::Json> row = taskInputStored(context, kTaskInputTask);
            return row && taskInputField(*row, "title") == QLatin1String("Ship the release today");
        },
        15000);
    if (!co_await std::move(titled))
        co_return tourFail(context, journey, QStringLiteral("task-input-title"),
                           QStringLiteral("the stand-in did not store the edited title"));
    // The answered write reads as saved soon after, not a minute later.
    const auto saving = [window] {
        for (tolvik::SaveStatusIndicator* shown : window->findChildren<tolvik::SaveStatusIndicator*>())
            if (shown->isVisible() && shown->labelText() == QLatin1String("Saving..."))
                return true;
        return false;
    };
    auto saved = tourWaitUntil([window, saving] { return window && !saving(); }, 10000);
    if (!co_await std::move(saved))
        co_return tourFail(context, journey, QStringLiteral("task-input-title"),
                           QStringLiteral("the page still reads \"Saving...\" 10 s after the title was stored"));
    tourCapture(context, QStringLiteral("task-input-title"), QString());

    // The due-date dialog from the page's chip, drawn in the kit's colours, then cancelled.
    tolvik::TaskDueDateChip* due = nullptr;
    for (tolvik::TaskDueDateChip* chip : page->findChildren<tolvik::TaskDueDateChip*>())
        if (chip->isVisible())
            due = chip;
    if (!due)
        co_return tourFail(context, journey, QStringLiteral("task-input-due-date"),
                           QStringLiteral("the task page shows no due-date chip"));
    taskInputClick(due->trigger());
    auto dated = tourCaptureWhen(
        context, journey, QStringLiteral("task-input-due-date"),
        [window] { return window && taskInputShown<tolvik::TaskDueDatePanel>(window); },
        QStringLiteral("the due-date dialog did not open"));
    if (!co_await std::move(dated))
        co_return false;
    if (tolvik::TaskDueDatePanel* panel = taskInputShown<tolvik::TaskDueDatePanel>(window)) {
        if (!panel->calendar()->styleSheet().contains(QStringLiteral("qt_calendar_navigationbar")))
            co_return tourFail(context, journey, QStringLiteral("task-input-due-date"),
                               QStringLiteral("the due-date calendar has the toolkit's stock look"));
        // Over the task's text in the web editor, the calendar is what shows: the view's surface
        // is no layer drawn over every widget, and the calendar stands above it where they meet.
        const QRect calendarArea(panel->calendar()->mapToGlobal(QPoint()), panel->calendar()->size());
        for (tolvik::WebEditorView* body : page->findChildren<tolvik::WebEditorView*>()) {
            QWidget* web = body->isVisible() ? body->webWidget() : nullptr;
            if (!web)
                continue;
            QWidget* surface = web->focusProxy() ? web->focusProxy() : web;
            if (surface->testAttribute(Qt::WA_AlwaysStackOnTop))
                co_return tourFail(context, journey, QStringLiteral("task-input-due-date"),
                                   QStringLiteral("the task's web editor is drawn over every widget"));
            const QRect shared = calendarArea.intersected(QRect(web->mapToGlobal(QPoint()), web->size()));
            if (shared.isEmpty())
                continue;
            QWidget* onTop = QApplication::widgetAt(shared.center());
            if (!onTop || !(onTop == panel || panel->isAncestorOf(onTop)))
                co_return tourFail(context, journey, QStringLiteral("task-input-due-date"),
                                   QStringLiteral("over the task's text the calendar is under %1")
                                       .arg(onTop ? QString::fromLatin1(onTop->metaObject()->className()) : QStringLiteral("nothing")));
            tourPrint(QStringLiteral("   the calendar stands over the task's web editor"));
        }
        taskInputClick(panel->cancelButton());
    }
    auto undated = tourWaitUntil([window] { return window && !taskInputShown<tolvik::TaskDueDatePanel>(window); }, kTourShowCapMs);
    if (!co_await std::move(undated))
        co_return tourFail(context, journey, QStringLiteral("task-input-due-date"),
                           QStringLiteral("Cancel did not close the due-date dialog"));
    if (const std::optional<tolvik::Json> row = taskInputStored(context, kTaskInputTask);
        !row || !taskInputField(*row, "due_date").isEmpty())
        co_return tourFail(context, journey, QStringLiteral("task-input-due-date"),
                           QStringLiteral("a cancelled due-date dialog changed the stored task"));

    // "Add subtask" pressed, the name typed, Return: the child with that name, and the field for
    // the next one takes the keyboard; two more typed the same way follow in order, and Escape
    // right after the last Return leaves no other task: the stand-in, and so whoever else reads
    // the task, never holds an untitled child.
    const auto liveTasks = [&context] {
        qsizetype live = 0;
        for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
            if (!record.row.value("deleted_at", tolvik::Json()).is_string())
                ++live;
        return live;
    };
    const qsizetype before = liveTasks();
    tolvik::TaskSubtasksSection* section = nullptr;
    for (tolvik::TaskSubtasksSection* shown : window->findChildren<tolvik::TaskSubtasksSection*>())
        if (shown->isVisible() && shown->inputs().task->id == kTaskInputTask && shown->headerAddPill()->isVisible())
            section = shown;
    if (!section)
        co_return tourFail(context, journey, QStringLiteral("task-input-subtask"),
                           QStringLiteral("the demo task shows no subtasks section to add to"));
    for (QWidget* at = section->parentWidget(); at; at = at->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(at)) {
            scroll->ensureWidgetVisible(section, 0, 48);
            break;
        }
    taskInputClick(section->headerAddPill());
    auto focused = tourWaitUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(focused))
        co_return tourFail(context, journey, QStringLiteral("task-input-subtask"),
                           QStringLiteral("the new subtask's title did not take the keyboard"));
    co_await taskInputType(QStringLiteral("Check the rollout"));
    tourCapture(context, QStringLiteral("task-input-subtask-typing"), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QString childId;
    auto named = tourWaitUntil(
        [&context, &childId] {
            for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
                if (taskInputField(record.row, "title") == QLatin1String("Check the rollout")) {
                    childId = taskInputField(record.row, "id");
                    return true;
                }
            return false;
        },
        15000);
    if (!co_await std::move(named))
        co_return tourFail(context, journey, QStringLiteral("task-input-subtask"),
                           QStringLiteral("the stand-in holds no subtask named as typed"));
    QPointer<tolvik::TaskSubtasksSection> shownSection(section);
    auto next = tourWaitUntil(
        [shownSection] {
            return shownSection && shownSection->isDrafting() && !shownSection->titlingId()
                   && qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
        },
        kTourShowCapMs);
    if (!co_await std::move(next))
        co_return tourFail(context, journey, QStringLiteral("task-input-subtask"),
                           QStringLiteral("Return in the named subtask gave the next one no keyboard"));
    for (const QString& title : {QStringLiteral("Watch the graphs"), QStringLiteral("Tell the team")}) {
        co_await taskInputType(title);
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Return);
        QTest::qWait(25);
    }
    // Escape at once, whether the next field has the keyboard yet or not.
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_Escape);
    auto settled = tourSettle(context);
    co_await std::move(settled);
    // The stand-in's children of the demo task, oldest first.
    const auto childTitles = [&context] {
        QList<tolvik::devbackend::TaskRecord> children;
        for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
            if (!record.row.value("deleted_at", tolvik::Json()).is_string()
                && record.row.value("parent_ids", tolvik::Json::array()).dump().find(kTaskInputTask.toStdString()) != std::string::npos)
                children << record;
        std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            return a.row.value("created_at", std::string()) < b.row.value("created_at", std::string());
        });
        QStringList titles;
        for (const tolvik::devbackend::TaskRecord& record : children)
            titles << taskInputField(record.row, "title");
        return titles;
    };
    const QStringList expectedChildren{QStringLiteral("Check the rollout"), QStringLiteral("Watch the graphs"),
                                       QStringLiteral("Tell the team")};
    auto three = tourWaitUntil(
        [&liveTasks, before, &childTitles, expectedChildren] {
            return liveTasks() == before + 3 && childTitles().mid(childTitles().size() - 3) == expectedChildren;
        },
        10000);
    if (!co_await std::move(three))
        co_return tourFail(context, journey, QStringLiteral("task-input-subtask"),
                           QStringLiteral("three subtasks typed one after another left %1 new tasks, the children \"%2\"")
                               .arg(liveTasks() - before)
                               .arg(childTitles().join(QStringLiteral("\", \""))));
    const std::optional<tolvik::Json> child = taskInputStored(context, childId);
    if (!child || child->value("parent_ids", tolvik::Json::array()).dump().find(kTaskInputTask.toStdString()) == std::string::npos)
        co_return tourFail(context, journey, QStringLiteral("task-input-subtask"),
                           QStringLiteral("the new subtask is not under the demo task"));
    for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
        if (record.row.value("parent_ids", tolvik::Json::array()).dump().find(kTaskInputTask.toStdString()) != std::string::npos
            && taskInputField(record.row, "title").trimmed().isEmpty())
            co_return tourFail(context, journey, QStringLiteral("task-input-subtask"),
                               QStringLiteral("Escape after the last Return left an untitled subtask on the stand-in"));
    tourCapture(context, QStringLiteral("task-input-subtask"), QString());

    // The navigator's "Add to <group>" clicked and a title typed at once, without waiting for
    // the menu or the new page: one task holding every key, and no untitled one beside it.
    {
        tolvik::TaskChildComposer* adder = nullptr;
        for (tolvik::TaskChildComposer* shown : window->findChildren<tolvik::TaskChildComposer*>())
            if (shown->isVisible() && shown->objectName() == QLatin1String("taskNavigator.groupComposer")
                && shown->trigger() && shown->trigger()->isVisible()) {
                adder = shown;
                break;
            }
        if (!adder)
            co_return tourFail(context, journey, QStringLiteral("task-input-group-add"),
                               QStringLiteral("the navigator shows no group add control"));
        const auto titledTasks = [&context](const QString& title) {
            qsizetype count = 0;
            for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
                if (!record.row.value("deleted_at", tolvik::Json()).is_string() && taskInputField(record.row, "title").trimmed() == title)
                    ++count;
            return count;
        };
        const qsizetype untitledBefore = titledTasks(QString());
        const qsizetype liveBefore = liveTasks();
        taskInputClick(adder->trigger());
        // Straight into the keys, each to whatever has the keyboard at that moment.
        co_await taskInputType(QStringLiteral("Customer task"));
        auto made = tourWaitUntil(
            [&titledTasks] { return titledTasks(QStringLiteral("Customer task")) == 1; }, 15000);
        const bool madeOne = co_await std::move(made);
        auto calm = tourSettle(context);
        co_await std::move(calm);
        if (!madeOne || liveTasks() != liveBefore + 1 || titledTasks(QString()) != untitledBefore) {
            QStringList newest;
            for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
                newest << taskInputField(record.row, "title");
            co_return tourFail(context, journey, QStringLiteral("task-input-group-add"),
                               QStringLiteral("a click on the group add control and \"Customer task\" typed at once left %1 new "
                                              "tasks, the newest titled \"%2\"")
                                   .arg(liveTasks() - liveBefore)
                                   .arg(newest.mid(std::max<qsizetype>(0, newest.size() - 3)).join(QStringLiteral("\", \""))));
        }
        tourCapture(context, QStringLiteral("task-input-group-add"), QString());
    }

    // "1" back to the list, "3" the board, then a card dragged by the mouse to "To do".
    if (tolvik::TasksShell* shell = taskInputShown<tolvik::TasksShell>(window)) {
        window->activateWindow();
        shell->layout3()->setFocus();
        QTest::keyClick(shell->layout3(), Qt::Key_1);
    }
    auto back = tourWaitUntil([window] { return window && taskInputRow(window, kTaskInputTask); }, 10000);
    co_await std::move(back);
    if (tolvik::TasksShell* shell = taskInputShown<tolvik::TasksShell>(window)) {
        shell->layout3()->setFocus();
        QTest::keyClick(shell->layout3(), Qt::Key_3);
    }
    const auto cardOf = [window](const QString& id) -> tolvik::TaskCard* {
        auto* board = window ? taskInputShown<tolvik::TasksKanbanView>(window) : nullptr;
        if (!board)
            return nullptr;
        for (tolvik::TaskCard* card : board->findChildren<tolvik::TaskCard*>())
            if (card->isVisible() && card->inputs().task->id == id)
                return card;
        return nullptr;
    };
    auto boarded = tourCaptureWhen(
        context, journey, QStringLiteral("task-input-board"),
        [cardOf, window] {
            auto* board = window ? taskInputShown<tolvik::TasksKanbanView>(window) : nullptr;
            return board && board->grouped() && board->columnWidget(QStringLiteral("todo")) && cardOf(kTaskInputTask);
        },
        QStringLiteral("the board showed no card of the demo task beside a To do column"));
    if (!co_await std::move(boarded))
        co_return false;
    auto* board = taskInputShown<tolvik::TasksKanbanView>(window);
    tolvik::TaskCard* card = cardOf(kTaskInputTask);
    QWidget* target = board->columnWidget(QStringLiteral("todo"));
    const qint64 versionBefore = context.backend->store().task(kTaskInputTask)->version;
    const QPoint grab(card->width() / 2, std::min(card->height() / 2, 24));
    const QPoint over = card->mapFromGlobal(target->mapToGlobal(QPoint(target->width() / 2, 120)));
    QTest::mouseMove(card, grab);
    QTest::mousePress(card, Qt::LeftButton, {}, grab);
    // Moves as a hand makes them, 20 of them, each to the card that took the press.
    for (int step = 1; step <= 20; ++step) {
        QTest::mouseMove(card, grab + (over - grab) * step / 20);
        co_await QCoro::sleepFor(std::chrono::milliseconds(16));
    }
    if (!board->findChild<QWidget*>(QStringLiteral("kanban-drag-image")) || board->dropTargetKey() != QStringLiteral("todo")) {
        QTest::mouseRelease(card, Qt::LeftButton, {}, over);
        co_return tourFail(context, journey, QStringLiteral("task-input-drag"),
                           QStringLiteral("pressing the card and moving it did not drag it over To do"));
    }
    tourCapture(context, QStringLiteral("task-input-drag"), QString());
    QTest::mouseRelease(card, Qt::LeftButton, {}, over);
    auto moved = tourWaitUntil(
        [&context] {
            const std::optional<tolvik::Json> row = taskInputStored(context, kTaskInputTask);
            return row && taskInputField(*row, "status") == QLatin1String("todo");
        },
        15000);
    if (!co_await std::move(moved))
        co_return tourFail(context, journey, QStringLiteral("task-input-dropped"),
                           QStringLiteral("the stand-in did not store the dropped card's status"));
    auto quiet = tourSettle(context);
    co_await std::move(quiet);
    const qint64 writes = context.backend->store().task(kTaskInputTask)->version - versionBefore;
    if (writes != 1)
        co_return tourFail(context, journey, QStringLiteral("task-input-dropped"),
                           QStringLiteral("the drop was saved %1 times").arg(writes));
    auto dropped = tourCaptureWhen(
        context, journey, QStringLiteral("task-input-dropped"),
        [window] {
            auto* shown = window ? taskInputShown<tolvik::TasksKanbanView>(window) : nullptr;
            if (!shown)
                return false;
            for (const tolvik::TaskGroup& group : shown->columns())
                if (group.key == QLatin1String("todo"))
                    for (const tolvik::Task& task : group.tasks)
                        if (task->id == kTaskInputTask)
                            return true;
            return false;
        },
        QStringLiteral("the card did not show in To do"));
    co_return co_await std::move(dropped);
}
