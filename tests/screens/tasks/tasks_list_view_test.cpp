#include "screens/tasks/tasks_list_view.h"

#include "api_context.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "providers/teams/workspace_notifier.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/document_editor/doc_child_rows.h"
#include "widgets/tasks/list/task_composer_row.h"
#include "widgets/tasks/row/task_drag.h"
#include "widgets/tasks/list/task_empty_state.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/row_action_buttons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "providers/connectivity/connectivity_notifier.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's store holds todo tasks t00..t14; the view lists them grouped by status. With what a test
// adds they stay at most 20, so the store caches them on the calling thread.
class TasksListViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        for (int i = 0; i < 15; ++i)
            shown.append(seed(QString("t%1").arg(i, 2, 10, QLatin1Char('0'))));
    }

    Task seed(const QString& id, const char* status = "todo", const char* priority = "medium")
    {
        Json row{{"id", id.toStdString()},
                 {"title", id.toStdString()},
                 {"created_by", ada.account().userId.toStdString()},
                 {"status", status},
                 {"priority", priority}};
        Task task = taskFromApiRow(devbackend::standInPutTask(process.backend()->store(), row), process.clock().now());
        store().put({task});
        return task;
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }

    TasksListView* makeView(TasksListViewInputs inputs)
    {
        view = std::make_unique<TasksListView>(window.state(), std::move(inputs));
        view->resize(1000, 700);
        view->show();
        test::drainEvents();
        return view.get();
    }

    QList<TaskRow*> liveRows() const
    {
        QList<TaskRow*> rows;
        for (const QString& key : view->list()->liveKeys())
            if (key.startsWith("row:"))
                if (auto* row = view->list()->rowForKey(key)->findChild<TaskRow*>())
                    rows << row;
        return rows;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QList<Task> shown;
    std::unique_ptr<TasksListView> view;
};

TEST_F(TasksListViewTest, AChangeToOneTaskRebindsOnlyItsOwnRow)
{
    makeView({.tasks = shown});
    ASSERT_TRUE(view->list()->contains("row:todo//t03"));
    ASSERT_GE(liveRows().size(), 10);
    const int bindsBefore = view->rowBinds();

    Task renamed = shown[3];
    renamed.edit().title = "Renamed";
    store().put({renamed});
    shown[3] = renamed;
    view->setInputs({.tasks = shown});
    test::drainEvents();

    EXPECT_EQ(view->rowBinds() - bindsBefore, 1);
    auto* row = view->list()->rowForKey("row:todo//t03")->findChild<TaskRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->task()->title, "Renamed");

    // Marking one task active rebinds that row alone too.
    const int bindsAfterRename = view->rowBinds();
    view->setInputs({.tasks = shown, .activeTaskId = QString("t05")});
    test::drainEvents();
    EXPECT_EQ(view->rowBinds() - bindsAfterRename, 1);
    EXPECT_TRUE(view->list()->rowForKey("row:todo//t05")->findChild<TaskRow*>()->inputs().isActive);
}

TEST_F(TasksListViewTest, TheDuplicatesSectionIsTheBoardsFirstEntry)
{
    makeView({.tasks = shown});
    ASSERT_EQ(view->list()->keyAt(0), "duplicates");
    int made = 0;
    view->setDuplicatesSection([&made](QWidget* parent) {
        ++made;
        auto* section = new QLabel("Possible duplicates", parent);
        section->setObjectName("dups");
        return section;
    });
    test::drainEvents();
    QWidget* cell = view->list()->rowForKey("duplicates");
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell->findChild<QLabel*>("dups"), nullptr);
    EXPECT_GT(view->list()->rowRect("duplicates").height(), 0);
    // Later builds keep the one section.
    view->setInputs({.tasks = shown, .activeTaskId = QString("t01")});
    test::drainEvents();
    EXPECT_EQ(made, 1);
}

TEST_F(TasksListViewTest, SelectionModeShowsTheBulkBarAndCheckboxes)
{
    makeView({.tasks = shown});
    EXPECT_FALSE(view->showsBulkBar());
    window.state().read(taskSelectionProvider).setActive(true);
    test::drainEvents();
    EXPECT_TRUE(view->showsBulkBar());
    for (TaskRow* row : liveRows())
        EXPECT_TRUE(row->inputs().showCheckbox) << row->task()->id.toStdString();
    window.state().read(taskSelectionProvider).setActive(false);
    test::drainEvents();
    EXPECT_FALSE(view->showsBulkBar());
}

TEST_F(TasksListViewTest, TrashRowsHaveNoMenuAndAnEmptyTrashSaysSo)
{
    QHash<QString, QList<Task>> children;
    children.insert("t00", {shown[1], shown[2]});
    Task parent = shown[0];
    parent.edit().subtaskCount = 2;
    store().view().toggleTaskExpanded("t00");
    makeView({.tasks = {parent, shown[3]}, .variant = TaskListVariant::trashed, .trashChildren = children});
    const TaskListEntries& entries = view->entries();
    EXPECT_EQ(entries.keys, (QStringList{"row://t00", "row:///t00/t01", "row:///t00/t02", "row://t03"}));
    for (TaskRow* row : liveRows()) {
        EXPECT_FALSE(row->inputs().menu.has_value()) << row->task()->id.toStdString();
        EXPECT_TRUE(row->inputs().isTrashed);
    }

    view->setInputs({.variant = TaskListVariant::trashed});
    test::drainEvents();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_FALSE(view->showsSkeleton());
}

