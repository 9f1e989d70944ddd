#include "widgets/tasks/task_row.h"
#include "widgets/tasks/task_inline_title.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/time/local_zone.h"
#include "widgets/cycles/cycle_chip.h"
#include "widgets/tasks/task_assignee_stack.h"
#include "widgets/tasks/task_expand_button.h"
#include "widgets/tasks/task_row_menu.h"
#include "widgets/tasks/task_status_controls.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace tolvik {
namespace {

// 2026-03-10 12:00 in Berlin (11:00 UTC).
constexpr qint64 kTaskRowTestNoon = 1773140400;

Instant taskRowTestAt(int year, int month, int day, int hour, int minute = 0)
{
    return Instant::fromMillis(
        QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch());
}

Task taskRowTestTask(const QString& title = QStringLiteral("Write the report"))
{
    TaskData data;
    data.id = QStringLiteral("t1");
    data.title = title;
    data.status = TaskStatus::todo;
    data.priority = TaskPriority::high;
    return Task(std::move(data));
}

TaskAssignment taskRowTestAssignee()
{
    TaskAssignment a;
    a.id = QStringLiteral("as1");
    a.taskId = QStringLiteral("t1");
    a.actorId = QStringLiteral("user-1");
    a.userName = QStringLiteral("Ann Lee");
    return a;
}

class TaskRowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        ThemeController::instance().setBrightness(Brightness::Light);
    }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }

    static TaskRowInputs base()
    {
        TaskRowInputs in;
        in.now = Instant::fromSeconds(kTaskRowTestNoon);
        return in;
    }
    std::unique_ptr<TaskRow> row(TaskRowInputs in)
    {
        auto made = std::make_unique<TaskRow>(kit, std::move(in));
        made->resize(int(made->inputs().windowWidth), 36);
        return made;
    }
    static void layOut(TaskRow& r)
    {
        r.show();
        r.layout()->activate();
    }

    std::shared_ptr<TaskRowKit> kit = std::make_shared<TaskRowKit>();
};

TEST_F(TaskRowTest, PaddingGrowsEighteenPerLevelUpToSixLevels)
{
    const std::vector<std::pair<int, int>> cases = {{0, 16}, {1, 34}, {2, 52}, {6, 124}, {9, 124}, {-1, 16}};
    for (const auto& [depth, padding] : cases) {
        EXPECT_EQ(rowPaddingLeft(depth), padding) << depth;
        TaskRowInputs in = base();
        in.task = taskRowTestTask();
        in.depth = depth;
        EXPECT_EQ(row(in)->layout()->contentsMargins().left(), padding) << depth;
    }
}

