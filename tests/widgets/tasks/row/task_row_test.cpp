#include "widgets/tasks/row/task_row.h"
#include "widgets/tasks/row/task_inline_title.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/time/local_zone.h"
#include "widgets/cycles/cycle_chip.h"
#include "widgets/tasks/row/task_assignee_stack.h"
#include "widgets/tasks/row/task_expand_button.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_row_menu.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/ui/text/app_input.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include "widgets/menus/anchored_menu.h"
#include "widgets/pickers/option_picker.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>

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
    // A row in a window with an overlay host, where its picker and menu can open.
    TaskRow* hostedRow(test::SnackWindow& host, TaskRowInputs in)
    {
        auto* made = new TaskRow(kit, std::move(in), &host.window);
        made->setGeometry(0, 0, 1280, TaskRow::kHeight);
        made->show();
        return made;
    }
    static void layOut(TaskRow& r)
    {
        r.show();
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
        in.hasChildren = true;
        EXPECT_EQ(row(in)->partRect(TaskRowPart::expand).left(), padding) << depth;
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
        EXPECT_EQ(r->showsPart(TaskRowPart::due), wide) << width;
        EXPECT_EQ(r->showsPart(TaskRowPart::assignees), wide) << width;
        if (wide) {
            EXPECT_EQ(r->partRect(TaskRowPart::due).width(), TaskRow::kDueSlotWidth);
            EXPECT_GE(r->partRect(TaskRowPart::assignees).width(), TaskRow::kAssigneeSlotWidth);
            EXPECT_TRUE(r->dueText().isEmpty());
            // The reserved slots end the line: the title block stops before them.
            EXPECT_LT(r->partRect(TaskRowPart::title).right(), r->partRect(TaskRowPart::due).left());
        }

        // With a date and an assignee both show in a compact window too.
        in.task.edit().dueDate = taskRowTestAt(2026, 3, 20, 9);
        in.task.edit().questTeam = {taskRowTestAssignee()};
        r->setInputs(in);
        EXPECT_TRUE(r->showsPart(TaskRowPart::due)) << width;
        EXPECT_TRUE(r->showsPart(TaskRowPart::assignees)) << width;
        EXPECT_EQ(r->partAccessibleName(TaskRowPart::assignees), QStringLiteral("Ann Lee"));
        if (!wide) {
            // At their natural width: the one avatar, and the glyph, gap and text of the date.
            EXPECT_EQ(r->partRect(TaskRowPart::assignees).width(), TaskAssigneeStack::kDiameter);
            EXPECT_LT(r->partRect(TaskRowPart::due).width(), TaskRow::kDueSlotWidth);
        }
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
        auto* restore = new QWidget;
        restore->setObjectName(QStringLiteral("restore"));
        r->setRestoreControl(restore);
        layOut(*r);
        EXPECT_EQ(r->showsPart(TaskRowPart::checkbox), c.checkbox) << c.what;
        EXPECT_EQ(r->showsPart(TaskRowPart::expand), c.expand) << c.what;
        EXPECT_EQ(r->showsPart(TaskRowPart::status), c.status) << c.what;
        EXPECT_EQ(r->showsPart(TaskRowPart::priority), c.status) << c.what;
        EXPECT_EQ(r->showsPart(TaskRowPart::cycle), c.cycle) << c.what;
        EXPECT_EQ(r->showsPart(TaskRowPart::due), c.due) << c.what;
        EXPECT_EQ(r->showsPart(TaskRowPart::menu), c.menu) << c.what;
        EXPECT_EQ(r->showsPart(TaskRowPart::assignees), c.assignees) << c.what;
        EXPECT_EQ(r->showsPart(TaskRowPart::restore), c.restore) << c.what;
        EXPECT_EQ(restore->isVisible(), c.restore) << c.what;
        if (c.restore)
            EXPECT_EQ(restore->geometry().right(), r->partRect(TaskRowPart::restore).right()) << "aligned to the end";
    }
}

