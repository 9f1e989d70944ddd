#include "screens/tasks/tasks_shell.h"
#include "screens/time_tracking/time_form_parts.h"

#include "core/chat/composer_routing.h"
#include "core/routing/location_history.h"
#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_assistant_context.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/shell/window_router.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/test_session.h"
#include "tasks/task_routes.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "utils/json/json.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/route_placeholder_page.h"
#include "widgets/routing/router_view.h"
#include "widgets/task_editor/task_terminal_pane.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/sqlite_db.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/computers/task_terminals.h"
#include "providers/session/account_session_provider.h"
#include "screens/tasks/task_terminal_viewers.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/tasks/row/task_select_toggle.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdlib>

namespace tolvik {
namespace {

// Ada's store holds "t1" ("  Ship it ") and "t2"; the window's router hosts the shell with the
// window's own parts, except that creating and starting a terminal are recorded. A task page is
// a plain page with one text field.
class TasksShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocationHistory::resetForTesting();
        window.signIn(ada);
        seed("t1", "  Ship it ");
        seed("t2", "Write docs");

        host = std::make_unique<QWidget>();
        host->resize(1200, 800);
        auto* column = new QVBoxLayout(host.get());
        column->setContentsMargins(0, 0, 0, 0);
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
        router = makeWindowRouter(std::move(sources), &state(), host.get());
        column->addWidget(router);

        TasksShellParts parts = tasksShellParts();
        parts.create = [this](StateContainer&, QWidget*, TaskLens lens) { created.append(lens); };
        parts.startTerminal = [this](StateContainer&, QWidget*, Task task) { return startTerminal(this, task->id); };
        router->setPageBuilder(QStringLiteral("TasksShell"), [this, parts](const RouteMatch&) -> QWidget* {
            auto* made = new TasksShell(state(), *router, parts);
            shell = made;
            return made;
        });
        router->setPageBuilder(QStringLiteral("LinearTaskDetailWrapper"), [](const RouteMatch& match) -> QWidget* {
            auto* page = new QWidget();
            page->setObjectName(QStringLiteral("taskPage:") + match.param(QStringLiteral("taskId")));
            auto* field = new QLineEdit(page);
            field->setObjectName(QStringLiteral("taskPageField"));
            (new QVBoxLayout(page))->addWidget(field);
            return page;
        });
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    void TearDown() override
    {
        gate.release();
        test::drainEvents();
        host.reset();
        LocationHistory::resetForTesting();
    }

    static QCoro::Task<bool> startTerminal(TasksShellTest* test, QString taskId)
    {
        test->started.append(taskId);
        co_await test->gate.wait();
        co_return true;
    }

    void seed(const char* id, const char* title)
    {
        Json row{{"id", id},
                 {"title", title},
                 {"created_by", ada.account().userId.toStdString()},
                 {"status", "todo"},
                 {"priority", "medium"}};
        store().put({taskFromApiRow(devbackend::standInPutTask(process.backend()->store(), row), process.clock().now())});
    }

    StateContainer& state() { return window.state(); }
    TaskNotifier& store() { return state().read(taskProvider); }
    TaskSelectionNotifier& selection() { return state().read(taskSelectionProvider); }

    void go(const char* location)
    {
        router->go(QString::fromUtf8(location));
        test::drainEvents();
        // The pages the router let go of.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void narrow()
    {
        host->resize(600, 800);
        test::drainEvents();
    }
    // A key where the workspace's focus is (on the layout unless a field has it).
    void press(int key, Qt::KeyboardModifiers modifiers = {}, QWidget* target = nullptr)
    {
        QWidget* to = target ? target : shell->layout3();
        if (!target)
            shell->layout3()->setFocus();
        QTest::keyClick(to, Qt::Key(key), modifiers);
        test::drainEvents();
    }
    // The routed task page of the shell's navigator, when it is that task's.
    QWidget* taskPage(const char* id) const
    {
        Navigator* nested = router->taskShellNavigator();
        QWidget* page = nested ? nested->rootPage() : nullptr;
        return page && page->objectName() == QStringLiteral("taskPage:") + QString::fromLatin1(id) ? page : nullptr;
    }
    bool inside(const QWidget* w, const QWidget* column) const { return w && column && column->isAncestorOf(w); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<QWidget> host;
    RouterView* router = nullptr;
    QPointer<TasksShell> shell;
    QList<TaskLens> created;
    QStringList started;
    test::ReleaseGate gate;
};

TEST_F(TasksShellTest, OnTheTrashNoShortcutActs)
{
    go("/tasks/trash");
    ASSERT_TRUE(shell);
    selection().toggle(QStringLiteral("t1"));
    const TaskViewMode mode = store().state().viewMode;
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_N), int(Qt::Key_Slash), int(Qt::Key_1), int(Qt::Key_2),
                    int(Qt::Key_3)})
        press(key);
    press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(selection().state().active) << "Escape left the selection";
    EXPECT_EQ(selection().state().ids, QSet<QString>{QStringLiteral("t1")});
    EXPECT_TRUE(created.isEmpty());
    EXPECT_FALSE(store().state().filtersOpen) << "\"/\" opened the filters";
    EXPECT_EQ(store().state().viewMode, mode);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks/trash"));
}