TEST_F(TaskRowTest, DueDatesReadAsLocalCalendarDaysWithoutAYear)
{
    const Instant now = Instant::fromSeconds(kTaskRowTestNoon);
    struct Case
    {
        Instant due;
        const char* text;
    };
    const std::vector<Case> cases = {
        {taskRowTestAt(2026, 3, 10, 0, 5), "Today"},
        {taskRowTestAt(2026, 3, 10, 23, 55), "Today"},
        {taskRowTestAt(2026, 3, 11, 0, 0), "Tomorrow"},
        {taskRowTestAt(2026, 3, 9, 23, 59), "Yesterday"},
        {taskRowTestAt(2026, 3, 5, 9), "Mar 5"},
        {taskRowTestAt(2026, 3, 12, 9), "Mar 12"},
        // Another year still reads without it.
        {taskRowTestAt(2025, 3, 5, 9), "Mar 5"},
        {taskRowTestAt(2027, 12, 1, 9), "Dec 1"},
        // 23:30 UTC on the 10th is already the 11th in Berlin.
        {Instant::fromMillis(QDateTime(QDate(2026, 3, 10), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch()),
         "Tomorrow"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTaskDate(c.due, now), QString::fromLatin1(c.text)) << c.text;
}

TEST_F(TaskRowTest, ADueDateAlreadyPassedIsDestructiveUntilTheTaskIsDone)
{
    const AppTokens& tokens = currentTokens();
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.task.edit().dueDate = taskRowTestAt(2026, 3, 10, 9);
    auto r = row(in);
    EXPECT_TRUE(r->isOverdue());
    EXPECT_EQ(r->dueText(), QStringLiteral("Today"));
    EXPECT_EQ(r->dueColor(), tokens.colors.destructive);

    in.task.edit().status = TaskStatus::done;
    r->setInputs(in);
    EXPECT_FALSE(r->isOverdue());
    EXPECT_EQ(r->dueColor(), tokens.ink(InkStep::ink30));

    // Later today is not overdue yet.
    in.task.edit().status = TaskStatus::todo;
    in.task.edit().dueDate = taskRowTestAt(2026, 3, 10, 18);
    r->setInputs(in);
    EXPECT_EQ(r->dueColor(), tokens.ink(InkStep::ink30));
}

TEST_F(TaskRowTest, CompactWindowsReserveNoEmptyDateOrAssigneeSlot)
{
    for (const double width : {700.0, 800.0}) {
        TaskRowInputs in = base();
        in.task = taskRowTestTask();
        in.windowWidth = width;
        auto r = row(in);
        layOut(*r);
        const bool wide = width >= 768;
        EXPECT_EQ(r->dueSlot()->isVisible(), wide) << width;
        EXPECT_EQ(r->assigneeSlot()->isVisible(), wide) << width;
        if (wide) {
            EXPECT_EQ(r->dueSlot()->width(), TaskRow::kDueSlotWidth);
            EXPECT_GE(r->assigneeSlot()->width(), TaskRow::kAssigneeSlotWidth);
            EXPECT_TRUE(r->dueText().isEmpty());
        }

        // With a date and an assignee both show in a compact window too.
        in.task.edit().dueDate = taskRowTestAt(2026, 3, 20, 9);
        in.task.edit().questTeam = {taskRowTestAssignee()};
        r->setInputs(in);
        r->layout()->activate();
        EXPECT_TRUE(r->dueSlot()->isVisible()) << width;
        EXPECT_TRUE(r->assigneeSlot()->isVisible()) << width;
        EXPECT_EQ(r->assigneeStack()->assignees().size(), 1);
    }
}

TEST_F(TaskRowTest, EachFlagShowsOrHidesItsParts)
{
    auto withMenu = [] {
        TaskRowInputs in = base();
        in.task = taskRowTestTask();
        in.task.edit().cycleId = QStringLiteral("c1");
        in.task.edit().questTeam = {taskRowTestAssignee()};
        in.cycleLabel = QStringLiteral("Cycle 3");
        in.menu = QList<TaskRowMenuItem>{{TaskRowMenuAction::open, QStringLiteral("Open")}};
        return in;
    };
    struct Case
    {
        const char* what;
        std::function<void(TaskRowInputs&)> change;
        bool checkbox, expand, status, cycle, due, menu, assignees, restore;
    };
    const std::vector<Case> cases = {
        {"plain", [](TaskRowInputs&) {}, false, false, true, true, true, true, true, false},
        {"selection mode", [](TaskRowInputs& in) { in.showCheckbox = true; }, true, false, true, true, true, true,
         true, false},
        {"with children", [](TaskRowInputs& in) { in.hasChildren = true; }, false, true, true, true, true, true, true,
         false},
        {"narrower than the chip's width", [](TaskRowInputs& in) { in.windowWidth = 1000; }, false, false, true, false,
         true, true, true, false},
        {"cycles off", [](TaskRowInputs& in) { in.cyclesShown = false; }, false, false, true, false, true, true, true,
         false},
        {"no menu", [](TaskRowInputs& in) { in.menu.reset(); }, false, false, true, true, true, false, true, false},
        {"trashed",
         [](TaskRowInputs& in) {
             in.isTrashed = true;
             in.showCheckbox = true;
         },
         false, false, false, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        TaskRowInputs in = withMenu();
        c.change(in);
        auto r = row(in);
        r->setRestoreControl(new QWidget);
        layOut(*r);
        EXPECT_EQ(r->checkbox()->isVisible(), c.checkbox) << c.what;
        EXPECT_EQ(r->expandButton() && r->expandButton()->isVisible(), c.expand) << c.what;
        EXPECT_EQ(r->statusMenu()->isVisibleTo(r.get()), c.status) << c.what;
        EXPECT_EQ(r->priorityCell()->isVisibleTo(r.get()), c.status) << c.what;
        EXPECT_EQ(r->cycleChip()->isVisible(), c.cycle) << c.what;
        EXPECT_EQ(r->dueSlot()->isVisible(), c.due) << c.what;
        EXPECT_EQ(r->menuButton() && r->menuButton()->isVisible(), c.menu) << c.what;
        EXPECT_EQ(r->assigneeSlot()->isVisible(), c.assignees) << c.what;
        EXPECT_EQ(r->findChild<QWidget*>(QStringLiteral("taskRow.restoreSlot"))->isVisible(), c.restore) << c.what;
    }
}

TEST_F(TaskRowTest, TitleBlockMarksFollowTheTask)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    auto r = row(in);
    layOut(*r);
    auto shown = [&](const char* name) {
        auto* part = r->findChild<QWidget*>(QString::fromLatin1(name));
        return part && part->isVisible();
    };
    for (const char* name : {"taskRow.blocked", "taskRow.subtasks", "taskRow.attachments", "taskRow.sample",
                             "taskRow.moving"})
        EXPECT_FALSE(shown(name)) << name;

    in.task.edit().isBlocked = true;
    in.task.edit().skillTags = {QStringLiteral("_sample")};
    in.task.edit().attachments = {TaskAttachment{QStringLiteral("https://x/a.png")}};
    TaskData done;
    done.id = QStringLiteral("c1");
    done.status = TaskStatus::done;
    TaskData open;
    open.id = QStringLiteral("c2");
    in.loadedSubtasks = QList<Task>{Task(done), Task(open)};
    in.isMoving = true;
    r->setInputs(in);
    r->layout()->activate();
    for (const char* name : {"taskRow.blocked", "taskRow.subtasks", "taskRow.attachments", "taskRow.sample",
                             "taskRow.moving"})
        EXPECT_TRUE(shown(name)) << name;
    EXPECT_EQ(r->findChild<QWidget*>(QStringLiteral("taskRow.subtasks"))->toolTip(),
              QStringLiteral("1 of 2 subtasks done"));

    // The task stops being blocked: its label goes again.
    in.task.edit().isBlocked = false;
    r->setInputs(in);
    EXPECT_FALSE(shown("taskRow.blocked"));
}

TEST_F(TaskRowTest, MutedTitlesAreDimmedAndSelectionWinsTheBackground)
{
    const AppTokens& tokens = currentTokens();
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    auto r = row(in);
    EXPECT_EQ(r->titleColor(), tokens.colors.label);
    EXPECT_EQ(r->backgroundColor().alpha(), 0);

    in.isMuted = true;
    in.isActive = true;
    r->setInputs(in);
    EXPECT_EQ(r->titleColor(), tokens.ink(InkStep::ink40));
    EXPECT_EQ(r->backgroundColor(), tokens.ink(InkStep::ink05));

    in.isSelected = true;
    r->setInputs(in);
    EXPECT_EQ(r->backgroundColor(), withOpacity(tokens.colors.mePrimary, 0.05));
}

TEST_F(TaskRowTest, DraggedOrMovingRowsFadeAndMovingOnesIgnoreThePointer)
{
    struct Case
    {
        bool dragging, moving;
        double opacity;
        bool reacts;
    };
    for (const Case& c : std::vector<Case>{{false, false, 1.0, true},
                                           {true, false, 0.5, true},
                                           {false, true, 0.6, false},
                                           {true, true, 0.5, false}}) {
        QWidget window;
        window.resize(1280, 36);
        auto* line = new QHBoxLayout(&window);
        line->setContentsMargins(0, 0, 0, 0);
        TaskRowInputs in = base();
        in.task = taskRowTestTask();
        in.isDragging = c.dragging;
        in.isMoving = c.moving;
        auto* r = new TaskRow(kit, in);
        line->addWidget(r);
        window.show();
        line->activate();
        QSignalSpy activated(r, &TaskRow::activated);
        EXPECT_DOUBLE_EQ(r->rowOpacity(), c.opacity);
        EXPECT_EQ(r->testAttribute(Qt::WA_TransparentForMouseEvents), !c.reacts);
        // The pointer finds the row only while it takes input; a click sent to it anyway does nothing.
        EXPECT_EQ(window.childAt(r->geometry().center()) == r, c.reacts);
        QTest::mouseClick(r, Qt::LeftButton, {}, r->rect().center());
        EXPECT_EQ(activated.size(), c.reacts ? 1 : 0) << c.dragging << c.moving;
    }
}

TEST_F(TaskRowTest, PointerGesturesReachTheirSignals)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    auto r = row(in);
    layOut(*r);
    QSignalSpy activated(r.get(), &TaskRow::activated);
    QSignalSpy rename(r.get(), &TaskRow::renameRequested);
    QSignalSpy context(r.get(), &TaskRow::contextMenuRequested);
    const QPoint inside(600, 18);

    QTest::mouseDClick(r.get(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(rename.size(), 0) << "no rename without a rename handler";
    in.renamable = true;
    r->setInputs(in);
    QTest::mouseDClick(r.get(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(rename.size(), 1);

    activated.clear();
    QTest::mouseClick(r.get(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(activated.size(), 1);
    EXPECT_FALSE(r->hasFocus()) << "clicking leaves focus to the list";

    QTest::mouseClick(r.get(), Qt::RightButton, {}, inside);
    ASSERT_EQ(context.size(), 1);
    EXPECT_EQ(context.at(0).at(0).toPoint(), r->mapToGlobal(inside));
    EXPECT_EQ(activated.size(), 1) << "a secondary click does not activate";
}

TEST_F(TaskRowTest, EnterAndSpaceActivateOtherKeysGoToTheHandler)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    auto r = row(in);
    QList<int> passed;
    auto answer = TaskRowKeyAnswer::handled;
    r->setKeyHandler([&](const QKeyEvent& key) {
        if (key.type() == QEvent::KeyPress)
            passed.append(key.key());
        return answer;
    });
    QSignalSpy activated(r.get(), &TaskRow::activated);
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        event.setAccepted(false);
        QApplication::sendEvent(r.get(), &event);
        return event.isAccepted();
    };

    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(press(Qt::Key_Enter));
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_EQ(activated.size(), 3);
    EXPECT_TRUE(passed.isEmpty());

    EXPECT_TRUE(press(Qt::Key_Down));
    answer = TaskRowKeyAnswer::ignored;
    EXPECT_FALSE(press(Qt::Key_Right)) << "the handler's answer is the row's";
    EXPECT_EQ(passed, (QList<int>{Qt::Key_Down, Qt::Key_Right}));

    // Without an activation handler Enter is just another key.
    in.activatable = false;
    r->setInputs(in);
    answer = TaskRowKeyAnswer::handled;
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(activated.size(), 3);
    EXPECT_EQ(passed.last(), int(Qt::Key_Return));

    // In the trash the row takes no keys at all.
    in.activatable = true;
    in.isTrashed = true;
    r->setInputs(in);
    passed.clear();
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(press(Qt::Key_Down));
    EXPECT_EQ(activated.size(), 3);
    EXPECT_TRUE(passed.isEmpty());
    EXPECT_EQ(r->focusPolicy(), Qt::NoFocus);
}

TEST_F(TaskRowTest, TrashedRowsIgnoreClicksAndHover)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.isTrashed = true;
    in.renamable = true;
    auto r = row(in);
    layOut(*r);
    QSignalSpy activated(r.get(), &TaskRow::activated);
    QSignalSpy rename(r.get(), &TaskRow::renameRequested);
    QSignalSpy context(r.get(), &TaskRow::contextMenuRequested);
    QTest::mouseClick(r.get(), Qt::LeftButton, {}, QPoint(600, 18));
    QTest::mouseDClick(r.get(), Qt::LeftButton, {}, QPoint(600, 18));
    QTest::mouseClick(r.get(), Qt::RightButton, {}, QPoint(600, 18));
    QEnterEvent enter(QPointF(600, 18), QPointF(600, 18), r->mapToGlobal(QPointF(600, 18)));
    QApplication::sendEvent(r.get(), &enter);
    EXPECT_EQ(activated.size() + rename.size() + context.size(), 0);
    EXPECT_FALSE(r->isHovered());
    EXPECT_EQ(r->backgroundColor().alpha(), 0);
}

TEST_F(TaskRowTest, HoverAndFocusRevealTheMenuButton)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.menu = QList<TaskRowMenuItem>{{TaskRowMenuAction::open, QStringLiteral("Open")}};
    auto r = row(in);
    layOut(*r);
    ASSERT_NE(r->menuButton(), nullptr);
    EXPECT_FALSE(r->menuButton()->isShownNow());
    QEnterEvent enter(QPointF(600, 18), QPointF(600, 18), r->mapToGlobal(QPointF(600, 18)));
    QApplication::sendEvent(r.get(), &enter);
    EXPECT_TRUE(r->isHovered());
    EXPECT_TRUE(r->menuButton()->isShownNow());
    EXPECT_EQ(r->backgroundColor(), currentTokens().ink(InkStep::ink05));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(r.get(), &leave);
    EXPECT_FALSE(r->menuButton()->isShownNow());

    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(r.get(), &focusIn);
    EXPECT_TRUE(r->isRowFocused());
    EXPECT_TRUE(r->paintsFocusRing());
    EXPECT_TRUE(r->menuButton()->isShownNow());
}

TEST_F(TaskRowTest, ARowWhoseTitleIsEditedTakesNoActivation)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.renamable = true;
    auto r = row(in);
    layOut(*r);
    auto* title = new TaskInlineTitle(in.task->title);
    r->setTitleEditor(title);
    r->layout()->activate();
    QSignalSpy activated(r.get(), &TaskRow::activated);
    QSignalSpy saved(title, &TaskInlineTitle::saved);
    EXPECT_FALSE(r->titleBlock()->isVisible());

    auto* line = qobject_cast<QLineEdit*>(title->input()->editor());
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), in.task->title) << "an unchanged title is saved too";
    // The list takes the editor away as soon as it hears; the key must not reach the row.
    r->setTitleEditor(nullptr);
    EXPECT_EQ(activated.size(), 0);
    EXPECT_TRUE(r->titleBlock()->isVisibleTo(r.get()));

    // Keys and clicks on the row while an editor is shown are not activations either.
    r->setTitleEditor(new TaskInlineTitle(in.task->title));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(r.get(), &space);
    QTest::mouseDClick(r.get(), Qt::LeftButton, {}, QPoint(r->width() - 20, 18));
    EXPECT_EQ(activated.size(), 0);
}