TEST_F(TaskRowTest, TitleBlockMarksFollowTheTask)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    auto r = row(in);
    layOut(*r);
    const std::vector<TaskRowPart> marks = {TaskRowPart::blocked, TaskRowPart::subtasks, TaskRowPart::attachments,
                                            TaskRowPart::sample, TaskRowPart::moving};
    for (const TaskRowPart part : marks)
        EXPECT_FALSE(r->showsPart(part)) << int(part);
    const int wholeTitle = r->partRect(TaskRowPart::title).width();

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
    for (const TaskRowPart part : marks)
        EXPECT_TRUE(r->showsPart(part)) << int(part);
    // In their order after the title, 8 points apart, and the title gives them its width.
    int left = r->partRect(TaskRowPart::title).right();
    for (const TaskRowPart part : {TaskRowPart::moving, TaskRowPart::sample, TaskRowPart::blocked,
                                   TaskRowPart::subtasks, TaskRowPart::attachments}) {
        EXPECT_GE(r->partRect(part).left(), left + 8) << int(part);
        left = r->partRect(part).right();
    }
    EXPECT_LT(r->partRect(TaskRowPart::title).width(), wholeTitle);
    EXPECT_EQ(r->partToolTip(TaskRowPart::subtasks), QStringLiteral("1 of 2 subtasks done"));
    EXPECT_EQ(r->partAccessibleName(TaskRowPart::attachments), QStringLiteral("Has attachments"));
    auto* spinner = r->findChild<QWidget*>(QStringLiteral("taskRow.moving"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->geometry(), r->partRect(TaskRowPart::moving)) << "the held widgets sit in their places";

    // The task stops being blocked: its label goes again.
    in.task.edit().isBlocked = false;
    r->setInputs(in);
    EXPECT_FALSE(r->showsPart(TaskRowPart::blocked));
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
    EXPECT_FALSE(r->menuButtonShown());
    QEnterEvent enter(QPointF(600, 18), QPointF(600, 18), r->mapToGlobal(QPointF(600, 18)));
    QApplication::sendEvent(r.get(), &enter);
    EXPECT_TRUE(r->isHovered());
    EXPECT_TRUE(r->menuButtonShown());
    EXPECT_EQ(r->backgroundColor(), currentTokens().ink(InkStep::ink05));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(r.get(), &leave);
    EXPECT_FALSE(r->menuButtonShown());

    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(r.get(), &focusIn);
    EXPECT_TRUE(r->isRowFocused());
    EXPECT_TRUE(r->paintsFocusRing());
    EXPECT_TRUE(r->menuButtonShown());
    EXPECT_EQ(r->menuButton(), nullptr) << "showing the button makes no widget";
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

    QSignalSpy activated(r.get(), &TaskRow::activated);
    QSignalSpy saved(title, &TaskInlineTitle::saved);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->geometry().left(), r->partRect(TaskRowPart::title).left());

    auto* line = qobject_cast<QLineEdit*>(title->input()->editor());
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), in.task->title) << "an unchanged title is saved too";
    // The list takes the editor away as soon as it hears; the key must not reach the row.
    r->setTitleEditor(nullptr);
    EXPECT_EQ(activated.size(), 0);
    EXPECT_EQ(r->titleEditor(), nullptr);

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
    const QPoint titleAt = r->partRect(TaskRowPart::title).topLeft();
    auto* title = new TaskInlineTitle(in.task->title);
    r->setTitleEditor(title);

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

