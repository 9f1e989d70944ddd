#include "screens/tasks/task_navigator_sidebar.h"

#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/list/task_navigator_rows.h"
#include "providers/tasks/list/task_navigator_state.h"
#include "providers/tasks/store/task_notifier.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/tasks/list/task_child_composer.h"
#include "widgets/tasks/row/task_row_menu.h"
#include "widgets/tasks/row/task_inline_title.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's store holds a few tasks; the navigator groups them by status.
class TaskNavigatorSidebarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        store().view().setAssigneeMode(TaskAssigneeFilter::all);
    }

    Task seed(const QString& id, const QString& status = "todo", Json extra = Json::object())
    {
        Json row{{"id", id.toStdString()},
                 {"title", id.toStdString()},
                 {"created_by", ada.account().userId.toStdString()},
                 {"status", status.toStdString()},
                 {"priority", "medium"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        Task task = taskFromApiRow(devbackend::standInPutTask(process.backend()->store(), row), process.clock().now());
        store().put({task});
        return task;
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }

    TaskNavigatorSidebar* make(TaskNavigatorSidebarInputs inputs = {})
    {
        sidebar = std::make_unique<TaskNavigatorSidebar>(window.state(), std::move(inputs));
        sidebar->setNavigate([this](const QString& location) { visited << location; });
        sidebar->resize(320, 700);
        sidebar->show();
        test::drainEvents();
        return sidebar.get();
    }

    EntityTreeRow* rowWidget(const QString& key) const
    {
        QWidget* cell = sidebar->list()->rowForKey(key);
        return cell ? cell->findChild<EntityTreeRow*>() : nullptr;
    }

    const TaskNavigatorSidebarState& navState() const { return sidebar->navigatorState().state(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<TaskNavigatorSidebar> sidebar;
    QStringList visited;
};

// Whether a person sees any of the widget: shown, and not cut down to nothing by its holders.
bool navigatorStopOnShow(const QWidget* widget)
{
    if (!widget->isVisible())
        return false;
    QRect box(QPoint(0, 0), widget->size());
    for (const QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget()) {
        box.translate(at->pos());
        box &= QRect(QPoint(0, 0), at->parentWidget()->size());
    }
    return box.width() > 1 && box.height() > 1;
}

// On a phone-sized window the keyboard walks the tree: every stop is on show (the rows' "Add to"
// boxes had no width and took the focus unseen), and the row, its caret, its "Add to" box and its
// "…" each show a ring that changes a line round them by 3:1, in light and in dark (the rows and
// carets drew none, the "…" drew its ring outside its own box, where the row cut it away).
TEST_F(TaskNavigatorSidebarTest, OnAPhoneEveryStopOfTheTreeIsOnShowAndShowsTheKeyboardsRing)
{
    seed("p");
    const Task child = seed("k", "todo", {{"parent_link_ids", Json::array({"p"})}, {"parent_ids", Json::array({"p"})}});
    store().setSubtasks("p", {child});
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const std::string shade = brightness == Brightness::Dark ? " dark" : " light";
        ThemeController::instance().setBrightness(brightness);
        QWidget host;
        host.resize(400, 800);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto* away = new QWidget(&host);
        away->setFocusPolicy(Qt::StrongFocus);
        sidebar = std::make_unique<TaskNavigatorSidebar>(window.state(), TaskNavigatorSidebarInputs{}, &host);
        sidebar->setGeometry(0, 0, 400, 800);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::setActiveWindow(&host);
        test::drainEvents();
        EntityTreeRow* row = rowWidget("task:todo//p");
        ASSERT_NE(row, nullptr) << shade;
        ASSERT_TRUE(row->caret()->hasChildren());

        // Tab from the row round the tree until it leaves it or comes back.
        row->setFocus(Qt::TabFocusReason);
        QList<QPointer<QWidget>> stops{row};
        QStringList rowStops;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || !sidebar->isAncestorOf(now) || stops.contains(now))
                break;
            EXPECT_TRUE(navigatorStopOnShow(now))
                << "a stop with nothing on show: " << now->metaObject()->className() << " "
                << now->accessibleName().toStdString() << shade;
            if (row->isAncestorOf(now))
                rowStops << now->objectName();
            stops << now;
        }
        for (const char* name : {"entity-tree-caret", "taskChildComposerTrigger", "taskRowMenuButton"})
            EXPECT_TRUE(rowStops.contains(QString::fromLatin1(name))) << name << " is a stop of the walk" << shade;

        // The row's controls are made again as it gains and loses the focus: each is found afresh.
        for (const char* name : {"", "entity-tree-caret", "taskChildComposerTrigger", "taskRowMenuButton"}) {
            const std::string what = (*name ? std::string(name) : std::string("the row")) + shade;
            const auto control = [&]() -> AppInteraction* {
                return *name ? row->findChild<AppInteraction*>(QString::fromLatin1(name)) : row;
            };
            away->setFocus(Qt::TabFocusReason);
            process.clock().advanceMs(500);
            ASSERT_NE(control(), nullptr) << what;
            const QRect box(control()->mapTo(&host, QPoint(0, 0)), control()->size());
            ASSERT_GT(box.width(), 1) << what;
            const QImage idle = host.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
            control()->setFocus(Qt::TabFocusReason);
            process.clock().advanceMs(500);
            ASSERT_NE(control(), nullptr) << what;
            ASSERT_TRUE(control()->state().focused) << what;
            ASSERT_EQ(box, QRect(control()->mapTo(&host, QPoint(0, 0)), control()->size())) << what;
            const QImage focused = host.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
            int standing = 0;
            for (int y = 0; y < idle.height(); ++y)
                for (int x = 0; x < idle.width(); ++x)
                    if (AppleColors::contrastRatio(idle.pixelColor(x, y), focused.pixelColor(x, y)) >= 3.0)
                        ++standing;
            // A ring is at least a line round the box.
            EXPECT_GE(standing, 2 * (box.width() + box.height())) << what;
        }
        sidebar.reset();
    }
    ThemeController::instance().setBrightness(Brightness::Light);
}

