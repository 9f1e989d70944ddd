#include "screens/tasks/task_row_menu_binding.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/process_sign_in.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/tasks/row/task_row_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

namespace tolvik {
namespace {

Task rowMenuOption(const QString& id, const QString& title, TaskStatus status = TaskStatus::todo)
{
    TaskData data;
    data.id = id;
    data.title = title;
    data.status = status;
    return Task(std::move(data));
}

QStringList rowMenuOptionTexts(const QList<TaskLinkOption>& options)
{
    QStringList texts;
    for (const TaskLinkOption& option : options)
        texts << option.id + QLatin1Char(':') + option.title + QLatin1Char(':') + option.badge;
    return texts;
}

TEST(TaskParentOptions, SkipTheTaskAndRepeatsMatchTheQueryAndStopAtFifty)
{
    const Task self = rowMenuOption("self", "Self");
    const QList<Task> candidates{rowMenuOption("self", "Self"), rowMenuOption("a", "Alpha plan", TaskStatus::done),
                                 rowMenuOption("u", ""),        rowMenuOption("a", "Alpha plan"),
                                 rowMenuOption("b", "Beta PLAN", TaskStatus::inProgress)};
    EXPECT_EQ(rowMenuOptionTexts(taskParentOptions(self, candidates, "")),
              (QStringList{"a:Alpha plan:Done", "u:Untitled task:To Do", "b:Beta PLAN:In Progress"}));
    EXPECT_EQ(rowMenuOptionTexts(taskParentOptions(self, candidates, "  plan ")),
              (QStringList{"a:Alpha plan:Done", "b:Beta PLAN:In Progress"}));
    EXPECT_TRUE(taskParentOptions(self, candidates, "self").isEmpty()) << "never the task itself";

    QList<Task> many;
    for (int i = 0; i < 80; ++i)
        many.append(rowMenuOption(QStringLiteral("t%1").arg(i), QStringLiteral("Task %1").arg(i)));
    const QList<TaskLinkOption> capped = taskParentOptions(self, many, "task");
    ASSERT_EQ(capped.size(), 50);
    EXPECT_EQ(capped.first().id, "t0");
    EXPECT_EQ(capped.last().id, "t49");
}

// Ada's Acme tasks: "p1" and "p2" both hold "child", which holds "grand"; "done" is done and
// "dropped" cancelled. The menu's view sits in a window with a snack bar host.
class TaskRowMenuBindingTest : public ::testing::Test
{
protected:
    TaskRowMenuBindingTest()
    {
        window.signIn(ada);
        shownProcess = process_sign_in::show(ada.client());
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
        seed("p1", {});
        seed("p2", {});
        seed("child", {"p1", "p2"});
        seed("grand", {"child"});
        seed("done", {}, "done");
        seed("dropped", {}, "cancelled");
        // The store's first list read is over before anything is edited.
        test::waitForTask(store().list().loadTasks(true));
        test::pumpUntil([&] { return !store().state().isLoading; });
        stopNotices = store().edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice.text); });
    }
    ~TaskRowMenuBindingTest() override
    {
        stopNotices();
        setClipboardWriter({});
    }

    void seed(const QString& id, const QStringList& parents, const char* status = "todo")
    {
        Json parentIds = Json::array();
        for (const QString& parent : parents)
            parentIds.push_back(parent.toStdString());
        Json row = devbackend::standInPutTask(process.backend()->store(),
                                              Json{{"id", id.toStdString()},
                                                   {"title", id.toStdString()},
                                                   {"created_by", me.toStdString()},
                                                   {"team_id", acme.toStdString()},
                                                   {"status", status},
                                                   {"parent_ids", parentIds}});
        row["parent_link_ids"] = row["parent_ids"];
        store().put({taskFromApiRow(row, process.clock().now())});
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }
    Task held(const QString& id) { return store().state().taskById(id).value(); }
    TaskRowMenuEntry entry(const QString& id, std::optional<QString> parentId = std::nullopt)
    {
        TaskRowMenuEntry e;
        e.task = held(id);
        e.parentId = std::move(parentId);
        e.canEdit = true;
        return e;
    }
    void run(const TaskRowMenuEntry& e, TaskRowMenuAction action, TaskRowMenuHooks hooks = {})
    {
        test::waitForTask(runTaskRowMenuAction(window.state(), &snacks.window, e, action, hooks));
    }
    // A parent picker that picks `id` straight away.
    TaskRowMenuHooks picking(const QString& id)
    {
        TaskRowMenuHooks hooks;
        hooks.pickParent = [this, id](QWidget*, auto search, std::function<void(QString)> onPick) -> QCoro::Task<void> {
            offered = rowMenuOptionTexts(co_await search(QString()));
            onPick(id);
        };
        return hooks;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    std::shared_ptr<void> shownProcess;
    QString me;
    QString acme;
    QStringList notices;
    QStringList offered;
    std::function<void()> stopNotices = [] {};
};