TEST_F(TaskRowTest, TheInlineTitleKeepsTheTitlesPlaceAndTheRowsHeight)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    auto r = row(in);
    layOut(*r);
    const int height = r->sizeHint().height();
    const QPoint titleAt = r->titleBlock()->mapTo(r.get(), QPoint(0, 0));
    auto* title = new TaskInlineTitle(in.task->title);
    r->setTitleEditor(title);
    r->layout()->activate();
    EXPECT_EQ(r->sizeHint().height(), height);
    auto* editor = qobject_cast<QLineEdit*>(title->input()->editor());
    EXPECT_EQ(title->input()->parentWidget(), r.get()) << "the field floats over the slot, unclipped";
    editor->setCursorPosition(0);
    // The caret at the start stands where the first letter begins.
    const double textAt =
        editor->mapTo(r.get(), QPointF(editor->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center())).x();
    EXPECT_NEAR(textAt, titleAt.x(), 1) << "the text starts where the title did";
    const QRect slot = title->geometry();
    EXPECT_EQ(title->input()->geometry(), slot.marginsAdded(title->outdent()));
    EXPECT_GT(title->outdent().left(), 0);
}

TEST_F(TaskRowTest, InlineTitleSavesTrimmedTextAndCancelsBlankOnce)
{
    struct Case
    {
        const char* typed;
        std::optional<const char*> saved;
    };
    for (const Case& c : std::vector<Case>{{"   ", std::nullopt}, {" a ", "a"}, {"", std::nullopt}, {"b", "b"}}) {
        TaskInlineTitle title(QStringLiteral("Old"));
        QSignalSpy saved(&title, &TaskInlineTitle::saved);
        QSignalSpy cancelled(&title, &TaskInlineTitle::cancelled);
        title.input()->setText(QString::fromLatin1(c.typed));
        title.save();
        title.save();
        title.cancel();
        EXPECT_EQ(saved.size(), c.saved ? 1 : 0) << c.typed;
        EXPECT_EQ(cancelled.size(), c.saved ? 0 : 1) << c.typed;
        if (c.saved && !saved.isEmpty())
            EXPECT_EQ(saved.at(0).at(0).toString(), QString::fromLatin1(*c.saved));
    }
}