TEST_F(TasksListViewTest, ExpandingATaskLoadsItsSubtasksThroughTheStatusRow)
{
    Task parent = shown[0];
    parent.edit().subtaskCount = 1;
    // The count says one subtask; the server has none left.
    shown[0] = parent;
    makeView({.tasks = shown});

    process.backend()->holdAnswers("GET", "/api/v1/tasks");
    auto* row = view->list()->rowForKey("row:todo//t00")->findChild<TaskRow*>();
    ASSERT_NE(row, nullptr);
    Q_EMIT row->expandToggled();
    test::drainEvents();
    const TaskListEntry* status = view->entries().find("todo//t00/status");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->loading);
    EXPECT_FALSE(view->entries().find("todo//t00/composer"));

    process.backend()->stopHolding();
    process.backend()->releaseHeld();
    ASSERT_TRUE(test::pumpUntil([&] { return !view->entries().find("todo//t00/status"); }));
    test::drainEvents();
    // Loaded and empty: nothing hangs under the task any more.
    const int at = view->entries().positions.value("row:todo//t00");
    EXPECT_EQ(view->entries().keys.value(at + 1), "row:todo//t01");
    EXPECT_FALSE(view->entries().find("row:todo//t00")->hasChildren);
}

TEST_F(TasksListViewTest, AFailedSubtaskReadShowsTheFailureRowAndRetryReadsAgain)
{
    Task parent = shown[0];
    parent.edit().subtaskCount = 1;
    shown[0] = parent;
    makeView({.tasks = shown});
    process.backend()->overrideRoute("GET", "/api/v1/tasks/", devbackend::ScriptedAnswer::json(403, Json{{"error", "forbidden"}}));
    auto* row = view->list()->rowForKey("row:todo//t00")->findChild<TaskRow*>();
    ASSERT_NE(row, nullptr);
    Q_EMIT row->expandToggled();
    test::drainEvents();
    ASSERT_TRUE(store().state().expandedTaskIds.contains("t00"));
    ASSERT_TRUE(test::pumpUntil([&] {
        const TaskListEntry* status = view->entries().find("todo//t00/status");
        return status && status->failed;
    }));
    test::drainEvents();
    EXPECT_FALSE(view->entries().find("todo//t00/composer")) << "the failure row takes the composer's place";
    QWidget* cell = view->list()->rowForKey("todo//t00/status");
    ASSERT_NE(cell, nullptr);
    AppButton* retry = nullptr;
    for (AppButton* button : cell->findChildren<AppButton*>())
        if (button->label() == "Retry")
            retry = button;
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->accessibleName(), "Retry loading subtasks of t00");

    const qsizetype readsBefore = process.backend()->requestsTo("/api/v1/tasks/", "GET").size();
    retry->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !view->entries().find("todo//t00/status"); }));
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/tasks/", "GET").size(), readsBefore + 1);
}

TEST_F(TasksListViewTest, TheGroupsAddTaskRowCreatesATaskOfThatGroup)
{
    Task backlog = shown[0];
    backlog.edit().status = TaskStatus::backlog;
    store().put({backlog});
    shown[0] = backlog;
    makeView({.tasks = shown});
    QWidget* cell = view->list()->rowForKey("composer:backlog");
    ASSERT_NE(cell, nullptr);
    QWidget* addRow = cell->childAt(QPoint(40, 10));
    ASSERT_NE(addRow, nullptr);
    QTest::mouseClick(addRow, Qt::LeftButton, {}, QPoint(40, 10));
    auto* field = cell->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Add a task to Backlog…");
    QTest::keyClicks(field, "  Write the brief ");
    QTest::keyClick(field, Qt::Key_Return);
    test::drainEvents();

    std::optional<Task> made;
    for (const Task& task : store().state().tasks)
        if (task->title == "Write the brief")
            made = task;
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ((*made)->status, TaskStatus::backlog);
    EXPECT_TRUE(field->text().isEmpty()) << "the field clears for the next title";
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
}

TEST_F(TasksListViewTest, TrashRestoreAndTheEmptyStatesCreateButtonTellTheHost)
{
    makeView({.tasks = {shown[0]}, .variant = TaskListVariant::trashed, .offersRestore = true});
    QSignalSpy restored(view.get(), &TasksListView::restoreTaskRequested);
    // RestoreButton has no meta-object of its own: found by its name.
    auto* restore = static_cast<RestoreButton*>(
        view->list()->rowForKey("row://t00")->findChild<QWidget*>("restore-button"));
    ASSERT_NE(restore, nullptr);
    restore->activate();
    test::drainEvents();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored.front().front().toString(), "t00");
    // A second binding of the row keeps one restore control.
    view->setInputs({.tasks = {shown[0]}, .variant = TaskListVariant::trashed, .offersRestore = true});
    test::drainEvents();
    EXPECT_EQ(view->list()->rowForKey("row://t00")->findChildren<QWidget*>("restore-button").size(), 1);

    view->setInputs({.offersCreate = true, .createLabel = QString("New task")});
    // The skeleton stands while the store's first read is still out, however long a busy machine takes.
    ASSERT_TRUE(test::pumpUntil([&] { return view->showsEmptyState(); }));
    QSignalSpy create(view.get(), &TasksListView::createTaskRequested);
    auto* empty = view->findChild<TaskEmptyState*>();
    ASSERT_NE(empty, nullptr);
    auto* button = qobject_cast<AppButton*>(empty->action());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), "New task");
    button->activate();
    EXPECT_EQ(create.size(), 1);
}

TEST_F(TasksListViewTest, TwoEmptyInputsInOneTurnShowOneEmptyState)
{
    makeView({.tasks = {shown[0]}});
    view->setInputs({.offersCreate = true});
    view->setInputs({.offersCreate = true, .createLabel = QString("New task")});
    const auto visible = [this] {
        int shownStates = 0;
        for (TaskEmptyState* empty : view->findChildren<TaskEmptyState*>())
            shownStates += empty->isVisible() ? 1 : 0;
        return shownStates;
    };
    // The list lays out on a later turn, later still on a loaded machine.
    test::pumpUntil([&] { return visible() == 1; });
    test::drainEvents();
    EXPECT_EQ(visible(), 1);
}