TEST_F(TasksShellTest, TypingKeepsLettersWhileCtrlTStartsOneTerminal)
{
    go("/tasks/t1");
    auto* field = router->findChild<QLineEdit*>(QStringLiteral("taskPageField"));
    ASSERT_TRUE(field);
    field->setFocus();
    test::drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);

    QTest::keyClick(field, Qt::Key_N);
    test::drainEvents();
    EXPECT_EQ(field->text(), QStringLiteral("n"));
    EXPECT_TRUE(created.isEmpty());

    // Ctrl+T is not the field's: it reaches the workspace, which starts one terminal.
    press(Qt::Key_T, Qt::ControlModifier, field);
    EXPECT_EQ(started, QStringList{QStringLiteral("t1")});
    EXPECT_TRUE(shell->startingTerminal());
    press(Qt::Key_T, Qt::ControlModifier, field);
    EXPECT_EQ(started.size(), 1) << "a second press while the first start runs";

    gate.release();
    ASSERT_TRUE(test::pumpUntil([this] { return !shell->startingTerminal(); }));
    press(Qt::Key_T, Qt::ControlModifier, field);
    EXPECT_EQ(started.size(), 2) << "once the start ended a new one may begin";

    // A task the store does not hold starts nothing.
    gate.release();
    ASSERT_TRUE(test::pumpUntil([this] { return !shell->startingTerminal(); }));
    go("/tasks/gone");
    press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(started.size(), 2);
}

TEST_F(TasksShellTest, NAndShiftNCreateInTheCurrentLens)
{
    go("/tasks");
    EXPECT_EQ(shell->newButton()->toolTip(), QStringLiteral("New task"));
    press(Qt::Key_N);
    press(Qt::Key_N, Qt::ShiftModifier);
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(created, (QList<TaskLens>{TaskLens::tasks, TaskLens::tasks}));

    // A page over the workspace takes the keys; once it is gone they work again.
    router->push(QStringLiteral("/player/u1"), QStringLiteral("player"));
    test::drainEvents();
    QTest::keyClick(shell->layout3(), Qt::Key_N);
    EXPECT_EQ(created.size(), 2);
    ASSERT_TRUE(router->pop());
    test::drainEvents();
    press(Qt::Key_N);
    EXPECT_EQ(created.size(), 3);
    created.clear();

    go("/tasks/templates");
    ASSERT_EQ(store().state().lens, TaskLens::templates);
    EXPECT_EQ(shell->newButton()->toolTip(), QStringLiteral("New template"));
    press(Qt::Key_N);
    EXPECT_EQ(created.last(), TaskLens::templates);
    shell->newButton()->activate();
    EXPECT_EQ(created.size(), 2);
    EXPECT_EQ(created.last(), TaskLens::templates);
}

TEST_F(TasksShellTest, DigitsPickTheOfferedViewsOnly)
{
    go("/tasks");
    ASSERT_EQ(state().read(taskViewModeProvider).state(), TaskViewMode::list);
    press(Qt::Key_4);
    EXPECT_EQ(store().state().viewMode, TaskViewMode::list) << "no fourth view is offered";
    press(Qt::Key_3);
    EXPECT_EQ(store().state().viewMode, TaskViewMode::kanban);
    press(Qt::Key_2);
    EXPECT_EQ(store().state().viewMode, TaskViewMode::tabs);
}

