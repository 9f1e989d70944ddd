#include "screens/tasks/task_kanban_view.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/tasks/store/task_child_create.h"
#include "screens/tasks/task_row_menu_binding.h"
#include "providers/tasks/store/task_notifier.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/board/task_card.h"
#include "widgets/tasks/row/task_drag.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

TEST(TaskKanbanLayout, ColumnsShareTheWidthDownTo280)
{
    struct Case
    {
        double width;
        int columns;
        double expected;
    };
    const Case cases[] = {
        {1200, 3, (1200.0 - 32 - 24) / 3}, // 381.33
        {1200, 6, 280},
        {1200, 1, 1168},
        {400, 1, 368},
        {800, 3, 280},
        {300, 1, 280},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(task_kanban::columnWidth(c.width, c.columns), c.expected) << c.width << " " << c.columns;
    EXPECT_NEAR(task_kanban::columnWidth(1200, 3), 381.33, 0.01);
}

TEST(TaskKanbanLayout, EntranceDelaysStepBy30AndStopAt300)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 30}, {4, 120}, {9, 270}, {10, 300}, {25, 300}};
    for (const auto& [position, delay] : cases)
        EXPECT_EQ(task_kanban::entranceDelayMs(position), delay) << position;
}

// Ada's window over the stand-in with a board in a 1,200 by 800 host.
class TasksKanbanViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        store().view().setAssigneeMode(TaskAssigneeFilter::all);
        host.resize(1200, 800);
    }

    TaskNotifier& store() { return window.state().read(taskProvider); }

    TasksKanbanView& make(TasksKanbanInputs inputs = {}, StateContainer* state = nullptr)
    {
        view = std::make_unique<TasksKanbanView>(state ? *state : window.state(), inputs, &host);
        view->resize(host.size());
        host.show();
        test::drainEvents();
        return *view;
    }

    Task seed(const QString& id, const char* status, const char* priority = "medium", Json extra = Json::object())
    {
        Json row{{"id", id.toStdString()},
                 {"title", QString(QStringLiteral("Task ") + id).toStdString()},
                 {"created_by", ada.account().userId.toStdString()},
                 {"status", status},
                 {"priority", priority}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        Task task = taskFromApiRow(devbackend::standInPutTask(process.backend()->store(), row), process.clock().now());
        store().put({task});
        return task;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QWidget host;
    std::unique_ptr<TasksKanbanView> view;
};

// Drops `taskId` on a column through its own drag events; answers whether the column took it.
bool dropOnColumn(TasksKanbanView& board, const QString& columnKey, const QString& taskId)
{
    QWidget* column = board.columnWidget(columnKey);
    if (!column)
        return false;
    std::unique_ptr<QMimeData> mime(taskDragMimeData(taskId));
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(10, 10), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &dropped);
    return dropped.isAccepted();
}

QStringList columnTaskIds(const TasksKanbanView& board, const QString& key)
{
    QStringList ids;
    for (const TaskGroup& g : board.columns())
        if (g.key == key)
            for (const Task& t : g.tasks)
                ids.append(t->id);
    return ids;
}

TEST_F(TasksKanbanViewTest, StatusGroupingShowsTheFiveStatusColumnsAndNoCancelledOne)
{
    store().view().setGroupBy(TaskGroupBy::status);
    seed(QStringLiteral("d1"), "done");
    seed(QStringLiteral("x1"), "cancelled");
    TasksKanbanView& board = make();
    ASSERT_FALSE(board.showsEmptyState());
    ASSERT_EQ(board.columns().size(), 5);
    QList<TaskStatus> statuses;
    for (const TaskGroup& column : board.columns()) {
        statuses.append(*column.meta.status);
        for (const Task& task : column.tasks)
            EXPECT_NE(task->id, QStringLiteral("x1")) << "a cancelled task is in no column";
        EXPECT_EQ(column.tasks.size(), *column.meta.status == TaskStatus::done ? 1 : 0);
    }
    EXPECT_EQ(statuses, (QList<TaskStatus>{TaskStatus::backlog, TaskStatus::todo, TaskStatus::inProgress,
                                           TaskStatus::testing, TaskStatus::done}));
}