TEST_F(TasksListViewTest, RowsInANarrowColumnOfAWideWindowLayOutCompact)
{
    QWidget window;
    window.resize(1280, 700);
    auto* narrow = new TasksListView(this->window.state(), {.tasks = {shown[0], shown[1]}});
    narrow->setParent(&window);
    narrow->setGeometry(0, 0, 280, 700);
    window.show();
    test::drainEvents();
    auto rowOf = [&]() -> TaskRow* {
        QWidget* live = narrow->list()->rowForKey("row:todo//t00");
        return live ? live->findChild<TaskRow*>() : nullptr;
    };
    ASSERT_NE(rowOf(), nullptr) << narrow->entries().keys.join(' ').toStdString();
    EXPECT_TRUE(rowOf()->isCompact()) << "the title keeps the room a wide window's slots would take";

    narrow->setGeometry(0, 0, 1000, 700);
    test::drainEvents();
    ASSERT_NE(rowOf(), nullptr);
    EXPECT_FALSE(rowOf()->isCompact());
}

TEST_F(TasksListViewTest, ARowInACycleShowsTheCyclesLabelOnceTheCyclesAreRead)
{
    const QString acme = process.backend()->createTeam("Acme", "company", ada.account().userId);
    devbackend::standInPutCycle(process.backend()->store(),
                                Json{{"id", "c1"}, {"team_id", acme.toStdString()}, {"number", 3}, {"status", "active"}});
    test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
    Task inCycle = shown[0];
    inCycle.edit().cycleId = QString("c1");
    store().put({inCycle});
    makeView({.tasks = {inCycle, shown[1]}});
    auto inputsOf = [&](const char* key) {
        QWidget* live = view->list()->rowForKey(key);
        TaskRow* row = live ? live->findChild<TaskRow*>() : nullptr;
        return row ? row->inputs() : TaskRowInputs{};
    };
    ASSERT_TRUE(test::pumpUntil([&] { return inputsOf("row:todo//t00").cycleLabel.has_value(); }));
    EXPECT_EQ(inputsOf("row:todo//t00").cycleLabel, QString("Cycle 3"));
    EXPECT_TRUE(inputsOf("row:todo//t00").cyclesShown);
    EXPECT_FALSE(inputsOf("row:todo//t01").cycleLabel.has_value());
}

TEST_F(TasksListViewTest, TheSkeletonShowsWhileTheStoreFirstLoadsAnEmptyBoard)
{
    // Every list read is held from the start: on a loaded machine a read the window starts by
    // itself could otherwise end after ours began and clear the loading mark under it.
    process.backend()->holdAnswers("GET", "/api/v1/tasks");
    makeView({});
    // Connected first: a read started while the window still counts itself offline ends at once
    // on the cache.
    ASSERT_TRUE(test::pumpUntil([&] { return window.state().read(connectivityProvider).state(); }));
    spawn(store().list().loadTasks(true), "read the tasks");
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() > 0 && store().state().isLoading; }));
    test::drainEvents();
    EXPECT_TRUE(view->showsSkeleton());
    // The trash shows its empty state instead.
    view->setInputs({.variant = TaskListVariant::trashed});
    EXPECT_FALSE(view->showsSkeleton());
    EXPECT_TRUE(view->showsEmptyState());
    view->setInputs({});
    EXPECT_TRUE(view->showsSkeleton());

    process.backend()->stopHolding();
    process.backend()->releaseHeld();
    ASSERT_TRUE(test::pumpUntil([&] { return !store().state().isLoading; }));
    test::drainEvents();
    EXPECT_FALSE(view->showsSkeleton());
    EXPECT_TRUE(view->showsEmptyState());
}

// A list read the service refused holds nothing: neither "No tasks yet" nor an offer to create,
// until a read answers (which is then the empty state of a list really empty).
TEST(TasksListViewReadTest, ARefusedFirstReadShowsNoEmptyStateAndNoCreateUntilARead)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    window.signIn(ada);
    TaskNotifier& store = window.state().read(taskProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return window.state().read(connectivityProvider).state() && !store.state().isLoading; }));
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(503, Json{{"detail", "busy"}});
    refused.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/tasks"), refused);
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/tasks/"), refused);
    auto view = std::make_unique<TasksListView>(window.state(), TasksListViewInputs{.offersCreate = true});
    view->resize(1000, 700);
    view->show();
    spawn(store.list().loadTasks(true), "read the tasks");
    const auto spendUntil = [&](const std::function<bool()>& done) {
        for (int spent = 0; !done() && spent < 30000; spent += 250) {
            process.clock().advanceMs(250);
            test::pumpUntil(done, 200);
        }
        return done();
    };
    ASSERT_TRUE(spendUntil([&] { return store.state().listReadError && !store.state().isLoading; }));
    ASSERT_TRUE(store.state().tasks.isEmpty());
    test::drainEvents();
    EXPECT_TRUE(view->showsNotRead());
    EXPECT_FALSE(view->showsEmptyState());
    for (TaskEmptyState* empty : view->findChildren<TaskEmptyState*>())
        EXPECT_FALSE(empty->isVisible()) << "a list never read is not \"No tasks yet\"";

    process.backend()->clearOverrides();
    spawn(store.list().loadTasks(true), "read the tasks again");
    ASSERT_TRUE(spendUntil([&] { return !store.state().listReadError && !store.state().isLoading; }));
    test::drainEvents();
    EXPECT_FALSE(view->showsNotRead());
    EXPECT_TRUE(view->showsEmptyState()) << "an answered empty list is the empty state";
    view.reset();
    window.signOut();
}