// On a phone-sized window the tree is the task list, and the arrows walk it as they walk the
// desktop's list: Down and Up between task rows, Right unfolds, Left folds or goes to the parent,
// each row the keyboard reaches showing its ring; before, the arrows only scrolled the tree.
TEST_F(TaskNavigatorSidebarTest, OnAPhoneTheArrowsWalkTheTreesTaskRows)
{
    seed("p");
    const Task child = seed("k", "todo", {{"parent_link_ids", Json::array({"p"})}, {"parent_ids", Json::array({"p"})}});
    store().setSubtasks("p", {child});
    seed("q");
    QWidget host;
    host.resize(400, 800);
    sidebar = std::make_unique<TaskNavigatorSidebar>(window.state(), TaskNavigatorSidebarInputs{}, &host);
    sidebar->setGeometry(0, 0, 400, 800);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QApplication::setActiveWindow(&host);
    test::drainEvents();
    const auto keyOf = [this](const QString& id) {
        for (const TaskNavigatorRow& row : sidebar->rows().rows)
            if (row.kind == TaskNavigatorRowKind::task && row.task->id == id)
                return row.key;
        return QString();
    };
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        test::drainEvents();
    };
    const auto focusedTask = [this]() -> QString {
        auto* row = qobject_cast<EntityTreeRow*>(QApplication::focusWidget());
        if (!row || !row->state().focused)
            return {};
        for (const QString& key : sidebar->list()->liveKeys())
            if (rowWidget(key) == row)
                return sidebar->rows().find(key)->task->id;
        return {};
    };
    ASSERT_NE(rowWidget(keyOf("p")), nullptr);
    ASSERT_NE(rowWidget(keyOf("q")), nullptr);
    const bool topFirst = sidebar->rows().positions.value(keyOf("p")) < sidebar->rows().positions.value(keyOf("q"));
    const QString below = topFirst ? QStringLiteral("q") : QStringLiteral("p");
    const QString above = topFirst ? QStringLiteral("p") : QStringLiteral("q");
    rowWidget(keyOf(above))->setFocus(Qt::TabFocusReason);

    press(Qt::Key_Down);
    EXPECT_EQ(focusedTask(), below);
    press(Qt::Key_Up);
    EXPECT_EQ(focusedTask(), above);

    rowWidget(keyOf("p"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    EXPECT_TRUE(navState().expanded.contains("p"));
    EXPECT_EQ(focusedTask(), "p") << "unfolding keeps the row";
    ASSERT_FALSE(keyOf("k").isEmpty());
    press(Qt::Key_Down);
    EXPECT_EQ(focusedTask(), "k");
    press(Qt::Key_Left);
    EXPECT_EQ(focusedTask(), "p") << "Left on a leaf goes to its parent";
    press(Qt::Key_Left);
    EXPECT_FALSE(navState().expanded.contains("p"));
    EXPECT_EQ(focusedTask(), "p");
    sidebar.reset();
}

TEST_F(TaskNavigatorSidebarTest, TappingOpensAnUnselectedRowAndTogglesTheSelectedExpandableOne)
{
    seed("p");
    const Task child = seed("k", "todo", {{"parent_link_ids", Json::array({"p"})}, {"parent_ids", Json::array({"p"})}});
    store().setSubtasks("p", {child});
    seed("blank", "todo", {{"title", ""}});
    make();
    // Clicks far enough apart not to make a double click.
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    EntityTreeRow* row = rowWidget("task:todo//p");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->caret()->hasChildren());
    ASSERT_NE(rowWidget("task:todo//blank"), nullptr);
    EXPECT_EQ(rowWidget("task:todo//blank")->fadingLabel()->title(), "Untitled");

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2), apart);
    test::drainEvents();
    EXPECT_EQ(visited, (QStringList{"/tasks/p"}));
    EXPECT_EQ(navState().selectedId, "p");
    EXPECT_FALSE(navState().expanded.contains("p"));
    // The shell hands the route's task back.
    sidebar->setInputs({.selectedTaskId = QString("p")});
    test::drainEvents();
    ASSERT_TRUE(navState().expanded.contains("p")) << "the route's task opens out";

    row = rowWidget("task:todo//p");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(sidebar->rows().find("task:todo//p")->hasChildren);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2), apart);
    test::drainEvents();
    EXPECT_EQ(visited.size(), 1) << "the selected row folds instead of navigating again";
    EXPECT_FALSE(navState().expanded.contains("p"));

    // The list was left for "/tasks" and the row is still marked: a tap opens its page again.
    sidebar->setInputs({});
    test::drainEvents();
    ASSERT_EQ(navState().selectedId, "p");
    row = rowWidget("task:todo//p");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2), apart);
    test::drainEvents();
    EXPECT_EQ(visited, (QStringList{"/tasks/p", "/tasks/p"}));
    EXPECT_FALSE(navState().expanded.contains("p"));
}