TEST_F(TasksShellTest, OpeningATaskFromTheFullWidthListSwitchesToTabsOnce)
{
    go("/tasks");
    ASSERT_TRUE(shell->expanded());
    go("/tasks/t1");
    EXPECT_EQ(store().state().viewMode, TaskViewMode::tabs);
    EXPECT_EQ(shell->syncedTaskId(), QStringLiteral("t1"));
    EXPECT_TRUE(inside(taskPage("t1"), shell->layout3()->detailColumn())) << "the task page sits in the detail";
    EXPECT_TRUE(shell->layout3()->listVisible()) << "beside the navigator";

    // The list view picked on the task's page leaves it for the full-width list.
    press(Qt::Key_1);
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks"));
    EXPECT_EQ(store().state().viewMode, TaskViewMode::list);
    EXPECT_FALSE(shell->syncedTaskId());

    // The same task again switches again; a second location of that task does not.
    go("/tasks/t1");
    EXPECT_EQ(store().state().viewMode, TaskViewMode::tabs);
    store().view().setViewMode(TaskViewMode::kanban);
    go("/tasks/t1?terminal=e1");
    EXPECT_EQ(store().state().viewMode, TaskViewMode::kanban);
}

TEST_F(TasksShellTest, OnANarrowWindowTheModeNeverSwitches)
{
    narrow();
    go("/tasks");
    go("/tasks/t1");
    go("/tasks/t2");
    EXPECT_EQ(store().state().viewMode, TaskViewMode::list);
    EXPECT_FALSE(shell->layout3()->listVisible()) << "one column: the task page alone";
    EXPECT_TRUE(inside(taskPage("t2"), shell->layout3()->detailColumn()));
}

TEST_F(TasksShellTest, TheSelectToggleShowsOnlyOverTheFullWidthList)
{
    go("/tasks");
    ASSERT_TRUE(shell->selectToggle());
    EXPECT_TRUE(shell->selectToggle()->isVisible());
    EXPECT_EQ(shell->selectToggle()->objectName(), QStringLiteral("task-select"));
    shell->selectToggle()->activate();
    test::drainEvents();
    EXPECT_TRUE(selection().state().active);
    EXPECT_TRUE(shell->selectToggle()->isActive());
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(shell->selectToggle());
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->state().checkable);
    EXPECT_TRUE(told->state().checked);
    selection().toggle(QStringLiteral("t2"));
    shell->selectToggle()->activate();
    test::drainEvents();
    EXPECT_EQ(selection().state(), TaskSelectionState{}) << "turning it off empties the selection";

    struct Case
    {
        const char* name;
        TaskViewMode mode;
        bool narrowWindow;
    };
    for (const Case& c : {Case{"kanban", TaskViewMode::kanban, false}, Case{"tabs", TaskViewMode::tabs, false},
                          Case{"narrow list", TaskViewMode::list, true}}) {
        SCOPED_TRACE(c.name);
        if (c.narrowWindow)
            narrow();
        store().view().setViewMode(c.mode);
        test::drainEvents();
        EXPECT_FALSE(shell->selectToggle());
        ASSERT_TRUE(shell->newButton());
        EXPECT_EQ(shell->newButton()->objectName(), QStringLiteral("task-new"));
    }
}

TEST_F(TasksShellTest, EscapeEndsTheSelectionAndTheBarStaysAwayMeanwhile)
{
    go("/tasks/t1");
    const auto context = [this] { return state().read(taskAssistantContextProvider).state(); };
    EXPECT_EQ(context().pageMention, pageMentionToken(QStringLiteral("t1"), true, QStringLiteral("Ship it")));
    EXPECT_FALSE(context().hideBar);

    selection().toggle(QStringLiteral("t1"));
    test::drainEvents();
    EXPECT_TRUE(context().hideBar);
    press(Qt::Key_Escape);
    EXPECT_EQ(selection().state(), TaskSelectionState{});
    EXPECT_FALSE(context().hideBar);

    // A task the store does not hold: the page still shows, the token says "Untitled".
    go("/tasks/elsewhere");
    EXPECT_TRUE(taskPage("elsewhere"));
    EXPECT_EQ(context().pageMention, pageMentionToken(QStringLiteral("elsewhere"), true, QStringLiteral("Untitled")));
    go("/tasks");
    EXPECT_FALSE(context().pageMention);
}

