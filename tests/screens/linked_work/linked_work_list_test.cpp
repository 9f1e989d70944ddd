#include "screens/linked_work/linked_work_list.h"

#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/threads/thread_list_row.h"
#include "widgets/display/retry_line.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/work/linked_pane.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

LinkedTaskRow taskRow(int i)
{
    return LinkedTaskRow{QStringLiteral("t%1").arg(i), QStringLiteral("Task %1").arg(i), TaskStatus::todo, std::nullopt};
}

ChatRoom threadRoom(const QString& id, const QString& parent)
{
    ChatRoom room;
    room.id = id;
    room.name = QStringLiteral("Thread ") + id;
    room.parentRoomId = parent;
    return room;
}

class LinkedWorkListTest : public ::testing::Test
{
protected:
    LinkedWorkList* make(LinkedWorkListInputs inputs)
    {
        if (!inputs.onOpenThread)
            inputs.onOpenThread = [this](const ChatRoom& room) { taps.append(QStringLiteral("thread:") + room.id); };
        if (!inputs.onOpenTask)
            inputs.onOpenTask = [this](const QString& id) { taps.append(QStringLiteral("task:") + id); };
        if (!inputs.onOpenPage)
            inputs.onOpenPage = [this](const QString& id) { taps.append(QStringLiteral("page:") + id); };
        list = std::make_unique<LinkedWorkList>(state, std::move(inputs));
        list->resize(360, 800);
        list->show();
        return list.get();
    }

    template <typename W>
    W* find(const QString& key) const
    {
        for (QWidget* widget : list->findChildren<QWidget*>(key))
            if (auto* typed = dynamic_cast<W*>(widget); typed && !widget->isHidden())
                return typed;
        return nullptr;
    }

    QLabel* note(const QString& key) const { return find<QLabel>(key); }

    static void tap(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
    }

    StateContainer state;
    std::unique_ptr<LinkedWorkList> list;
    QStringList taps;
};

TEST_F(LinkedWorkListTest, ALoadingViewWithAPinnedConversationShowsThePinnedRowAndThePlaceholderUnderIt)
{
    LinkedWorkListInputs inputs;
    inputs.view.loading = true;
    inputs.view.conversationsTitle = QStringLiteral("Conversations");
    inputs.view.pinned = PinnedConversation{std::nullopt, std::nullopt, QStringLiteral("Discussion")};
    make(std::move(inputs));
    TaskEntityRow* pinned = find<TaskEntityRow>(QStringLiteral("linked-pinned"));
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pinned->inputs().title, QStringLiteral("Discussion"));
    EXPECT_EQ(pinned->inputs().meta, std::nullopt) << "no room yet: no time";
    QWidget* skeleton = find<QWidget>(QStringLiteral("linked-skeleton"));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_GT(skeleton->mapTo(list.get(), QPoint()).y(), pinned->mapTo(list.get(), QPoint()).y());
    EXPECT_EQ(find<QWidget>(QStringLiteral("linked-conversations")) != nullptr, true)
        << "conversations are always there";
}