TEST_F(TaskNavigatorSidebarTest, ARebuildQueuedBeforeTheStoreGoesDoesNotRunOverIt)
{
    seed("a");
    make();
    // A change queues a rebuild for the next turn; signing out takes the window's holders first.
    seed("b");
    store().dispose();
    test::drainEvents();
    EXPECT_EQ(sidebar->rows().find("task:todo//b"), nullptr) << "no rebuild ran over the disposed store";
}

TEST_F(TaskNavigatorSidebarTest, TheRoutesTaskIsSelectedAndExpandedAfterTheFrame)
{
    seed("a");
    seed("b");
    make({.selectedTaskId = QString("a")});
    EXPECT_EQ(navState().selectedId, "a");
    EXPECT_TRUE(navState().expanded.contains("a"));
    sidebar->setInputs({.selectedTaskId = QString("b")});
    test::drainEvents();
    EXPECT_EQ(navState().selectedId, "b");
    EXPECT_TRUE(navState().expanded.contains("b"));
}

TEST_F(TaskNavigatorSidebarTest, DropsOntoItselfAreRefusedAndOntoADescendantTheStoreRefusesWithItsMessage)
{
    const Task a = seed("a");
    const Task c = seed("c", "todo", {{"parent_link_ids", Json::array({"a"})}, {"parent_ids", Json::array({"a"})}});
    store().setSubtasks("a", {c});
    make();
    sidebar->navigatorState().toggleExpand(a);
    test::drainEvents();
    QStringList notices;
    const auto stop = store().edits().listenNotices([&notices](const TaskNotice& n) { notices << n.text; });
    const QString child = "task:todo/todo//a/c";
    ASSERT_NE(sidebar->rows().find(child), nullptr) << sidebar->rows().keys.join(" ").toStdString();

    sidebar->startDrag("task:todo//a");
    ASSERT_TRUE(navState().draggedTask.has_value());
    EXPECT_EQ(navState().dragGroupKey, "todo");
    EXPECT_FALSE(sidebar->dropOntoRow("task:todo//a", false));
    EXPECT_FALSE(navState().draggedTask.has_value()) << "the drag fields are cleared";

    sidebar->startDrag("task:todo//a");
    EXPECT_TRUE(sidebar->dropOntoRow(child, false));
    ASSERT_TRUE(test::pumpUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices.first(), "A task cannot be moved inside its own descendants");
    stop();
}