TEST_F(TasksKanbanViewTest, NoGroupingShowsOneAllTasksColumnWhilePriorityWithoutTasksShowsTheEmptyState)
{
    store().view().setGroupBy(TaskGroupBy::none);
    TasksKanbanView& board = make();
    EXPECT_FALSE(board.showsEmptyState());
    ASSERT_EQ(board.columnKeys(), QStringList{QStringLiteral("all")});
    EXPECT_EQ(board.columns().front().title, QStringLiteral("All tasks"));
    EXPECT_EQ(board.columnWidget(QStringLiteral("all"))->accessibleName(), QStringLiteral("All tasks column"));

    store().view().setGroupBy(TaskGroupBy::priority);
    test::drainEvents();
    EXPECT_TRUE(board.showsEmptyState());
    EXPECT_TRUE(board.columnKeys().isEmpty());

    seed(QStringLiteral("p1"), "todo", "high");
    test::drainEvents();
    EXPECT_FALSE(board.showsEmptyState()) << "a task brings the columns back";
    EXPECT_EQ(board.columnKeys().size(), 1);
}

TEST_F(TasksKanbanViewTest, ThreeColumnsShareTheWidthAndSixKeep280AndScroll)
{
    store().view().setGroupBy(TaskGroupBy::priority);
    seed(QStringLiteral("a"), "todo", "urgent");
    seed(QStringLiteral("b"), "todo", "high");
    seed(QStringLiteral("c"), "todo", "low");
    TasksKanbanView& board = make();
    ASSERT_EQ(board.columnKeys().size(), 3);
    EXPECT_EQ(board.shownColumnWidth(), 381);
    EXPECT_EQ(board.scroller()->horizontalScrollBar()->maximum(), 0);

    // Too narrow to share: each keeps 280 and the row scrolls sideways.
    host.resize(800, 800);
    board.resize(800, 800);
    test::drainEvents();
    EXPECT_EQ(board.shownColumnWidth(), 280);
    EXPECT_GT(board.scroller()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(TasksKanbanViewTest, CardsEnterByTheirPlaceOnTheFakeClock)
{
    store().view().setGroupBy(TaskGroupBy::status);
    for (int i = 0; i < 6; ++i)
        seed(QStringLiteral("t%1").arg(i), "todo");
    TasksKanbanView& board = make();
    KeyedList* list = board.columnList(QStringLiteral("todo"));
    ASSERT_NE(list, nullptr);
    auto entryAt = [&](int position) {
        return qobject_cast<TaskKanbanCardEntry*>(list->rowForKey(list->keyAt(position)));
    };
    ASSERT_NE(entryAt(0), nullptr);
    ASSERT_NE(entryAt(4), nullptr);
    EXPECT_TRUE(entryAt(0)->entered()) << "position 0 enters at once";
    EXPECT_FALSE(entryAt(4)->entered());
    process.clock().advanceMs(119);
    EXPECT_FALSE(entryAt(4)->entered());
    process.clock().advanceMs(1);
    EXPECT_TRUE(entryAt(4)->entered()) << "position 4 enters after 120 ms";
    EXPECT_FALSE(entryAt(5)->entered());

}

TEST_F(TasksKanbanViewTest, ARecycledOrUnboundEntryDropsTheTimerOfItsOldCard)
{
    TaskKanbanCardEntry entry;
    entry.bind(QStringLiteral("a"), 120, false, process.clock());
    entry.bind(QStringLiteral("b"), 300, false, process.clock());
    process.clock().advanceMs(150);
    EXPECT_FALSE(entry.entered()) << "the first card's timer does not show the second card";
    process.clock().advanceMs(150);
    EXPECT_TRUE(entry.entered());
    EXPECT_EQ(entry.drawnOpacity(), 1.0);

    entry.bind(QStringLiteral("c"), 60, false, process.clock());
    EXPECT_LT(entry.drawnOpacity(), 1.0) << "hidden until its delay";
    entry.unbind();
    entry.bind(QStringLiteral("c"), 200, false, process.clock());
    process.clock().advanceMs(60);
    EXPECT_FALSE(entry.entered()) << "an unbound entry's timer was cancelled";
    entry.bind(QStringLiteral("d"), 200, true, process.clock());
    EXPECT_TRUE(entry.entered()) << "a card already seen shows at once";
}

TEST_F(TasksKanbanViewTest, ADropOnAnotherColumnWritesItsStatusAndUngroupedBoardsRefuse)
{
    store().view().setGroupBy(TaskGroupBy::status);
    const Task task = seed(QStringLiteral("move"), "todo");
    TasksKanbanView& board = make();
    EXPECT_TRUE(board.canDrag(task));

    EXPECT_TRUE(board.dragEnter(QStringLiteral("in_progress")));
    EXPECT_EQ(board.dropTargetKey(), QStringLiteral("in_progress"));
    board.dragLeave(QStringLiteral("todo"));
    EXPECT_EQ(board.dropTargetKey(), QStringLiteral("in_progress")) << "only its own column clears the mark";
    board.dragLeave(QStringLiteral("in_progress"));
    EXPECT_FALSE(board.dropTargetKey());

    // Through the column's own drop events, with the app's MIME payload.
    QWidget* column = board.columnWidget(QStringLiteral("in_progress"));
    ASSERT_NE(column, nullptr);
    std::unique_ptr<QMimeData> mime(taskDragMimeData(task->id));
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(board.dropTargetKey(), QStringLiteral("in_progress"));
    QDropEvent dropped(QPointF(10, 10), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &dropped);
    EXPECT_FALSE(board.dropTargetKey());
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto shown = store().state().taskById(task->id);
        return shown && (*shown)->status == TaskStatus::inProgress;
    }));
    const QStringList moved = [&] {
        QStringList ids;
        for (const TaskGroup& g : board.columns())
            if (g.key == QStringLiteral("in_progress"))
                for (const Task& t : g.tasks)
                    ids.append(t->id);
        return ids;
    }();
    EXPECT_EQ(moved, QStringList{task->id}) << "the card moves to its new column";

    store().view().setGroupBy(TaskGroupBy::none);
    test::drainEvents();
    EXPECT_FALSE(board.canDrag(task));
    EXPECT_FALSE(board.dragEnter(QStringLiteral("all")));
    EXPECT_FALSE(board.dropTargetKey()) << "a refusing column stays unmarked";
    EXPECT_FALSE(board.drop(QStringLiteral("all"), task->id));
}