TEST_F(TasksShellTest, TheRoutedPageTakesItsPlaceAndTheEmptyDetailAsksToPick)
{
    store().view().setViewMode(TaskViewMode::tabs);
    go("/tasks");
    ThreePanelLayout* layout = shell->layout3();
    EXPECT_TRUE(layout->detailVisible());
    ASSERT_TRUE(shell->emptyDetail());
    EXPECT_TRUE(inside(shell->emptyDetail(), layout->detailColumn()));
    EXPECT_TRUE(shell->emptyDetail()->isVisible());
    EXPECT_EQ(shell->emptyDetail()->titleLabel()->text(), QStringLiteral("Pick a task"));
    EXPECT_EQ(shell->emptyDetail()->messageLabel()->text(),
              QStringLiteral("Choose one from the list, or switch views to see the whole board."));
    EXPECT_TRUE(inside(shell->navigator(), layout->listColumn()));
    {
        // Beside the list it sits in the middle of the detail, clear of the column's top edge.
        test::drainEvents();
        QWidget* column = layout->detailColumn();
        const QLabel* title = shell->emptyDetail()->titleLabel();
        const QRect titleRect(title->mapTo(column, QPoint(0, 0)), title->size());
        const QRect stateRect(shell->emptyDetail()->mapTo(column, QPoint(0, 0)), shell->emptyDetail()->size());
        EXPECT_TRUE(column->rect().contains(stateRect)) << "nothing of it is cut off";
        EXPECT_GT(titleRect.top(), column->height() / 4);
        EXPECT_LE(std::abs(stateRect.top() - (column->height() - stateRect.bottom() - 1)), 1) << "centred";
    }

    // A board-like page: in the detail beside the navigator, or the list column while expanded.
    go("/tasks/trash");
    auto shownPlaceholder = [this] {
        for (auto* page : router->findChildren<RoutePlaceholderPage*>())
            if (page->isVisible())
                return static_cast<QWidget*>(page);
        return static_cast<QWidget*>(nullptr);
    };
    EXPECT_TRUE(inside(shownPlaceholder(), layout->detailColumn()));
    store().view().setViewMode(TaskViewMode::list);
    test::drainEvents();
    EXPECT_TRUE(inside(shownPlaceholder(), layout->listColumn()));
    EXPECT_FALSE(layout->headerShown()) << "the board page draws its own header";

    // The page of a task beside the navigator; a terminal in its place keeps the page alive.
    store().view().setViewMode(TaskViewMode::tabs);
    go("/tasks/t2?terminal=e9");
    ASSERT_TRUE(shell->terminalPane());
    EXPECT_FALSE(shell->terminalPane()->showsPage());
    ASSERT_TRUE(shell->terminalPane()->terminal());
    EXPECT_EQ(shell->terminalPane()->terminal()->executionId, QStringLiteral("e9"));
    EXPECT_TRUE(taskPage("t2"));
    EXPECT_FALSE(taskPage("t2")->isVisible()) << "the page is not laid over the terminal";
    EXPECT_TRUE(layout->headerShown());
    go("/tasks/t2");
    EXPECT_TRUE(shell->terminalPane()->showsPage());
    EXPECT_TRUE(taskPage("t2")->isVisible());

    // Leaving the workspace takes the routed pages along, and coming back builds them anew.
    go("/chats");
    EXPECT_FALSE(shell);
    go("/tasks/t1");
    ASSERT_TRUE(shell);
    EXPECT_TRUE(taskPage("t1") && taskPage("t1")->isVisible());
}

TEST_F(TasksShellTest, TheRouteSetsTheLensAndIsRememberedAsTheWayBack)
{
    go("/tasks/templates");
    EXPECT_EQ(store().state().lens, TaskLens::templates);
    go("/tasks/trash");
    EXPECT_EQ(store().state().lens, TaskLens::templates) << "a board-like page keeps the lens";
    go("/tasks");
    EXPECT_EQ(store().state().lens, TaskLens::tasks);

    go("/tasks/t1?terminal=e1");
    const std::optional<QString> workspace = state().read(activeWorkspaceTeamIdProvider).state();
    EXPECT_EQ(store().view().returnLocationFor(taskWorkspaceKey(workspace)), QStringLiteral("/tasks/t1?terminal=e1"));
}