// Keys typed into a field that hands over go on to the next until it has the focus, and are
// kept when it takes it; the next may go first, and the field then takes its keys again.
TEST_F(TaskRowTest, AFieldThatHandsOverSendsItsKeysOnUntilTheNextHasTheFocus)
{
    QWidget window;
    window.resize(400, 80);
    auto* before = new TaskInlineTitle(QString(), &window);
    before->setGeometry(10, 10, 300, 20);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* beforeLine = qobject_cast<QLineEdit*>(before->input()->editor());
    ASSERT_TRUE(QTest::qWaitFor([&] { return beforeLine->hasFocus(); }, 300));

    auto* next = new TaskInlineTitle(QString(), &window);
    next->setGeometry(10, 40, 300, 20);
    before->forwardKeysTo(next);
    QSignalSpy handedOver(before, &TaskInlineTitle::handedOver);
    QTest::keyClicks(beforeLine, QStringLiteral("Te"));
    EXPECT_EQ(next->text(), QStringLiteral("Te"));
    EXPECT_TRUE(before->text().isEmpty());
    next->show();
    auto* nextLine = qobject_cast<QLineEdit*>(next->input()->editor());
    ASSERT_TRUE(QTest::qWaitFor([&] { return nextLine->hasFocus(); }, 300));
    EXPECT_EQ(handedOver.size(), 1);
    EXPECT_FALSE(before->isForwarding());
    QTest::keyClicks(nextLine, QStringLiteral("ll"));
    EXPECT_EQ(next->text(), QStringLiteral("Tell")) << "what came on is not selected to be typed over";

    // The next field goes before it takes the keyboard: the keys stay here.
    auto* gone = new TaskInlineTitle(QString(), &window);
    before->forwardKeysTo(gone);
    QTest::keyClicks(beforeLine, QStringLiteral("a"));
    EXPECT_EQ(gone->text(), QStringLiteral("a"));
    delete gone;
    EXPECT_FALSE(before->isForwarding());
    QTest::keyClicks(beforeLine, QStringLiteral("b"));
    EXPECT_EQ(before->text(), QStringLiteral("b"));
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

TEST_F(TaskRowTest, ControlsAreMadeOnlyWhenFirstUsedAndClicksOnThemDoNotActivate)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.hasChildren = true;
    in.canChangeStatus = true;
    in.menu = QList<TaskRowMenuItem>{{TaskRowMenuAction::open, QStringLiteral("Open")}};
    in.task.edit().questTeam = {taskRowTestAssignee()};
    in.task.edit().dueDate = taskRowTestAt(2026, 3, 20, 9);
    test::SnackWindow host(1280, 200);
    TaskRow* r = hostedRow(host, in);
    // Only the timer mark, hidden while no timer runs: everything else is painted.
    const QList<QWidget*> children = r->findChildren<QWidget*>();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.first(), r->trackingIndicator());
    EXPECT_FALSE(r->trackingIndicator()->isVisible());
    EXPECT_EQ(r->statusMenu(), nullptr);
    EXPECT_EQ(r->menuButton(), nullptr);

    QSignalSpy activated(r, &TaskRow::activated);
    QSignalSpy toggled(r, &TaskRow::expandToggled);
    QTest::mouseClick(r, Qt::LeftButton, {}, r->partRect(TaskRowPart::expand).center());
    EXPECT_EQ(toggled.size(), 1);

    QTest::mouseClick(r, Qt::LeftButton, {}, r->partRect(TaskRowPart::status).center());
    ASSERT_NE(r->statusMenu(), nullptr);
    EXPECT_EQ(r->statusMenu()->geometry(), r->partRect(TaskRowPart::status));
    ASSERT_NE(r->statusMenu()->picker(), nullptr);
    ASSERT_NE(r->statusMenu()->picker()->menu(), nullptr);
    EXPECT_TRUE(r->statusMenu()->picker()->menu()->isOpen()) << "the first click opens the picker it makes";
    r->statusMenu()->picker()->menu()->close();
    QSignalSpy status(r, &TaskRow::statusChangeRequested);
    r->statusMenu()->pick(TaskStatus::done);
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("t1"));

    QTest::mouseClick(r, Qt::LeftButton, {}, r->partRect(TaskRowPart::menu).center());
    ASSERT_NE(r->menuButton(), nullptr);
    ASSERT_NE(r->menuButton()->menu(), nullptr);
    EXPECT_TRUE(r->menuButton()->menu()->isOpen());
    EXPECT_EQ(r->menuButton()->items(), *in.menu);
    r->menuButton()->menu()->close();
    EXPECT_EQ(activated.size(), 0) << "the row's controls take their own clicks";

    // Clicks on what only shows (priority, due date, assignees, the mirror's source) are the row's.
    TaskSource source;
    source.vendor = QStringLiteral("linear");
    source.reference = QStringLiteral("ENG-1");
    in.task.edit().source = source;
    r->setInputs(in);
    ASSERT_TRUE(r->showsPart(TaskRowPart::source));
    EXPECT_EQ(host.window.childAt(r->mapTo(&host.window, r->partRect(TaskRowPart::source).center())), r);
    for (const TaskRowPart part :
         {TaskRowPart::priority, TaskRowPart::due, TaskRowPart::assignees, TaskRowPart::source})
        QTest::mouseClick(r, Qt::LeftButton, {}, r->partRect(part).center());
    EXPECT_EQ(activated.size(), 4);

    // A status that may not change opens nothing and leaves the click to the row.
    in.task.edit().id = QStringLiteral("t2");
    in.canChangeStatus = false;
    r->setInputs(in);
    EXPECT_EQ(r->statusMenu(), nullptr) << "another task drops the picker";
    EXPECT_EQ(r->menuButton(), nullptr);
    QTest::mouseClick(r, Qt::LeftButton, {}, r->partRect(TaskRowPart::status).center());
    EXPECT_EQ(r->statusMenu(), nullptr);
    EXPECT_EQ(activated.size(), 5);
}