// A press on the card and moves, as a mouse gives them (to the widget that took the press): the
// card takes the press, so the drag must start from there; released over another column, the
// card lands there with one write.
TEST_F(TasksKanbanViewTest, PressingACardAndMovingDragsItAndReleasingOverAColumnMovesIt)
{
    store().view().setGroupBy(TaskGroupBy::status);
    const Task task = seed(QStringLiteral("drag-me"), "backlog");
    TasksKanbanView& board = make();
    KeyedList* list = board.columnList(QStringLiteral("backlog"));
    auto* entry = qobject_cast<TaskKanbanCardEntry*>(list->rowForKey(task->id));
    ASSERT_NE(entry, nullptr);
    QWidget* card = entry->card();
    QWidget* target = board.columnWidget(QStringLiteral("todo"));
    ASSERT_NE(target, nullptr);
    const qint64 versionBefore = process.backend()->store().task(task->id)->version;

    const QPoint grab(card->width() / 2, card->height() / 2);
    const QPoint over = card->mapFromGlobal(target->mapToGlobal(QPoint(target->width() / 2, target->height() / 2)));
    QTest::mousePress(card, Qt::LeftButton, {}, grab);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(card, grab + (over - grab) * step / 10);
    QWidget* image = board.findChild<QWidget*>(QStringLiteral("kanban-drag-image"));
    ASSERT_NE(image, nullptr) << "the move started a drag of the card";
    EXPECT_TRUE(image->isVisible());
    EXPECT_LT(entry->drawnOpacity(), 1.0) << "the card left behind is drawn faint";
    EXPECT_EQ(board.dropTargetKey(), QStringLiteral("todo"));
    QTest::mouseRelease(card, Qt::LeftButton, {}, over);
    EXPECT_FALSE(board.findChild<QWidget*>(QStringLiteral("kanban-drag-image")));
    EXPECT_FALSE(board.dropTargetKey());

    ASSERT_TRUE(test::pumpUntil([&] {
        const auto stored = process.backend()->store().task(task->id);
        return stored && stored->row.value("status", std::string()) == "todo";
    }));
    test::drainEvents();
    EXPECT_EQ(process.backend()->store().task(task->id)->version, versionBefore + 1) << "saved once";
    EXPECT_EQ(columnTaskIds(board, QStringLiteral("todo")), QStringList{task->id});
}

// A press and a short wobble is a tap, not a drag.
TEST_F(TasksKanbanViewTest, AWobbleUnderTheDragDistanceStillTapsTheCard)
{
    store().view().setGroupBy(TaskGroupBy::status);
    seed(QStringLiteral("tap-me"), "backlog");
    TasksKanbanView& board = make();
    QStringList opened;
    QObject::connect(&board, &TasksKanbanView::openTaskRequested, &board, [&](const QString& id) { opened.append(id); });
    auto* entry = qobject_cast<TaskKanbanCardEntry*>(board.columnList(QStringLiteral("backlog"))->rowForKey(QStringLiteral("tap-me")));
    ASSERT_NE(entry, nullptr);
    QWidget* card = entry->card();
    const QPoint grab(card->width() / 2, card->height() / 2);
    QTest::mousePress(card, Qt::LeftButton, {}, grab);
    QTest::mouseMove(card, grab + QPoint(2, 1));
    QTest::mouseRelease(card, Qt::LeftButton, {}, grab + QPoint(2, 1));
    EXPECT_FALSE(board.findChild<QWidget*>(QStringLiteral("kanban-drag-image")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("tap-me")});
}