TEST_F(TasksShellTest, SlashFocusesTheSearchOrOpensTheFiltersThatHoldIt)
{
    store().view().setViewMode(TaskViewMode::tabs);
    go("/tasks");
    // The navigator's own search field is mounted: "/" focuses it.
    press(Qt::Key_Slash);
    auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(focused);
    EXPECT_TRUE(inside(focused, shell->navigator()));
    EXPECT_FALSE(store().state().filtersOpen);

    // Over the full-width list no field is mounted: the filters rail opens with one, focused.
    store().view().setViewMode(TaskViewMode::list);
    test::drainEvents();
    shell->layout3()->setFocus();
    press(Qt::Key_Slash);
    EXPECT_TRUE(store().state().filtersOpen);
    ASSERT_TRUE(test::pumpUntil([this] {
        QWidget* focus = QApplication::focusWidget();
        return focus && shell->layout3()->rail() && shell->layout3()->rail()->isAncestorOf(focus);
    }));
}

TEST(TasksShellFocus, EditableFieldsAndTheirInsidesCountAsTyping)
{
    QWidget window;
    auto* line = new QLineEdit(&window);
    auto* readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    auto* text = new QTextEdit(&window);
    auto* button = new QPushButton(&window);
    EXPECT_FALSE(focusIsEditable(nullptr));
    EXPECT_TRUE(focusIsEditable(line));
    EXPECT_FALSE(focusIsEditable(readOnly));
    EXPECT_TRUE(focusIsEditable(text->viewport())) << "the editor's own viewport";
    EXPECT_FALSE(focusIsEditable(button));
    EXPECT_FALSE(focusIsEditable(&window));
    // A task's terminal takes every letter typed into it ("vim" is no shortcut), also while its
    // view is read-only because nobody controls the session yet: the first key asks for it.
    test::FakeClock clock;
    term::TerminalOptions options;
    options.scheduler = &clock;
    term::Terminal terminal{std::move(options)};
    term::TerminalViewOptions typing;
    auto* shell = new term::TerminalView(terminal, typing, &window);
    term::TerminalViewOptions watching;
    watching.readOnly = true;
    auto* recording = new term::TerminalView(terminal, watching, &window);
    EXPECT_TRUE(focusIsEditable(shell));
    EXPECT_TRUE(focusIsEditable(shell->viewport()));
    EXPECT_TRUE(focusIsEditable(recording));
    delete shell; // the views go before their terminal
    delete recording;
    // Anything of an open form counts: its buttons hold the keys too.
    auto* form = new FormFrame(&window);
    auto* cancel = new QPushButton(form);
    EXPECT_TRUE(focusIsEditable(cancel));
}

TEST(TasksShellTexts, TooltipsAndTheEmptyDetailFollowTheLabels)
{
    EXPECT_EQ(TasksShell::newItemTooltip(TaskLens::tasks, QStringLiteral("Task")), QStringLiteral("New task"));
    EXPECT_EQ(TasksShell::newItemTooltip(TaskLens::tasks, QStringLiteral("Quest")), QStringLiteral("New quest"));
    EXPECT_EQ(TasksShell::newItemTooltip(TaskLens::templates, QStringLiteral("Quest")), QStringLiteral("New template"));
    EXPECT_EQ(TasksShell::emptyDetailTitle(QStringLiteral("Bounty")), QStringLiteral("Pick a bounty"));
}

// Ada's run "r1" of "t1" with two terminal sessions, read into the window's terminals store.
class TaskTerminalPlaceTest : public TasksShellTest
{
protected:
    void SetUp() override
    {
        TasksShellTest::SetUp();
        Json executions = Json::array();
        for (const char* id : {"e1", "e2"})
            executions.push_back(Json{{"id", id}, {"execution_run_id", "r1"}, {"kind", "terminal"},
                                      {"status", "running"}, {"title", "Build"}});
        for (const char* run : {"r1", "r2"})
            process.backend()->store().putTerminalRun(
                ada.account().userId,
                Json{{"id", run}, {"owning_task_id", "t1"}, {"created_by", ada.account().userId.toStdString()},
                     {"task_title", "Ship it"}, {"executions", run == std::string("r1") ? executions : Json::array()}});
        test::waitForTask(state().read(taskTerminalsProvider).load(QStringLiteral("t1")));
    }