// Sends a key press to a row and tells whether the row kept it (an unhandled key goes on to the
// row's cell and the list).
class KeySeen final : public QObject
{
public:
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            seen = true;
        return false;
    }
};

bool pressOn(QWidget* row, Qt::Key key)
{
    KeySeen enclosing;
    row->parentWidget()->installEventFilter(&enclosing);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    row->parentWidget()->removeEventFilter(&enclosing);
    return !enclosing.seen;
}

TEST_F(TasksListViewTest, ArrowKeysMoveAmongTaskRowsAndKeepTheEnds)
{
    makeView({.tasks = shown});
    const auto row = [&](const QString& id) {
        return view->list()->rowForKey("row:todo//" + id)->findChild<TaskRow*>();
    };
    ASSERT_NE(row("t14"), nullptr);
    row("t00")->setFocus();
    struct Step
    {
        QString on;
        Qt::Key key;
        bool handled;
        QString focused;
    };
    const QList<Step> steps{
        {"t00", Qt::Key_Up, true, "t00"},    // the first row stays
        {"t00", Qt::Key_Down, true, "t01"},  // the composer and headers are no stops
        {"t01", Qt::Key_Up, true, "t00"},
        {"t00", Qt::Key_Right, false, "t00"}, // no children: left to the enclosing handlers
        {"t00", Qt::Key_Left, true, "t00"},   // collapsed top-level row: handled, nothing moves
        {"t14", Qt::Key_Down, true, "t14"},   // the last row stays
    };
    for (const Step& step : steps) {
        row(step.on)->setFocus();
        test::drainEvents();
        EXPECT_EQ(pressOn(row(step.on), step.key), step.handled) << step.on.toStdString() << " " << step.key;
        test::drainEvents();
        auto* focused = qobject_cast<TaskRow*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << step.on.toStdString();
        EXPECT_EQ(focused->task()->id, step.focused) << step.on.toStdString() << " " << step.key;
    }
}

TEST_F(TasksListViewTest, LeftAndRightFoldTheTreeAndLeftOnANestedRowGoesToItsParent)
{
    Json child{{"id", "c1"},
               {"title", "c1"},
               {"created_by", ada.account().userId.toStdString()},
               {"status", "todo"},
               {"parent_ids", Json::array({"t00"})}};
    devbackend::standInPutTask(process.backend()->store(), child);
    Task parent = shown[0];
    parent.edit().subtaskCount = 1;
    shown[0] = parent;
    store().put({parent});
    makeView({.tasks = shown});
    auto* top = view->list()->rowForKey("row:todo//t00")->findChild<TaskRow*>();
    ASSERT_NE(top, nullptr);

    EXPECT_TRUE(pressOn(top, Qt::Key_Right));
    ASSERT_TRUE(test::pumpUntil([&] { return view->entries().rowParent.size() == 1; }));
    test::drainEvents();
    const QString childKey = view->entries().rowParent.keys().front();
    EXPECT_EQ(view->entries().rowParent.value(childKey), "todo//t00");
    EXPECT_FALSE(pressOn(top, Qt::Key_Right)) << "an expanded row leaves Right to others";

    auto* nested = view->list()->rowForKey("row:" + childKey)->findChild<TaskRow*>();
    ASSERT_NE(nested, nullptr);
    nested->setFocus();
    EXPECT_TRUE(pressOn(nested, Qt::Key_Left));
    test::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), top);

    EXPECT_TRUE(pressOn(top, Qt::Key_Left));
    EXPECT_FALSE(store().state().expandedTaskIds.contains("t00"));
    test::drainEvents();
    const qsizetype readsAfterFirst = process.backend()->requestsTo("/api/v1/tasks/", "GET").size();
    // Its children are in the map now: expanding again reads nothing.
    EXPECT_TRUE(pressOn(top, Qt::Key_Right));
    test::drainEvents();
    EXPECT_TRUE(store().state().expandedTaskIds.contains("t00"));
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/tasks/", "GET").size(), readsAfterFirst);
}

// Through the window's real focus: the key goes to whatever holds focus after the row unfolds,
// by the chevron or by Right, not to the row picked by hand.
TEST_F(TasksListViewTest, LeftFoldsARowUnfoldedByTheChevronOrByRightThroughRealFocus)
{
    Json child{{"id", "c1"},
               {"title", "c1"},
               {"created_by", ada.account().userId.toStdString()},
               {"status", "todo"},
               {"parent_ids", Json::array({"t00"})}};
    devbackend::standInPutTask(process.backend()->store(), child);
    Task parent = shown[0];
    parent.edit().subtaskCount = 1;
    shown[0] = parent;
    store().put({parent});
    makeView({.tasks = shown});
    view->activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return QApplication::activeWindow() == view.get(); }));
    const auto topRow = [&] { return view->list()->rowForKey("row:todo//t00")->findChild<TaskRow*>(); };
    const auto pressFocused = [](Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
    };
    const auto expanded = [&] { return store().state().expandedTaskIds.contains("t00"); };

    for (const bool byChevron : {true, false}) {
        SCOPED_TRACE(byChevron ? "by the chevron" : "by Right");
        TaskRow* top = topRow();
        ASSERT_NE(top, nullptr);
        if (byChevron) {
            ASSERT_TRUE(top->showsPart(TaskRowPart::expand));
            QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->partRect(TaskRowPart::expand).center());
        } else {
            top->setFocus(Qt::TabFocusReason);
            pressFocused(Qt::Key_Right);
        }
        ASSERT_TRUE(test::pumpUntil(expanded));
        ASSERT_TRUE(test::pumpUntil([&] { return view->entries().rowParent.size() == 1; }));
        test::drainEvents();
        EXPECT_EQ(QApplication::focusWidget(), top) << "the unfolded row keeps the keys";
        EXPECT_NE(top->paintsFocusRing(), byChevron) << "a press shows no ring, a key does";
        pressFocused(Qt::Key_Left);
        test::drainEvents();
        EXPECT_FALSE(expanded());
        EXPECT_TRUE(top->paintsFocusRing());
        test::drainEvents();
    }
}