TEST_F(TaskRowMenuBindingTest, MovingToTopLevelTakesOnlyTheShownParentAway)
{
    run(entry("child", QStringLiteral("p1")), TaskRowMenuAction::moveToTopLevel);
    ASSERT_TRUE(test::pumpUntil([&] { return held("child")->parentLinkIds == QStringList{"p2"}; }));
    const Json row = devbackend::standInTaskRow(process.backend()->store(), "child").value();
    EXPECT_EQ(row["parent_ids"], Json::array({"p2"})) << "the server keeps the other parent too";
}

TEST_F(TaskRowMenuBindingTest, DoneReopensAsTodoAndAnythingElseIsMarkedDone)
{
    run(entry("done"), TaskRowMenuAction::toggleDone);
    run(entry("dropped"), TaskRowMenuAction::toggleDone);
    EXPECT_EQ(held("done")->status, TaskStatus::todo);
    EXPECT_EQ(held("dropped")->status, TaskStatus::done);
    EXPECT_EQ(devbackend::standInTaskRow(process.backend()->store(), "done").value()["status"], "todo");
}

TEST_F(TaskRowMenuBindingTest, AddingToAParentKeepsTheOthersAndRefusesADescendant)
{
    // "child" under its own descendant: nothing changes and the store says why.
    run(entry("child", QStringLiteral("p1")), TaskRowMenuAction::addToParent, picking("grand"));
    test::drainEvents();
    EXPECT_EQ(held("child")->parentLinkIds, (QStringList{"p1", "p2"}));
    EXPECT_TRUE(notices.contains("A task cannot be moved inside its own descendants"));
    EXPECT_FALSE(offered.contains("child:child:To Do")) << "never itself";
    EXPECT_TRUE(offered.contains("grand:grand:To Do")) << "the store judges descendants, not the list";

    run(entry("grand", QStringLiteral("child")), TaskRowMenuAction::addToParent, picking("done"));
    ASSERT_TRUE(test::pumpUntil([&] { return held("grand")->parentLinkIds.contains("done"); }));
    EXPECT_TRUE(held("grand")->parentLinkIds.contains("child")) << "an added parent keeps the others";
}

TEST_F(TaskRowMenuBindingTest, CopyLinkPutsTheWebAddressOnTheClipboardAndSaysSo)
{
    QStringList copied;
    setClipboardWriter([&](const QString& text) {
        copied << text;
        return true;
    });
    TaskRowMenuHooks hooks;
    hooks.webBaseUrl = [] { return QStringLiteral("https://web.example"); };
    run(entry("child"), TaskRowMenuAction::copyLink, hooks);
    EXPECT_EQ(copied, QStringList{"https://web.example/app/tasks/child"});
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(50);
        return snacks.snacks->isShowing();
    }));
    EXPECT_EQ(snacks.snacks->currentText(), "Task link copied");

    // A refused copy claims nothing.
    snacks.snacks->clear();
    setClipboardWriter([](const QString&) { return false; });
    run(entry("child"), TaskRowMenuAction::copyLink, hooks);
    process.clock().advanceMs(500);
    test::drainEvents();
    EXPECT_FALSE(snacks.snacks->isShowing());
}