TEST_F(TaskRowTest, TheMenuKeyOpensTheMenuOfAFocusedRow)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.menu = QList<TaskRowMenuItem>{{TaskRowMenuAction::open, QStringLiteral("Open")}};
    test::SnackWindow host(1280, 200);
    TaskRow* r = hostedRow(host, in);
    QList<int> passed;
    r->setKeyHandler([&](const QKeyEvent& key) {
        passed.append(key.key());
        return TaskRowKeyAnswer::ignored;
    });
    QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(r, &menuKey);
    ASSERT_NE(r->menuButton(), nullptr);
    EXPECT_TRUE(r->menuButton()->menu()->isOpen());
    EXPECT_TRUE(passed.isEmpty());
    r->menuButton()->menu()->close();

    // Without a menu the key is the handler's like any other.
    in.menu.reset();
    in.task.edit().id = QStringLiteral("t2");
    r->setInputs(in);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(r, &again);
    EXPECT_EQ(r->menuButton(), nullptr);
    EXPECT_EQ(passed, QList<int>{Qt::Key_Menu});
}

TEST_F(TaskRowTest, NewInputsRepaintOnlyWhenSomethingShownChanged)
{
    QWidget window;
    window.resize(1280, 36);
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.task.edit().dueDate = taskRowTestAt(2026, 3, 20, 9);
    auto* r = new TaskRow(kit, in, &window);
    r->setGeometry(0, 0, 1280, 36);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::pumpUntil([&] { return r->paintCount() > 0; }));
    test::drainEvents();

    struct Case
    {
        const char* what;
        std::function<void(TaskRowInputs&)> change;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"the same values in a new task record", [](TaskRowInputs& next) { next.task = Task(TaskData(*next.task)); },
         false},
        {"a field the row does not show", [](TaskRowInputs& next) { next.task.edit().description = QStringLiteral("x"); },
         false},
        {"a minute later, the date still reads the same", [](TaskRowInputs& next) { next.now = next.now.plusMillis(60000); },
         false},
        {"another window width on the same side of every threshold",
         [](TaskRowInputs& next) { next.windowWidth = 1300; }, false},
        {"the title", [](TaskRowInputs& next) { next.task.edit().title = QStringLiteral("Other"); }, true},
        {"the status", [](TaskRowInputs& next) { next.task.edit().status = TaskStatus::done; }, true},
        {"the date now reads otherwise",
         [](TaskRowInputs& next) { next.now = Instant::fromMillis(taskRowTestAt(2026, 3, 19, 12).millis()); }, true},
        {"selection", [](TaskRowInputs& next) { next.isSelected = true; }, true},
    };
    for (const Case& c : cases) {
        TaskRowInputs next = in;
        c.change(next);
        // The paints a change asks for land when the posted events are run, with no wait on time.
        const int before = r->paintCount();
        EXPECT_EQ(r->setInputs(next), c.shown) << c.what;
        test::drainEvents();
        EXPECT_EQ(r->paintCount() > before, c.shown) << c.what;
        r->setInputs(in);
        test::drainEvents();
    }

    // setTask replaces the task alone; the text drawn follows.
    Task renamed = in.task;
    renamed.edit().title = QStringLiteral("Renamed");
    EXPECT_TRUE(r->setTask(renamed));
    EXPECT_EQ(r->inputs().task->title, QStringLiteral("Renamed"));
    EXPECT_EQ(r->accessibleName(), QStringLiteral("Renamed"));
    EXPECT_FALSE(r->setTask(renamed));
}