TEST_F(TasksListViewTest, ActivatingARowOpensItOrTogglesItInSelectionMode)
{
    makeView({.tasks = shown});
    QSignalSpy opened(view.get(), &TasksListView::openTaskRequested);
    auto* row = view->list()->rowForKey("row:todo//t02")->findChild<TaskRow*>();
    ASSERT_NE(row, nullptr);
    Q_EMIT row->activated();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().front().toString(), "t02");

    window.state().read(taskSelectionProvider).setActive(true);
    test::drainEvents();
    row = view->list()->rowForKey("row:todo//t02")->findChild<TaskRow*>();
    Q_EMIT row->activated();
    EXPECT_EQ(opened.size(), 1) << "a selectable task is toggled, not opened";
    EXPECT_TRUE(window.state().read(taskSelectionProvider).state().ids.contains("t02"));
}

std::optional<Task> madeTitled(const TaskNotifier& store, const QString& title)
{
    for (const Task& task : store.state().tasks)
        if (task->title == title)
            return task;
    return std::nullopt;
}

TEST_F(TasksListViewTest, AComposerCreatesWithItsGroupAndSubgroupsValues)
{
    Task high = shown[1];
    high.edit().status = TaskStatus::inProgress;
    high.edit().priority = TaskPriority::high;
    store().put({high});
    shown[1] = high;
    store().view().setSubgroupBy(TaskGroupBy::priority);
    makeView({.tasks = shown});
    TaskComposerRow* composer = nullptr;
    for (const TaskListEntry& e : view->entries().entries)
        if (e.kind == TaskListEntryKind::groupComposer && e.groupKey == "in_progress:high")
            if (QWidget* cell = view->list()->rowForKey(e.key))
                composer = cell->findChild<TaskComposerRow*>();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->inputs().indent, 20);
    EXPECT_EQ(composer->inputs().name, "Add a task to High");
    composer->open();
    QTest::keyClicks(composer->field(), "Ship it");
    QTest::keyClick(composer->field(), Qt::Key_Return);
    test::drainEvents();
    const std::optional<Task> made = madeTitled(store(), "Ship it");
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->status, TaskStatus::inProgress);
    EXPECT_EQ((*made)->priority, TaskPriority::high);
}

TEST_F(TasksListViewTest, AnUnassignedGroupsComposerCreatesAnUnassignedTask)
{
    store().view().setGroupBy(TaskGroupBy::assignee);
    makeView({.tasks = shown});
    TaskComposerRow* composer = nullptr;
    for (const TaskListEntry& e : view->entries().entries)
        if (e.kind == TaskListEntryKind::groupHeader && !e.group->meta.userId)
            if (QWidget* cell = view->list()->rowForKey("composer:" + e.groupKey))
                composer = cell->findChild<TaskComposerRow*>();
    ASSERT_NE(composer, nullptr);
    composer->open();
    QTest::keyClicks(composer->field(), "Nobody's");
    composer->submit();
    test::drainEvents();
    const std::optional<Task> made = madeTitled(store(), "Nobody's");
    ASSERT_TRUE(made);
    EXPECT_TRUE((*made)->questTeam.isEmpty());
}

TEST_F(TasksListViewTest, ExpandingInTheTrashNeverReadsSubtasks)
{
    Task parent = shown[0];
    parent.edit().subtaskCount = 1;
    makeView({.tasks = {parent}, .variant = TaskListVariant::trashed, .offersRestore = true});
    // The reads of a parent's subtasks; the store's own list read may land at any time under load.
    auto subtaskReads = [this] {
        qsizetype count = 0;
        for (const auto& request : process.backend()->requestsTo("/api/v1/tasks/", "GET"))
            count += request.queryValue(QStringLiteral("parent_id")).isEmpty() ? 0 : 1;
        return count;
    };
    auto* row = view->list()->rowForKey("row://t00")->findChild<TaskRow*>();
    ASSERT_NE(row, nullptr);
    Q_EMIT row->expandToggled();
    test::drainEvents();
    EXPECT_TRUE(store().state().expandedTaskIds.contains("t00"));
    EXPECT_FALSE(view->entries().find("//t00/status")) << "no loading row";
    EXPECT_EQ(subtaskReads(), 0);
}

// Drops the row `fromKey` at `y` points into the row `ontoKey`; answers whether the list took it.
bool dropRow(TasksListView& view, const QString& fromKey, const QString& ontoKey, int y)
{
    QWidget* viewport = view.list()->viewport();
    QWidget* cell = view.list()->rowForKey("row:" + ontoKey);
    const QPoint at = cell->mapTo(viewport, QPoint(200, y));
    QMimeData data;
    data.setData(kTaskDragMimeType, fromKey.section('/', -1).toUtf8());
    data.setData("application/x-tolvik-task-row", fromKey.toUtf8());
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    // Straight to the list's handler: outside a running drag the application does not deliver drops.
    static_cast<QObject&>(view).eventFilter(viewport, &drop);
    test::drainEvents();
    return drop.isAccepted();
}