TEST_F(TaskRowTest, EscapeThenAClickOutsideCancelsOnly)
{
    QWidget window;
    window.resize(600, 80);
    auto* outside = new QWidget(&window);
    outside->setGeometry(0, 40, 600, 40);
    auto* title = new TaskInlineTitle(QStringLiteral("Old"), &window);
    title->setGeometry(20, 8, 300, 20);
    window.show();
    QSignalSpy saved(title, &TaskInlineTitle::saved);
    QSignalSpy cancelled(title, &TaskInlineTitle::cancelled);
    title->input()->setText(QStringLiteral("New"));

    QTest::keyClick(title->input()->editor(), Qt::Key_Escape);
    QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(saved.size(), 0);

    // Without Escape the same click saves.
    auto* second = new TaskInlineTitle(QStringLiteral("Old"), &window);
    second->setGeometry(20, 8, 300, 20);
    second->show();
    QSignalSpy secondSaved(second, &TaskInlineTitle::saved);
    second->input()->setText(QStringLiteral(" New "));
    QTest::mouseClick(second->input()->editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(secondSaved.size(), 0) << "a press in the field is not outside";
    QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(secondSaved.size(), 1);
    EXPECT_EQ(secondSaved.at(0).at(0).toString(), QStringLiteral("New"));
}

TEST_F(TaskRowTest, TheFieldTakesFocusWithTheWholeTitleSelected)
{
    QWidget window;
    window.resize(400, 40);
    auto* title = new TaskInlineTitle(QStringLiteral("Write the report"), &window);
    title->setGeometry(10, 10, 300, 20);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* line = qobject_cast<QLineEdit*>(title->input()->editor());
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->hasFocus(); }, 300));
    EXPECT_EQ(line->selectedText(), QStringLiteral("Write the report"));
}

TEST_F(TaskRowTest, ManyRowsShareTheKitsFontsAndIcons)
{
    QWidget list;
    auto* column = new QVBoxLayout(&list);
    std::vector<TaskRow*> rows;
    for (int i = 0; i < 200; ++i) {
        TaskRowInputs in = base();
        in.task = taskRowTestTask(QStringLiteral("Task %1").arg(i));
        in.task.edit().id = QStringLiteral("t%1").arg(i);
        in.task.edit().priority = i % 2 ? TaskPriority::high : TaskPriority::low;
        in.task.edit().dueDate = taskRowTestAt(2026, 3, 1 + i % 20, 9);
        auto* r = new TaskRow(kit, in);
        column->addWidget(r);
        rows.push_back(r);
    }
    list.resize(1280, 200 * 36);
    list.show();
    QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
    list.render(&image);
    const int pictures = kit->icons()->picturesCreated();
    list.render(&image);
    EXPECT_EQ(kit->fontBuilds(), 1);
    EXPECT_EQ(kit->icons()->picturesCreated(), pictures) << "a second paint builds no picture";
    EXPECT_LE(kit->icons()->fontsCreated(), 4);
}

} // namespace
} // namespace tolvik