TEST_F(TaskNavigatorSidebarTest, TheHeaderOfTheDragsOwnGroupRefusesItAndAnotherGroupTakesTheTask)
{
    seed("a");
    seed("d", "done");
    make();
    EXPECT_TRUE(sidebar->headerBlocked("done")) << "nothing dragged";
    sidebar->startDrag("task:todo//a");
    EXPECT_TRUE(sidebar->headerBlocked("todo"));
    EXPECT_FALSE(sidebar->headerBlocked("done"));
    EXPECT_FALSE(sidebar->dropOntoHeader("todo"));

    sidebar->startDrag("task:todo//a");
    EXPECT_TRUE(sidebar->dropOntoHeader("done"));
    EXPECT_FALSE(navState().draggedTask.has_value());
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> a = store().state().taskById("a");
        return a && (*a)->status == TaskStatus::done;
    }));
}

TEST_F(TaskNavigatorSidebarTest, ZonesReorderAmongTheGroupsTopLevelTasks)
{
    seed("a");
    seed("b");
    seed("c");
    make();
    sidebar->startDrag("task:todo//c");
    EXPECT_TRUE(sidebar->zoneAccepts(std::nullopt, QString("a"), "todo"));
    EXPECT_FALSE(sidebar->zoneAccepts(std::nullopt, QString("c"), "todo")) << "just before itself";
    EXPECT_FALSE(sidebar->zoneAccepts(QString("a"), std::nullopt, "todo")) << "another parent's children";
    EXPECT_TRUE(sidebar->dropIntoZone(std::nullopt, QString("a"), "todo", false));
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<Task> top = sidebar->rows().find("header:todo")->group->tasks;
        return !top.isEmpty() && top.first()->id == "c";
    }));
}

TEST_F(TaskNavigatorSidebarTest, MakingASubtaskFromACollapsedTaskOpensItAndMarksItSavingUntilDone)
{
    seed("p");
    make();
    ASSERT_FALSE(navState().expanded.contains("p"));
    const std::optional<Task> parent = store().state().taskById("p");
    ASSERT_TRUE(parent);
    bool sawSaving = false;
    QObject context;
    listen(sidebar->navigatorState(), &context, [&sawSaving](const TaskNavigatorSidebarState& s) {
        sawSaving = sawSaving || s.creating.contains("p");
    });
    spawn(sidebar->createChild(*parent, TaskChildKind::subtask), "test: make a subtask");
    EXPECT_TRUE(navState().expanded.contains("p"));
    ASSERT_TRUE(test::pumpUntil([&] { return !navState().creating.contains("p"); }));
    EXPECT_TRUE(sawSaving);
    ASSERT_FALSE(visited.isEmpty()) << "the new subtask's page opens";
    EXPECT_TRUE(visited.last().startsWith("/tasks/"));
}

// A group's add control makes workspace things; when they cannot be made the user hears it and
// nothing opens. (This window has neither a workspace nor a signed-in chat client.)
TEST_F(TaskNavigatorSidebarTest, AGroupsDocumentOrChatGroupThatCannotBeMadeIsToldAndOpensNothing)
{
    seed("a");
    make();
    QStringList notices;
    const auto stop = store().edits().listenNotices([&notices](const TaskNotice& n) { notices << n.text; });
    const TaskGroup todo = *sidebar->rows().find("header:todo")->group;
    const QList<ChatRoom> roomsBefore = window.state().read(chatRoomsProvider).state().toList();

    spawn(sidebar->createInGroupOfKind(todo, TaskChildKind::document, std::nullopt), "test: make a document");
    ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices.last(), "Couldn't create the document");

    spawn(sidebar->createInGroupOfKind(todo, TaskChildKind::thread, std::nullopt), "test: make a chat group");
    ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices.last(), "Couldn't create the chat group");
    EXPECT_EQ(window.state().read(chatRoomsProvider).state().toList().size(), roomsBefore.size());
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_EQ(navState().selectedKind, TaskEntityKind::task);
    stop();
}