TEST_F(TasksListViewTest, ARowDroppedOnAnotherNestsUnderItAndOnItselfDoesNothing)
{
    makeView({.tasks = shown});
    const auto writes = [&] {
        qsizetype n = 0;
        for (const auto& request : process.backend()->requestLog())
            n += request.method != "GET" && request.path.startsWith("/api/v1/tasks") ? 1 : 0;
        return n;
    };
    const qsizetype writesBefore = writes();
    EXPECT_FALSE(dropRow(*view, "todo//t01", "todo//t01", 18)) << "onto its own row";
    EXPECT_FALSE(dropRow(*view, "todo//t01", "todo//t01", 2)) << "onto its own top edge";
    EXPECT_EQ(writes(), writesBefore);

    ASSERT_TRUE(dropRow(*view, "todo//t01", "todo//t03", 18));
    EXPECT_TRUE(store().state().expandedTaskIds.contains("t03")) << "the new parent unfolds";
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> moved = store().state().taskById("t01");
        return moved && (*moved)->parentLinkIds.contains("t03");
    }));
}

// Alt is read as the task is dropped: held then, the subtask is added under the row it lands on
// and keeps its parent; without it the subtask moves there and leaves its parent.
TEST_F(TasksListViewTest, AnAltDropAddsASubtaskUnderTheRowAndKeepsItsOtherParent)
{
    for (const char* id : {"c1", "c2"})
        devbackend::standInPutTask(process.backend()->store(), Json{{"id", id},
                                                                    {"title", id},
                                                                    {"created_by", ada.account().userId.toStdString()},
                                                                    {"status", "todo"},
                                                                    {"parent_ids", Json::array({"t00"})}});
    Task parent = shown[0];
    parent.edit().subtaskCount = 2;
    shown[0] = parent;
    store().put({parent});
    makeView({.tasks = shown});
    auto* top = view->list()->rowForKey("row:todo//t00")->findChild<TaskRow*>();
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(pressOn(top, Qt::Key_Right));
    ASSERT_TRUE(test::pumpUntil([&] { return view->entries().rowParent.size() == 2; }));
    test::drainEvents();
    const auto keyOf = [&](const QString& id) {
        for (const QString& key : view->entries().rowParent.keys())
            if (key.section('/', -1) == id)
                return key;
        return QString();
    };
    const auto parentsOf = [&](const QString& id) {
        const std::optional<Task> task = store().state().taskById(id);
        QStringList parents = task ? (*task)->parentLinkIds : QStringList();
        parents.sort();
        return parents;
    };
    QWindow* handle = view->windowHandle();
    ASSERT_NE(handle, nullptr);

    ASSERT_TRUE(dropRow(*view, keyOf("c1"), "todo//t03", 18));
    EXPECT_TRUE(test::pumpUntil([&] { return parentsOf("c1") == QStringList{"t03"}; })) << parentsOf("c1").join(',').toStdString();

    QTest::keyPress(handle, Qt::Key_Alt, Qt::AltModifier);
    const bool taken = dropRow(*view, keyOf("c2"), "todo//t03", 18);
    QTest::keyRelease(handle, Qt::Key_Alt, Qt::NoModifier);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(test::pumpUntil([&] { return parentsOf("c2") == (QStringList{"t00", "t03"}); }))
        << parentsOf("c2").join(',').toStdString();
}

TEST_F(TasksListViewTest, ATopEdgeReordersAmongTheSameLevelAndSelectionModeTakesNoDrops)
{
    makeView({.tasks = shown});
    ASSERT_TRUE(dropRow(*view, "todo//t05", "todo//t02", 2));
    ASSERT_TRUE(test::pumpUntil([&] {
        return store().state().taskById("t05").value()->position.value_or(0) < store().state().taskById("t02").value()->position.value_or(0);
    }));

    window.state().read(taskSelectionProvider).setActive(true);
    test::drainEvents();
    EXPECT_FALSE(dropRow(*view, "todo//t06", "todo//t03", 18));
}

// Moves a dragged row's payload over `ontoKey` at `y` points into it; answers whether the list
// would take a drop there.
bool dragRowOver(TasksListView& view, const QString& fromKey, const QString& ontoKey, int y)
{
    QWidget* viewport = view.list()->viewport();
    QWidget* cell = view.list()->rowForKey("row:" + ontoKey);
    const QPoint at = cell->mapTo(viewport, QPoint(200, y));
    QMimeData data;
    data.setData(kTaskDragMimeType, fromKey.section('/', -1).toUtf8());
    data.setData("application/x-tolvik-task-row", fromKey.toUtf8());
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.ignore();
    static_cast<QObject&>(view).eventFilter(viewport, &move);
    return move.isAccepted();
}

// The header of a group, scrolled into view.
TaskGroupHeader* headerOf(TasksListView& view, const QString& groupKey)
{
    if (!view.list()->contains("group:" + groupKey))
        return nullptr;
    view.list()->scrollToKey("group:" + groupKey);
    test::drainEvents();
    QWidget* cell = view.list()->rowForKey("group:" + groupKey);
    return cell ? cell->findChild<TaskGroupHeader*>() : nullptr;
}

// What the pointer does over a header: enters it, and drops when it was taken. Answers whether
// the header took the drop.
bool dropOnHeader(TasksListView& view, const QString& groupKey, const QString& taskId)
{
    TaskGroupHeader* header = headerOf(view, groupKey);
    if (!header)
        return false;
    QMimeData data;
    data.setData(kTaskDragMimeType, taskId.toUtf8());
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header, &enter);
    if (!enter.isAccepted())
        return false;
    EXPECT_EQ(view.dropHeaderKey(), groupKey) << "the header shows it is the drop target";
    EXPECT_TRUE(header->isDropTarget());
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header, &drop);
    return drop.isAccepted();
}