TEST_F(TasksKanbanViewTest, ATappedCardOpensItsTaskAndTheSelectedOneHasTheRing)
{
    store().view().setGroupBy(TaskGroupBy::status);
    seed(QStringLiteral("open-me"), "backlog");
    TasksKanbanView& board = make({QStringLiteral("open-me"), false});
    QStringList opened;
    QObject::connect(&board, &TasksKanbanView::openTaskRequested, &board,
                     [&](const QString& id) { opened.append(id); });
    KeyedList* list = board.columnList(QStringLiteral("backlog"));
    auto* entry = qobject_cast<TaskKanbanCardEntry*>(list->rowForKey(QStringLiteral("open-me")));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->card()->inputs().selected);
    Q_EMIT entry->card()->tapped();
    EXPECT_EQ(opened, QStringList{QStringLiteral("open-me")});

    board.setInputs({std::nullopt, false});
    EXPECT_FALSE(entry->card()->inputs().selected);

    // The card's menu renames on the task's page: the title focus waits there for it.
    auto* menu = static_cast<TaskRowMenuBinding*>(entry->property("kanbanMenu").value<QObject*>());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->entry().task->id, QStringLiteral("open-me"));
    EXPECT_TRUE(menu->entry().canEdit);
    ASSERT_TRUE(menu->entry().onRename);
    menu->entry().onRename();
    EXPECT_EQ(opened.last(), QStringLiteral("open-me"));
    EXPECT_TRUE(claimTitleFocus(window.state(), QStringLiteral("open-me")));
}

TEST_F(TasksKanbanViewTest, ACardDroppedOnAPriorityColumnMovesThereAndADropOnItsOwnColumnChangesNothing)
{
    store().view().setGroupBy(TaskGroupBy::priority);
    seed(QStringLiteral("hi"), "todo", "high");
    const Task low = seed(QStringLiteral("lo"), "todo", "low");
    TasksKanbanView& board = make();
    ASSERT_EQ(board.columnKeys(), (QStringList{QStringLiteral("high"), QStringLiteral("low")}));

    ASSERT_TRUE(dropOnColumn(board, QStringLiteral("high"), low->id));
    ASSERT_TRUE(test::pumpUntil([&] { return columnTaskIds(board, QStringLiteral("high")).contains(low->id); }));
    EXPECT_EQ(store().state().taskById(low->id).value()->priority, TaskPriority::high);
    // Its old column is gone with its last card.
    EXPECT_EQ(board.columnKeys(), QStringList{QStringLiteral("high")});

    const auto writes = [&] {
        QList<QByteArray> bodies;
        for (const auto& request : process.backend()->requestLog())
            if (request.method != "GET" && request.path.startsWith("/api/v1/tasks"))
                bodies.append(request.method + ' ' + request.path.toUtf8() + ' ' + request.body);
        return bodies;
    };
    const QByteArray priorityWrite = "PUT /api/v1/tasks/lo {\"priority\":\"high\"}";
    // The move's own write first: the store sends it once the optimistic change is shown.
    ASSERT_TRUE(test::pumpUntil([&] { return !writes().isEmpty(); }));
    EXPECT_EQ(writes(), QList<QByteArray>{priorityWrite});

    // A drop on its own column is applied the same way: the same priority goes out once more
    // (after the first write's answer) and the board stays as it was.
    EXPECT_TRUE(dropOnColumn(board, QStringLiteral("high"), low->id)) << "its own column takes it the same way";
    ASSERT_TRUE(test::pumpUntil([&] { return writes().size() == 2; }));
    EXPECT_EQ(writes(), (QList<QByteArray>{priorityWrite, priorityWrite}));
    EXPECT_EQ(board.columnKeys(), QStringList{QStringLiteral("high")});
    QStringList high = columnTaskIds(board, QStringLiteral("high"));
    high.sort();
    EXPECT_EQ(high, (QStringList{QStringLiteral("hi"), low->id}));
    EXPECT_EQ(store().state().taskById(low->id).value()->priority, TaskPriority::high);
}