TEST_F(TaskRowMenuBindingTest, AddChildMakesASubtaskAndUnfoldsTheTaskOnce)
{
    ASSERT_FALSE(store().state().expandedTaskIds.contains("p1"));
    run(entry("p1"), TaskRowMenuAction::addChild);
    ASSERT_TRUE(test::pumpUntil([&] { return store().state().expandedTaskIds.contains("p1"); }));
    run(entry("p1"), TaskRowMenuAction::addChild);
    test::drainEvents();
    EXPECT_TRUE(store().state().expandedTaskIds.contains("p1")) << "an unfolded task stays unfolded";
    int subtasks = 0;
    for (const Task& task : store().state().tasks)
        subtasks += task->parentLinkIds.contains("p1") && task->id != QLatin1String("child") ? 1 : 0;
    EXPECT_EQ(subtasks, 2) << "one new subtask per Add child";
    // The creates run on in the background: let them land before the session goes.
    EXPECT_TRUE(test::pumpUntil([&] { return store().state().pendingCreates.isEmpty(); }));
    test::drainEvents(20);

    int custom = 0;
    TaskRowMenuEntry own = entry("p2");
    own.onAddChild = [&] { ++custom; };
    run(own, TaskRowMenuAction::addChild);
    EXPECT_EQ(custom, 1);
    EXPECT_FALSE(store().state().expandedTaskIds.contains("p2")) << "the view's own child creation runs instead";
}

TEST_F(TaskRowMenuBindingTest, TheButtonHidesOnDesktopUntilShownButStillOpensAndARowRunsItsAction)
{
    snacks.window.resize(1000, 600);
    auto* button = new TaskRowMenuButton(&snacks.window);
    button->move(10, 10);
    button->show();
    auto* binding = new TaskRowMenuBinding(window.state(), button, entry("done"));
    (void)binding;
    test::drainEvents();
    EXPECT_FALSE(button->isShownNow());
    EXPECT_FALSE(button->trigger()->isShown());
    EXPECT_EQ(button->trigger()->toolTip(), "Actions for done");

    QTest::mouseClick(button->trigger(), Qt::LeftButton);
    test::drainEvents();
    ASSERT_TRUE(button->menu()->isOpen()) << "an invisible button still opens its menu";
    EXPECT_TRUE(button->trigger()->isShown()) << "shown while its menu is open";
    EXPECT_FALSE(button->trigger()->hasFocus()) << "a click does not move the focus";

    QWidget* reopen = nullptr;
    for (QWidget* row : button->menu()->rows()) {
        if (row->objectName() == QLatin1String("taskRowMenu-toggle_done"))
            reopen = row;
    }
    ASSERT_TRUE(reopen);
    static_cast<AppInteraction*>(reopen)->activate();
    EXPECT_FALSE(button->menu()->isOpen()) << "the menu closes before the action";
    ASSERT_TRUE(test::pumpUntil([&] { return held("done")->status == TaskStatus::todo; }));

    snacks.window.resize(600, 600);
    test::drainEvents();
    EXPECT_TRUE(button->isShownNow()) << "always shown on narrow windows";
}

TEST_F(TaskRowMenuBindingTest, AReaderSeesOnlyOpenAndCopyLinkAtThePointer)
{
    auto* content = new QWidget(&snacks.window);
    content->setGeometry(0, 100, 400, 40);
    content->show();
    auto* menu = new TaskRowMenu(content);
    TaskRowMenuEntry reader = entry("child", QStringLiteral("p1"));
    reader.canEdit = false;
    new TaskRowMenuBinding(window.state(), menu, content, reader);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 10), content->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(content, &click);
    test::drainEvents();
    ASSERT_TRUE(menu->menu()->isOpen());
    QStringList names;
    for (QWidget* row : menu->menu()->rows())
        names << row->objectName();
    EXPECT_EQ(names, (QStringList{"taskRowMenu-open", "taskRowMenu-copy_link"}));
}

} // namespace
} // namespace tolvik