TEST_F(TasksListViewTest, ARowDroppedOnAnotherGroupsHeaderTakesItsValueAndItsOwnHeaderRefuses)
{
    const Task doing = seed("p1", "in_progress");
    const Task waiting = seed("b1", "backlog");
    makeView({.tasks = QList<Task>{waiting} + shown + QList<Task>{doing}});
    ASSERT_NE(headerOf(*view, "in_progress"), nullptr);
    ASSERT_NE(headerOf(*view, "todo"), nullptr);
    EXPECT_DOUBLE_EQ(headerOf(*view, "in_progress")->drawnOpacity(), 1.0) << "no drag, nothing dimmed";

    ASSERT_TRUE(view->beginRowDrag("todo//t01"));
    EXPECT_DOUBLE_EQ(headerOf(*view, "todo")->drawnOpacity(), TaskGroupHeader::kBlockedOpacity)
        << "a task is not dropped on its own group";
    EXPECT_DOUBLE_EQ(headerOf(*view, "in_progress")->drawnOpacity(), 1.0);
    EXPECT_FALSE(dropOnHeader(*view, "todo", "t01"));

    ASSERT_TRUE(dropOnHeader(*view, "in_progress", "t01"));
    EXPECT_FALSE(view->rowDragUnderWay()) << "the drop clears the drag";
    EXPECT_FALSE(view->dropHeaderKey());
    EXPECT_TRUE(view->movingTaskIds().contains("t01")) << "moving until the write is applied";
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto moved = store().state().taskById("t01");
        return moved && (*moved)->status == TaskStatus::inProgress && view->movingTaskIds().isEmpty();
    }));
    EXPECT_DOUBLE_EQ(headerOf(*view, "todo")->drawnOpacity(), 1.0) << "no drag, nothing dimmed";

    // A drop with no drag under way (another view's payload) is refused.
    EXPECT_FALSE(dropOnHeader(*view, "todo", "t02"));
}

TEST_F(TasksListViewTest, ARefusedHeaderDropPutsTheValueBackAndClearsTheMovingMark)
{
    const Task doing = seed("p1", "in_progress");
    makeView({.tasks = shown + QList<Task>{doing}});
    process.backend()->overrideRoute(
        "PUT", "/api/v1/tasks/t01",
        devbackend::ScriptedAnswer::json(
            422, Json{{"error", {{"code", "invalid"}, {"message", "Not allowed"}, {"details", Json::object()}}}}));
    ASSERT_TRUE(view->beginRowDrag("todo//t01"));
    ASSERT_TRUE(dropOnHeader(*view, "in_progress", "t01"));
    EXPECT_TRUE(view->movingTaskIds().contains("t01"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->movingTaskIds().isEmpty(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return store().state().taskById("t01").value()->status == TaskStatus::todo; }));
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/tasks/t01", "PUT").size(), 1);
}

TEST_F(TasksListViewTest, FromASubgroupTheEnclosingHeaderGivesOnlyItsValueAndASubgroupHeaderBoth)
{
    const Task doing = seed("p1", "in_progress", "high");
    const Task waiting = seed("b1", "backlog");
    store().view().setGroupBy(TaskGroupBy::status);
    store().view().setSubgroupBy(TaskGroupBy::priority);
    test::drainEvents();
    makeView({.tasks = QList<Task>{waiting} + shown + QList<Task>{doing}});
    ASSERT_NE(headerOf(*view, "todo:medium"), nullptr);
    ASSERT_NE(headerOf(*view, "in_progress:high"), nullptr);

    // Out of "todo · medium" onto "todo": accepted, and the status it already has stays.
    ASSERT_TRUE(view->beginRowDrag("todo:medium//t02"));
    EXPECT_DOUBLE_EQ(headerOf(*view, "todo")->drawnOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(headerOf(*view, "todo:medium")->drawnOpacity(), TaskGroupHeader::kBlockedOpacity);
    ASSERT_TRUE(dropOnHeader(*view, "todo", "t02"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->movingTaskIds().isEmpty(); }));
    EXPECT_EQ(store().state().taskById("t02").value()->priority, TaskPriority::medium);

    // Onto "in progress · high": the group's value, then the subgroup's.
    ASSERT_TRUE(view->beginRowDrag("todo:medium//t03"));
    ASSERT_TRUE(dropOnHeader(*view, "in_progress:high", "t03"));
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto moved = store().state().taskById("t03");
        return moved && (*moved)->status == TaskStatus::inProgress && (*moved)->priority == TaskPriority::high
               && view->movingTaskIds().isEmpty();
    }));

    // Onto the enclosing header of another group: only the outer value.
    test::drainEvents();
    ASSERT_TRUE(view->beginRowDrag("todo:medium//t04"));
    ASSERT_TRUE(dropOnHeader(*view, "in_progress", "t04"));
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto moved = store().state().taskById("t04");
        return moved && (*moved)->status == TaskStatus::inProgress && view->movingTaskIds().isEmpty();
    }));
    EXPECT_EQ(store().state().taskById("t04").value()->priority, TaskPriority::medium);
}

TEST_F(TasksListViewTest, InSelectionModeAndInTheTrashNoRowDragsAndHeadersTakeNoDrops)
{
    const Task doing = seed("p1", "in_progress");
    makeView({.tasks = shown + QList<Task>{doing}});
    window.state().read(taskSelectionProvider).setActive(true);
    test::drainEvents();
    EXPECT_FALSE(view->beginRowDrag("todo//t01"));
    EXPECT_FALSE(dropOnHeader(*view, "in_progress", "t01"));
    window.state().read(taskSelectionProvider).setActive(false);
    test::drainEvents();

    view->setInputs({.tasks = shown, .variant = TaskListVariant::trashed});
    test::drainEvents();
    ASSERT_FALSE(view->entries().keys.isEmpty());
    EXPECT_FALSE(view->beginRowDrag(view->entries().rowKeys.value(0)));
}