TEST_F(LinkedWorkListTest, AFailedViewShowsTheRetryLineOnlyWithARetryAction)
{
    LinkedWorkListInputs inputs;
    inputs.view.failed = true;
    inputs.view.emptyText = QStringLiteral("Nothing linked yet");
    make(inputs);
    EXPECT_EQ(find<RetryLine>(QStringLiteral("linked-retry")), nullptr);
    ASSERT_NE(note(QStringLiteral("linked-empty")), nullptr);
    EXPECT_EQ(note(QStringLiteral("linked-empty"))->text(), QStringLiteral("Nothing linked yet"));

    int retried = 0;
    inputs.onRetry = [&retried] { ++retried; };
    make(inputs);
    RetryLine* retry = find<RetryLine>(QStringLiteral("linked-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->message(), QStringLiteral("Couldn't load what is linked here."));
}

TEST_F(LinkedWorkListTest, TheTasksSectionsNotes)
{
    struct Case
    {
        const char* name;
        QList<LinkedTaskRow> rows;
        int more;
        bool haveMore;
        int done;
        bool link;
        bool loading;
        QStringList notes;   // keys shown
        bool section;
        std::optional<int> count;
    };
    const Case cases[] = {
        {"empty with link, loaded", {}, 0, false, 0, true, false, {QStringLiteral("linked-tasks-none")}, true, std::nullopt},
        {"empty with link, loading", {}, 0, false, 0, true, true, {}, true, std::nullopt},
        {"three more", {taskRow(1)}, 3, true, 0, false, false, {QStringLiteral("linked-tasks-more")}, true, 4},
        {"more without a count", {taskRow(1)}, 0, true, 0, false, false, {QStringLiteral("linked-tasks-continue")}, true, 1},
        {"only done", {}, 0, false, 2, false, false, {QStringLiteral("linked-tasks-done")}, true, std::nullopt},
        {"nothing at all", {}, 0, false, 0, false, false, {}, false, std::nullopt},
    };
    const QStringList allNotes = {QStringLiteral("linked-tasks-none"), QStringLiteral("linked-tasks-more"),
                                  QStringLiteral("linked-tasks-continue"), QStringLiteral("linked-tasks-done")};
    for (const Case& c : cases) {
        LinkedWorkListInputs inputs;
        inputs.view.tasks = c.rows;
        inputs.view.moreTasks = c.more;
        inputs.view.tasksHaveMore = c.haveMore;
        inputs.view.doneTasks = c.done;
        inputs.view.loading = c.loading;
        if (c.link)
            inputs.onLink = [] {};
        make(std::move(inputs));
        EXPECT_EQ(list->sectionKeys().contains(QStringLiteral("linked-tasks")), c.section) << c.name;
        for (const QString& key : allNotes)
            EXPECT_EQ(note(key) != nullptr, c.notes.contains(key)) << c.name << " " << key.toStdString();
        if (!c.section)
            continue;
        auto* header = find<AppSectionHeader>(QStringLiteral("linked-tasks-header"));
        ASSERT_NE(header, nullptr) << c.name;
        EXPECT_EQ(header->countShown(), c.count.has_value()) << c.name;
        if (c.count)
            EXPECT_EQ(header->countText(), QString::number(*c.count)) << c.name;
    }
    LinkedWorkListInputs three;
    three.view.tasks = {taskRow(1)};
    three.view.moreTasks = 3;
    three.view.tasksHaveMore = true;
    make(std::move(three));
    EXPECT_EQ(note(QStringLiteral("linked-tasks-more"))->text(), QStringLiteral("3 more"));
}

TEST_F(LinkedWorkListTest, GoalsShowTheirProgressAndTheAlphaTagSitsOnTheFirstHeader)
{
    EXPECT_EQ(linkedGoalPercent(LinkedGoal{QStringLiteral("g"), {}, {}, 2, 3}), QStringLiteral("67%"));
    EXPECT_EQ(linkedGoalPercent(LinkedGoal{QStringLiteral("g"), {}, {}, 1, 3}), QStringLiteral("33%"));
    EXPECT_EQ(linkedGoalPercent(LinkedGoal{QStringLiteral("g"), {}, {}, 0, 0}), std::nullopt);

    LinkedWorkListInputs inputs;
    inputs.showAlpha = true;
    inputs.view.goals = {LinkedGoal{QStringLiteral("g1"), QString(), {}, 2, 3}};
    make(inputs);
    auto* goal = find<TaskEntityRow>(QStringLiteral("linked-goal-g1"));
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->inputs().title, QStringLiteral("Untitled goal"));
    EXPECT_EQ(goal->inputs().meta, QStringLiteral("67%"));
    EXPECT_EQ(list->findChildren<QWidget*>(QStringLiteral("linked-alpha")).size(), 1);
    EXPECT_NE(find<AppSectionHeader>(QStringLiteral("linked-goals-header"))->findChild<QWidget*>(QStringLiteral("linked-alpha")),
              nullptr);

    // Without onOpenGoal a goal opens as a task; with it, as a goal: one action per tap.
    tap(goal);
    EXPECT_EQ(taps, QStringList{QStringLiteral("task:g1")});
    taps.clear();
    inputs.onOpenGoal = [this](const QString& id) { taps.append(QStringLiteral("goal:") + id); };
    make(inputs);
    tap(find<TaskEntityRow>(QStringLiteral("linked-goal-g1")));
    EXPECT_EQ(taps, QStringList{QStringLiteral("goal:g1")});

    inputs.view.goals.clear();
    make(inputs);
    EXPECT_NE(find<AppSectionHeader>(QStringLiteral("linked-conversations-header"))
                  ->findChild<QWidget*>(QStringLiteral("linked-alpha")),
              nullptr);
}

TEST_F(LinkedWorkListTest, RowsFoldAfterFiveAndPageNotesNeverTakeTaps)
{
    LinkedWorkListInputs inputs;
    for (int i = 0; i < 6; ++i)
        inputs.view.tasks.append(taskRow(i));
    inputs.view.pages = {LinkedPageRow{QStringLiteral("p1"), std::nullopt, QStringLiteral("Spec")}};
    inputs.view.pagesHaveMore = true;
    inputs.view.pagesTitle = QStringLiteral("Pages");
    inputs.onMoreTasks = [this] { taps.append(QStringLiteral("more")); };
    make(std::move(inputs));
    LinkedRows* rows = nullptr;
    for (QWidget* widget : find<QWidget>(QStringLiteral("linked-tasks"))->findChildren<QWidget*>(QStringLiteral("linked-rows")))
        rows = rows ? rows : dynamic_cast<LinkedRows*>(widget);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->shownCount(), 5);
    ASSERT_NE(rows->foldRow(), nullptr);
    EXPECT_EQ(rows->foldRow()->text(), QStringLiteral("Show 1 more"));

    QLabel* pagesMore = note(QStringLiteral("linked-pages-more"));
    ASSERT_NE(pagesMore, nullptr);
    tap(pagesMore);
    tap(find<TaskEntityRow>(QStringLiteral("linked-page-p1")));
    tap(find<TaskEntityRow>(QStringLiteral("linked-task-t3")));
    EXPECT_EQ(taps, (QStringList{QStringLiteral("page:p1"), QStringLiteral("task:t3")}));
}