    QString threadOf(const char* run)
    {
        for (const Json& stored : process.backend()->store().terminalRunsOf(ada.account().userId))
            if (stored.value("id", std::string()) == run)
                return QString::fromStdString(stored.value("thread_id", std::string()));
        return {};
    }
    // The rooms the chat state selected, in order, from now on.
    QStringList& recordSelections()
    {
        ChatNotifier& chat = state().read(chatProvider);
        QObject::connect(&chat, &StateNotifierBase::changed, host.get(), [this, &chat] {
            const std::optional<ChatRoom> shown = chat.opening().currentSelectedChat();
            const QString id = shown ? shown->id : QString();
            if (!id.isEmpty() && (selections.isEmpty() || selections.last() != id))
                selections.append(id);
        });
        return selections;
    }

    QStringList selections;

    template<typename T>
    T* named(QWidget* in, const char* name) const
    {
        return in ? dynamic_cast<T*>(in->findChild<QWidget*>(QString::fromLatin1(name))) : nullptr;
    }
};

TEST_F(TaskTerminalPlaceTest, TheTerminalsBarsSplitAndCloseRewriteTheRouteOnly)
{
    go("/tasks/t1?terminal=e1&split=e2");
    TaskTerminalPane* pane = shell->terminalPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->viewer() && pane->splitViewer());
    EXPECT_EQ(pane->viewer()->objectName(), QStringLiteral("terminal-e1"));
    EXPECT_EQ(pane->splitViewer()->objectName(), QStringLiteral("split-e2"));
    auto* title = named<TerminalElidedText>(pane->viewer(), "taskTerminal.title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Ship it · Build"));
    EXPECT_TRUE(named<QWidget>(pane->splitViewer(), "taskTerminal.splitBar"));
    EXPECT_FALSE(named<QWidget>(pane->splitViewer(), "taskTerminal.back")) << "only the main viewer goes back";
    QPointer<QWidget> main(pane->viewer());

    auto* close = named<AppIconButton>(pane->splitViewer(), "taskTerminal.closeSplit");
    ASSERT_TRUE(close);
    close->activate();
    test::drainEvents();
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks/t1?terminal=e1"));
    EXPECT_FALSE(pane->splitViewer());
    EXPECT_EQ(pane->viewer(), main.data()) << "the main session stays open";

    auto* back = named<AppIconButton>(pane->viewer(), "taskTerminal.back");
    ASSERT_TRUE(back);
    back->activate();
    test::drainEvents();
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks/t1"));
    EXPECT_TRUE(pane->showsPage());
}

TEST_F(TaskTerminalPlaceTest, TheTasksRoomShowsOnlyWhileAThreadIsFetchedOnAWideWindow)
{
    const QString taskRoom = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Ship it"), QString(),
                                                           ada.account().userId, {ada.account().userId});
    Json row{{"id", "t1"}, {"title", "Ship it"}, {"created_by", ada.account().userId.toStdString()}, {"status", "todo"},
             {"priority", "medium"}, {"chat_room_id", taskRoom.toStdString()}};
    store().put({taskFromApiRow(devbackend::standInPutTask(process.backend()->store(), row), process.clock().now())});
    go("/tasks/t1?terminal=e1");
    TaskTerminalPane* pane = shell->terminalPane();
    ASSERT_TRUE(pane);
    QStringList& selected = recordSelections();

    test::waitForTask(openTaskRunThread(state(), pane, QStringLiteral("t1"), QStringLiteral("r1"), std::nullopt, std::nullopt));
    const QString thread = threadOf("r1");
    ASSERT_FALSE(thread.isEmpty());
    EXPECT_EQ(selected, (QStringList{taskRoom, thread})) << "the task's room while the thread was fetched";

    // Known now: straight to the thread.
    test::waitForTask(state().read(chatProvider).opening().selectChat(taskRoom));
    selected.clear();
    test::waitForTask(openTaskRunThread(state(), pane, QStringLiteral("t1"), QStringLiteral("r1"), std::nullopt, std::nullopt));
    EXPECT_EQ(selected, QStringList{thread});

    // Narrow: a thread not known yet opens as its own page, the task's room never shown.
    narrow();
    selected.clear();
    test::waitForTask(openTaskRunThread(state(), pane, QStringLiteral("t1"), QStringLiteral("r2"), std::nullopt, std::nullopt));
    ASSERT_TRUE(test::pumpUntil([this] { return router->currentLocation().startsWith(QStringLiteral("/chats")); }))
        << router->currentLocation().toStdString();
    EXPECT_FALSE(selected.contains(taskRoom));
    const QString second = threadOf("r2");
    EXPECT_TRUE(test::pumpUntil([&] { return selected.contains(second); })) << selected.join(' ').toStdString();
}