// A click on a group's add control and a title typed at once, faster than the new task's page
// takes the keyboard: one task, and its page's title field ends up with every key, whether it was
// typed into the open menu, before the page came or after.
TEST_F(TaskNavigatorSidebarTest, TypingRightAfterTheGroupAddControlNamesTheOneTaskItMakes)
{
    seed("a");
    test::SnackWindow host(900, 700);
    sidebar = std::make_unique<TaskNavigatorSidebar>(window.state(), TaskNavigatorSidebarInputs{}, &host.window);
    sidebar->setGeometry(0, 0, 320, 700);
    sidebar->show();
    host.window.activateWindow();
    QApplication::setActiveWindow(&host.window);
    test::drainEvents();
    // The new task's page: its title field is made and takes the focus two turns after the route.
    QPointer<QLineEdit> pageTitle;
    sidebar->setNavigate([&](const QString& location) {
        visited << location;
        QTimer::singleShot(0, &host.window, [&] {
            QTimer::singleShot(0, &host.window, [&] {
                pageTitle = new QLineEdit(&host.window);
                pageTitle->setGeometry(400, 20, 300, 30);
                pageTitle->show();
                pageTitle->setFocus(Qt::OtherFocusReason);
            });
        });
    });
    test::drainEvents();
    TaskChildComposer* adder = nullptr;
    for (TaskChildComposer* shown : sidebar->findChildren<TaskChildComposer*>())
        if (shown->isVisible() && shown->objectName() == QLatin1String("taskNavigator.groupComposer") && shown->trigger())
            adder = shown;
    ASSERT_NE(adder, nullptr);
    const qsizetype tasksBefore = store().state().tasks.size();

    QWidget* trigger = adder->trigger();
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    const QString typed = QStringLiteral("Customer task");
    for (const QChar c : typed) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : trigger;
        QTest::keyClick(focus, c.toLatin1());
        // One turn of the loop per key: the menu's row takes the focus and the page comes meanwhile.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::pumpUntil([&] { return pageTitle && pageTitle->text() == typed; }))
        << "the page's title reads \"" << (pageTitle ? pageTitle->text() : QStringLiteral("<no page>")).toStdString() << "\"";
    test::drainEvents();
    EXPECT_EQ(visited.size(), 1);
    EXPECT_EQ(store().state().tasks.size(), tasksBefore + 1);
    EXPECT_FALSE(adder->menu()->isOpen());
    sidebar.reset();
}

TEST_F(TaskNavigatorSidebarTest, RenamingInPlaceWritesTheTitleAndEndsTheEdit)
{
    seed("a");
    make();
    EntityTreeRow* row = rowWidget("task:todo//a");
    ASSERT_NE(row, nullptr);
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    test::drainEvents();
    EXPECT_EQ(navState().renamingId, "a");
    auto* editor = sidebar->list()->rowForKey("task:todo//a")->findChild<TaskInlineTitle*>();
    ASSERT_NE(editor, nullptr);
    editor->input()->setText("Renamed in place");
    editor->save();
    test::drainEvents();
    EXPECT_FALSE(navState().renamingId.has_value());
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> a = store().state().taskById("a");
        return a && (*a)->title == "Renamed in place";
    }));
    EXPECT_EQ(sidebar->list()->rowForKey("task:todo//a")->findChild<TaskInlineTitle*>(), nullptr);
}

TEST_F(TaskNavigatorSidebarTest, NoGroupsShowTheCompactEmptyState)
{
    seed("a");
    make();
    EXPECT_FALSE(sidebar->showsEmptyState());
    store().view().setSearchQuery("nothing matches this");
    test::drainEvents();
    EXPECT_TRUE(sidebar->showsEmptyState());
    store().view().setSearchQuery("");
    test::drainEvents();
    EXPECT_FALSE(sidebar->showsEmptyState());
}

} // namespace
} // namespace tolvik