TEST_F(TaskRowTest, ScreenReadersHearThePaintedPartsAndCanPressTheControls)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.hasChildren = true;
    in.canChangeStatus = true;
    in.menu = QList<TaskRowMenuItem>{{TaskRowMenuAction::open, QStringLiteral("Open")}};
    in.task.edit().dueDate = taskRowTestAt(2026, 3, 10, 18);
    in.task.edit().attachments = {TaskAttachment{QStringLiteral("https://x/a.png")}};
    in.task.edit().questTeam = {taskRowTestAssignee()};
    test::SnackWindow host(1280, 200);
    TaskRow* r = hostedRow(host, in);
    QAccessibleInterface* rowInterface = QAccessible::queryAccessibleInterface(r);
    ASSERT_NE(rowInterface, nullptr);
    EXPECT_EQ(rowInterface->role(), QAccessible::Button);
    EXPECT_EQ(rowInterface->text(QAccessible::Name), QStringLiteral("Write the report"));
    QHash<QString, QAccessibleInterface*> byName;
    for (int i = 0; i < rowInterface->childCount(); ++i) {
        QAccessibleInterface* child = rowInterface->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(rowInterface->indexOfChild(child), i);
        byName.insert(child->text(QAccessible::Name), child);
    }
    for (const char* name : {"Expand subtasks", "Status: To Do. Click to change", "High", "Due Today",
                             "Has attachments", "Ann Lee", "Actions for Write the report"})
        EXPECT_TRUE(byName.contains(QString::fromLatin1(name))) << name;

    QAccessibleInterface* expand = byName.value(QStringLiteral("Expand subtasks"));
    ASSERT_NE(expand, nullptr);
    EXPECT_EQ(expand->role(), QAccessible::Button);
    EXPECT_TRUE(expand->state().expandable);
    EXPECT_EQ(expand->rect(), QRect(r->mapToGlobal(r->partRect(TaskRowPart::expand).topLeft()),
                                    r->partRect(TaskRowPart::expand).size()));
    QSignalSpy toggled(r, &TaskRow::expandToggled);
    ASSERT_NE(expand->actionInterface(), nullptr);
    expand->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(toggled.size(), 1);

    QAccessibleInterface* menu = byName.value(QStringLiteral("Actions for Write the report"));
    ASSERT_NE(menu, nullptr);
    menu->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(r->menuButton(), nullptr);
    EXPECT_TRUE(r->menuButton()->menu()->isOpen());
    r->menuButton()->menu()->close();
    EXPECT_EQ(byName.value(QStringLiteral("High"))->actionInterface(), nullptr) << "the priority only shows";
}

TEST_F(TaskRowTest, TooltipsNameThePartUnderThePointer)
{
    TaskRowInputs in = base();
    in.task = taskRowTestTask();
    in.task.edit().cycleId = QStringLiteral("c1");
    in.cycleLabel = QStringLiteral("Cycle 3");
    auto r = row(in);
    layOut(*r);
    EXPECT_EQ(r->partToolTip(TaskRowPart::priority), QStringLiteral("High"));
    EXPECT_EQ(r->partToolTip(TaskRowPart::status), QStringLiteral("Status: To Do"));
    EXPECT_EQ(r->partToolTip(TaskRowPart::cycle), QStringLiteral("In Cycle 3"));
    EXPECT_EQ(r->partAt(r->partRect(TaskRowPart::cycle).center()), TaskRowPart::cycle);
    EXPECT_EQ(r->partAt(QPoint(2, 2)), std::nullopt);

    // The pointer's tooltip event asks the part under it; the avatar under it names its person.
    in.task.edit().questTeam = {taskRowTestAssignee()};
    r->setInputs(in);
    auto tipAt = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, r->mapToGlobal(at));
        help.setAccepted(true);
        QApplication::sendEvent(r.get(), &help);
        return help.isAccepted() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(r->partRect(TaskRowPart::priority).center()), QStringLiteral("High"));
    const QRect team = r->partRect(TaskRowPart::assignees);
    EXPECT_EQ(tipAt(QPoint(team.right() - 2, team.center().y())), QStringLiteral("Ann Lee"));
    EXPECT_EQ(tipAt(QPoint(team.left() + 2, team.center().y())), QString()) << "the empty start of the box";
    QToolTip::hideText();

    // Priority none: an empty box, no tooltip.
    in.task.edit().priority = TaskPriority::none;
    r->setInputs(in);
    EXPECT_TRUE(r->showsPart(TaskRowPart::priority));
    EXPECT_EQ(r->partRect(TaskRowPart::priority).size(), QSize(TaskRow::kBox, TaskRow::kBox));
    EXPECT_TRUE(r->partToolTip(TaskRowPart::priority).isEmpty());
}

} // namespace
} // namespace tolvik