TEST_F(LinkedWorkListTest, ThreadsCarryTheThreadsAboveThemAndTapAsThreads)
{
    // The top-level room is left out of the trail; a loop in the parents ends it.
    ChatRoom top;
    top.id = QStringLiteral("r");
    const ChatRoom parent = threadRoom(QStringLiteral("a"), QStringLiteral("r"));
    const ChatRoom child = threadRoom(QStringLiteral("b"), QStringLiteral("a"));
    const ChatRoom loopA = threadRoom(QStringLiteral("x"), QStringLiteral("y"));
    const ChatRoom loopB = threadRoom(QStringLiteral("y"), QStringLiteral("x"));
    StateContainer rooms(state, {allRoomsProvider.overrideWithValue(ChatRoomList(QList<ChatRoom>{top, parent, child, loopA, loopB}))});
    LinkedWorkListInputs inputs;
    inputs.view.threads = {child, loopA};
    inputs.onOpenThread = [this](const ChatRoom& room) { taps.append(QStringLiteral("thread:") + room.id); };
    inputs.onOpenTask = [](const QString&) {};
    inputs.onOpenPage = [](const QString&) {};
    list = std::make_unique<LinkedWorkList>(rooms, std::move(inputs));
    list->resize(360, 800);
    list->show();
    auto* row = find<ThreadListRow>(QStringLiteral("b"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->options().crumbs.size(), 1);
    EXPECT_EQ(row->options().crumbs.front().id, QStringLiteral("a"));
    auto* looped = find<ThreadListRow>(QStringLiteral("x"));
    ASSERT_NE(looped, nullptr);
    ASSERT_EQ(looped->options().crumbs.size(), 1) << "the walk stops at a room seen before";
    EXPECT_EQ(looped->options().crumbs.front().id, QStringLiteral("y"));
    tap(row);
    EXPECT_EQ(taps, QStringList{QStringLiteral("thread:b")});
    list.reset();
}

TEST_F(LinkedWorkListTest, NewIsBusyWhileStartingAndLinkIsLabelled)
{
    int started = 0;
    LinkedWorkListInputs inputs;
    inputs.onNew = [&started] { ++started; };
    inputs.newLabel = QStringLiteral("New private conversation with Wendo");
    inputs.starting = true;
    inputs.onLink = [] {};
    make(inputs);
    auto* add = find<TaskSectionAddPill>(QStringLiteral("linked-new"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isBusy());
    tap(add);
    EXPECT_EQ(started, 0);
    auto* link = find<TaskSectionAddPill>(QStringLiteral("linked-link"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->label(), QStringLiteral("Link"));
    inputs.starting = false;
    make(inputs);
    tap(find<TaskSectionAddPill>(QStringLiteral("linked-new")));
    EXPECT_EQ(started, 1);
}

} // namespace
} // namespace tolvik