TEST_F(TasksListViewTest, AnEdgeOfTheSameLevelShowsTheLineAndANestedTaskOverTopLevelEdgesNests)
{
    makeView({.tasks = shown});
    ASSERT_TRUE(view->beginRowDrag("todo//t05"));
    ASSERT_TRUE(dragRowOver(*view, "todo//t05", "todo//t02", 2));
    const std::optional<QRectF> line = view->insertionLine();
    ASSERT_TRUE(line);
    QWidget* cell = view->list()->rowForKey("row:todo//t02");
    EXPECT_EQ(int(line->top()), cell->mapTo(view->list()->viewport(), QPoint(0, 0)).y()) << "along the row's top";
    EXPECT_EQ(line->left(), rowPaddingLeft(0));
    EXPECT_EQ(line->height(), 2);
    ASSERT_TRUE(dragRowOver(*view, "todo//t05", "todo//t02", 18));
    EXPECT_FALSE(view->insertionLine()) << "over the row's middle the drop nests: no line";
    view->endRowDrag();

    // t01 goes under t03; dragged from there, top-level edges are another level.
    ASSERT_TRUE(dropRow(*view, "todo//t01", "todo//t03", 18));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> moved = store().state().taskById("t01");
        return moved && (*moved)->parentLinkIds.contains("t03");
    }));
    // The unfolded parent's children were read beside the move: read them again once it landed.
    view->reloadChildren("t03");
    ASSERT_TRUE(test::pumpUntil([&] { return view->entries().find("row:todo/todo//t03/t01") != nullptr; }));
    const QString nested = "todo/todo//t03/t01";
    ASSERT_TRUE(view->beginRowDrag(nested));
    ASSERT_TRUE(dragRowOver(*view, nested, "todo//t06", 2)) << "the row beneath takes it";
    EXPECT_FALSE(view->insertionLine());
    ASSERT_TRUE(dropRow(*view, nested, "todo//t06", 2));
    EXPECT_FALSE(view->rowDragUnderWay());
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> moved = store().state().taskById("t01");
        return moved && (*moved)->parentLinkIds == QStringList{"t06"};
    }));
}

// Headers are made anew at each binding, inside a holder already on screen: each must be shown,
// or it measures no height and the list never asks again.
TEST_F(TasksListViewTest, AGroupHeaderMadeAgainOnScreenKeepsItsHeight)
{
    makeView({.tasks = shown});
    EXPECT_GT(view->list()->rowRect("group:todo").height(), 0);
    ASSERT_NE(headerOf(*view, "todo"), nullptr);
    // Selection mode binds every entry again.
    window.state().read(taskSelectionProvider).setActive(true);
    test::drainEvents();
    window.state().read(taskSelectionProvider).setActive(false);
    test::drainEvents();
    EXPECT_GT(view->list()->rowRect("group:todo").height(), 0);
    ASSERT_NE(headerOf(*view, "todo"), nullptr);
    EXPECT_TRUE(headerOf(*view, "todo")->isVisible());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(TasksListViewTest, AnExpandedPageUnderATaskShowsWhatItMentionsAsItsChildRows)
{
    // The documents client speaks as the process's signed-in user.
    const QString token = ada.account().accessToken;
    test::showProcessTokens([token]() -> std::optional<QString> { return token; });
    const std::shared_ptr<void> hideTokens(nullptr, [](void*) { test::hideProcessTokens(); });
    const QString team =
        process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    const QString docId = QStringLiteral("6a1f0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6");
    // A person and a kind the list never linked before: both are rows now, each once.
    const char* content = "Ask @[user:u-bea:Bea] about @[agent:a-1:Launch] and @[user:u-bea:Bea] again";
    devbackend::Store& backendStore = process.backend()->store();
    devbackend::documentRoutesWrite(backendStore, Json{{"id", docId.toStdString()},
                                                       {"title", "Plan"},
                                                       {"content", content},
                                                       {"team_id", team.toStdString()},
                                                       {"user_id", ada.account().userId.toStdString()},
                                                       {"created_by", ada.account().userId.toStdString()}});
    devbackend::documentRoutesIndex(backendStore, team, docId);
    Task parent = shown[0];
    parent.edit().attachedDocumentIds = {docId};
    shown[0] = parent;
    store().put({parent});
    makeView({.tasks = shown});
    auto* row = view->list()->rowForKey("row:todo//t00")->findChild<TaskRow*>();
    ASSERT_NE(row, nullptr);
    Q_EMIT row->expandToggled();
    const QString satellite = QStringLiteral("todo//t00/sat:document:") + docId;
    ASSERT_TRUE(test::pumpUntil([&] {
        const TaskListEntry* e = view->entries().find(satellite);
        return e && e->hasChildren;
    }));
    view->toggleDocument(docId);
    DocChildRows* rows = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        rows = view->findChild<DocChildRows*>();
        return rows && !rows->rows().isEmpty();
    }));
    QStringList labels;
    for (const DocChildRowLook& child : rows->rows())
        labels << child.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("@Bea"), QStringLiteral("@Launch")}));
    EXPECT_EQ(rows->rows().first().iconLook().glyph, docChildIconLook(false, QStringLiteral("user")).glyph);
    EXPECT_EQ(rows->rows().last().iconLook().glyph, docChildIconLook(false, QStringLiteral("agent")).glyph);
    EXPECT_NE(rows->rows().first().iconLook().glyph, rows->rows().last().iconLook().glyph);

    QSignalSpy opened(view.get(), &TasksListView::openDocumentRequested);
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(int(rows->rows().size()) - 1).center());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toString(), docId);
}

} // namespace
} // namespace tolvik