TEST_F(TasksKanbanViewTest, TheDraggedCopyIs280WideOnTheSurfaceWithRoundedCornersAndAShadow)
{
    store().view().setGroupBy(TaskGroupBy::status);
    const Task task = seed(QStringLiteral("lift"), "todo");
    TasksKanbanView& board = make({task->id, false});
    const QPixmap pixmap = board.dragImageFor(task);
    const QImage image = pixmap.toImage();
    const double ratio = pixmap.devicePixelRatio();
    const int margin = int((image.width() / ratio - task_kanban::kMinColumnWidth) / 2);
    ASSERT_GT(margin, 0) << "room for the shadow around the copy";
    EXPECT_EQ(image.width() / ratio, task_kanban::kMinColumnWidth + 2 * margin);

    const auto alphaAt = [&](int x, int y) { return qAlpha(image.pixel(int(x * ratio), int(y * ratio))); };
    const int faceHeight = int(image.height() / ratio) - 2 * margin;
    EXPECT_EQ(alphaAt(margin + 140, margin + faceHeight / 2), 255) << "the face is opaque";
    EXPECT_LT(alphaAt(margin, margin), 255) << "its corner is rounded away";
    EXPECT_GT(alphaAt(margin + 140, margin + faceHeight + margin / 2), 0) << "a shadow falls below it";
    EXPECT_EQ(alphaAt(0, 0), 0);
}

// The copy under the pointer reads as the card it lifts: its subtask count is the children the
// store holds, not the count the server sent with the task.
TEST_F(TasksKanbanViewTest, TheDraggedCopyShowsTheCardsSubtaskCount)
{
    store().view().setGroupBy(TaskGroupBy::status);
    const Task parent = seed(QStringLiteral("parent"), "todo");
    const Json child{{"parent_link_ids", Json::array({"parent"})}, {"parent_ids", Json::array({"parent"})}};
    const Task first = seed(QStringLiteral("first"), "todo", "medium", child);
    const Task second = seed(QStringLiteral("second"), "todo", "medium", child);
    store().setSubtasks(parent->id, {first, second});
    TasksKanbanView& board = make({});
    KeyedList* list = board.columnList(QStringLiteral("todo"));
    auto* entry = qobject_cast<TaskKanbanCardEntry*>(list ? list->rowForKey(parent->id) : nullptr);
    ASSERT_NE(entry, nullptr);
    const TaskCardInputs shown = entry->card()->inputs();
    ASSERT_TRUE(shown.loadedSubtasks.has_value());
    const QList<TaskCardFact> facts = entry->card()->facts();
    EXPECT_TRUE(std::any_of(facts.begin(), facts.end(),
                            [](const TaskCardFact& fact) { return fact.text.contains(QStringLiteral("/2")); }))
        << "the card counts the two children held";

    const QImage copy = board.dragImageFor(parent).toImage();
    EXPECT_EQ(copy, task_kanban::dragImage(shown).pixmap.toImage());
    EXPECT_NE(copy, task_kanban::dragImage(parent, shown.clock).pixmap.toImage())
        << "the server's count would read otherwise";
}

TEST_F(TasksKanbanViewTest, ACardShowsTheTimerMarkWhileItsTasksTimerRuns)
{
    StateContainer scope(window.state(), {isGamificationAvailableProvider.overrideWithValue(true)});
    store().view().setGroupBy(TaskGroupBy::status);
    seed(QStringLiteral("timed"), "todo");
    TasksKanbanView& board = make({}, &scope);
    KeyedList* list = board.columnList(QStringLiteral("todo"));
    auto* entry = qobject_cast<TaskKanbanCardEntry*>(list->rowForKey(QStringLiteral("timed")));
    ASSERT_NE(entry, nullptr);
    TaskTrackingIndicator* mark = entry->card()->trackingIndicator();
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isLive());
    const int roomBefore = entry->card()->titleRight();

    TimeEntry running;
    running.id = QStringLiteral("e1");
    running.allocations.push_back(TimeAllocation{QStringLiteral("timed"), 0, std::nullopt, std::nullopt});
    scope.read(timeTrackingProvider).showLive(RunningEntries{{running}, {}, {}});
    test::drainEvents();
    EXPECT_TRUE(mark->isLive());
    EXPECT_EQ(entry->card()->titleRight(), roomBefore - 20) << "8 points before the 12-point glyph, none after";
    EXPECT_EQ(mark->geometry().right() + 1, roomBefore) << "after the title, before the status chip";

    scope.read(timeTrackingProvider).showLive({});
    test::drainEvents();
    EXPECT_FALSE(mark->isLive());
    EXPECT_EQ(entry->card()->titleRight(), roomBefore);
}

} // namespace
} // namespace tolvik