TEST_F(TaskTerminalPlaceTest, ARunsThreadIsOneRoomThatKeepsTheDraftAndARefusalIsTold)
{
    go("/tasks/t1?terminal=e1");
    TaskTerminalPane* pane = shell->terminalPane();
    ASSERT_TRUE(pane);
    auto* overlays = new OverlayHost(host.get());
    new SnackBarHost(overlays);

    test::waitForTask(openTaskRunThread(state(), pane, QStringLiteral("t1"), QStringLiteral("r1"),
                                        QStringLiteral("Why did `make` fail?"), std::nullopt));
    const QString roomId = threadOf("r1");
    ASSERT_FALSE(roomId.isEmpty()) << "the run's thread was made";
    ChatDraftStore& drafts = sessionOf(state())->chatDatabase().drafts();
    const auto draft = test::waitForTask(drafts.getDraft(roomId));
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->draftText, std::optional<QString>(QStringLiteral("Why did `make` fail?")));
    EXPECT_TRUE(process.backend()->store().roomMessages(roomId, 0, 0, 50, true).isEmpty()) << "a draft is not sent";

    // The same run again: the same room, shown again.
    test::waitForTask(openTaskRunThread(state(), pane, QStringLiteral("t1"), QStringLiteral("r1"), std::nullopt,
                                        std::nullopt));
    EXPECT_EQ(threadOf("r1"), roomId);

    // A run the backend does not know: its refusal is told.
    test::waitForTask(openTaskRunThread(state(), pane, QStringLiteral("t1"), QStringLiteral("r404"), std::nullopt,
                                        QStringLiteral("Anyone?")));
    SnackBarHost* snacks = SnackBarHost::forWidget(pane);
    ASSERT_TRUE(snacks);
    ASSERT_TRUE(test::pumpUntil([snacks] { return snacks->isShowing(); }, 2000));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Run not found"));
}

TEST_F(TaskTerminalPlaceTest, ADraftTheChatFileRefusesIsToldAndTheThreadStillOpens)
{
    go("/tasks/t1?terminal=e1");
    TaskTerminalPane* pane = shell->terminalPane();
    ASSERT_TRUE(pane);
    auto* overlays = new OverlayHost(host.get());
    new SnackBarHost(overlays);
    QStringList& selected = recordSelections();
    const std::shared_ptr<SqliteDb> file = test::waitForTask(sessionOf(state())->chatDatabase().database());
    test::waitForTask(file->execute(QStringLiteral("CREATE TEMP TRIGGER drafts_refused BEFORE INSERT ON main.chat_drafts "
                                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));

    test::waitForTask(openTaskRunThread(state(), pane, QStringLiteral("t1"), QStringLiteral("r1"),
                                        QStringLiteral("Why did `make` fail?"), std::nullopt));
    const QString roomId = threadOf("r1");
    ASSERT_FALSE(roomId.isEmpty());
    SnackBarHost* snacks = SnackBarHost::forWidget(pane);
    ASSERT_TRUE(snacks);
    ASSERT_TRUE(test::pumpUntil([snacks] { return snacks->isShowing(); }, 2000));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't keep the draft for that thread."));
    EXPECT_TRUE(test::pumpUntil([&] { return selected.contains(roomId); })) << selected.join(' ').toStdString();
    EXPECT_FALSE(test::waitForTask(sessionOf(state())->chatDatabase().drafts().getDraft(roomId)));
}

} // namespace
} // namespace tolvik
