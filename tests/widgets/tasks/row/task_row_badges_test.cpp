#include "models/tasks/list/subtask_progress.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_assignee_stack.h"
#include "widgets/tasks/row/task_badge_painter.h"
#include "widgets/tasks/row/task_expand_button.h"
#include "widgets/tasks/row/task_meta_label.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace tolvik {

namespace {

Task rowBadgesTask(std::optional<qint64> count, std::optional<qint64> done, QStringList subtaskIds = {})
{
    TaskData data;
    data.id = QStringLiteral("t1");
    data.subtaskCount = count;
    data.subtaskDoneCount = done;
    data.subtaskIds = std::move(subtaskIds);
    return Task(std::move(data));
}

Task rowBadgesSubtask(const char* id, TaskStatus status)
{
    TaskData data;
    data.id = QString::fromLatin1(id);
    data.status = status;
    return Task(std::move(data));
}

QList<TaskAssignment> rowBadgesAssignees(int n)
{
    QList<TaskAssignment> list;
    for (int i = 0; i < n; ++i) {
        TaskAssignment a;
        a.id = QStringLiteral("as%1").arg(i);
        a.actorId = QStringLiteral("user-%1").arg(i);
        if (i % 2 == 0)
            a.userName = QStringLiteral("Person %1").arg(i);
        list.append(a);
    }
    return list;
}

} // namespace

// The children the store holds are the count every view shows: the server's count of a listed
// task goes stale once a child is added, moved or finished here.
TEST(SubtaskProgressTest, CountsComeFromLoadedSubtasksThenTheServerThenIds)
{
    const QList<Task> loaded = {rowBadgesSubtask("a", TaskStatus::done), rowBadgesSubtask("b", TaskStatus::todo),
                                rowBadgesSubtask("c", TaskStatus::cancelled)};
    struct Case
    {
        const char* what;
        Task task;
        bool rowPassesSubtasks;
        SubtaskProgress expected;
    };
    const std::vector<Case> cases = {
        {"a stale total under the loaded subtasks", rowBadgesTask(5, std::nullopt), true, {1, 3}},
        {"a card of ids only", rowBadgesTask(std::nullopt, std::nullopt, {"x", "y"}), false, {0, 2}},
        {"what is loaded wins over both counts", rowBadgesTask(4, 3, {"x"}), true, {1, 3}},
        {"both counts without loaded subtasks", rowBadgesTask(4, 3, {"x"}), false, {3, 4}},
        {"loaded subtasks win over the ids", rowBadgesTask(std::nullopt, std::nullopt, {"x"}), true, {1, 3}},
        {"a card with a done count and ids", rowBadgesTask(std::nullopt, 2, {"x", "y", "z"}), false, {2, 3}},
    };
    for (const Case& c : cases) {
        const SubtaskProgress got = c.rowPassesSubtasks ? subtaskProgressOf(c.task, loaded) : subtaskProgressOf(c.task);
        EXPECT_EQ(got.done, c.expected.done) << c.what;
        EXPECT_EQ(got.total, c.expected.total) << c.what;
    }
}

TEST(TaskSubtaskCountTest, ShowsDoneOfTotalWithTheSpelledOutTooltip)
{
    TaskSubtaskCount count(2, 5);
    EXPECT_EQ(count.text(), QStringLiteral("2/5"));
    EXPECT_EQ(count.toolTip(), QStringLiteral("2 of 5 subtasks done"));
    EXPECT_EQ(count.glyph(), char32_t(0xE0E2));
    const int before = count.sizeHint().width();
    count.setCounts(12, 15);
    EXPECT_EQ(count.text(), QStringLiteral("12/15"));
    EXPECT_GT(count.sizeHint().width(), before) << "as narrow as its content";
}

TEST(TaskAssigneeStackTest, ShowsThreeAvatarsAndTheRestInABubbleAtExactWidths)
{
    struct Case
    {
        int assignees;
        int avatars;
        QString overflow;
        QSize size;
    };
    const std::vector<Case> cases = {
        {0, 0, {}, {0, 0}},
        {1, 1, {}, {20, 20}},
        {3, 3, {}, {48, 20}},
        {4, 3, QStringLiteral("+1"), {62, 20}},
        {5, 3, QStringLiteral("+2"), {62, 20}},
    };
    for (const Case& c : cases) {
        TaskAssigneeStack stack(rowBadgesAssignees(c.assignees));
        EXPECT_EQ(stack.avatars().size(), c.avatars) << c.assignees;
        EXPECT_EQ(stack.overflowText(), c.overflow) << c.assignees;
        EXPECT_EQ(stack.sizeHint(), c.size) << c.assignees;
        EXPECT_EQ(stack.findChild<QWidget*>(QStringLiteral("taskAssigneeOverflow")) != nullptr, !c.overflow.isEmpty());
        for (int j = 0; j < stack.avatars().size(); ++j)
            EXPECT_EQ(stack.avatars()[j]->geometry(), QRect(14 * j, 0, 20, 20)) << c.assignees << " at " << j;
    }
}

TEST(TaskAssigneeStackTest, LaterCirclesLieOverEarlierOnesAndNamesFallBackToIds)
{
    TaskAssigneeStack stack(rowBadgesAssignees(5));
    // Children later in the list are drawn on top.
    const QObjectList& children = stack.children();
    const auto* bubble = stack.findChild<QWidget*>(QStringLiteral("taskAssigneeOverflow"));
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->geometry(), QRect(42, 0, 20, 20));
    EXPECT_GT(children.indexOf(const_cast<QWidget*>(bubble)), children.indexOf(stack.avatars()[2]));
    EXPECT_GT(children.indexOf(stack.avatars()[2]), children.indexOf(stack.avatars()[1]));
    EXPECT_EQ(stack.avatars()[0]->toolTip(), QStringLiteral("Person 0"));
    EXPECT_EQ(stack.avatars()[1]->toolTip(), QStringLiteral("user-1"));

    // A name is shown as written, never as markup.
    QList<TaskAssignment> marked = rowBadgesAssignees(1);
    marked[0].userName = QStringLiteral("<b>Bo</b>");
    TaskAssigneeStack markedStack(marked);
    EXPECT_TRUE(markedStack.avatars()[0]->toolTip().contains(QStringLiteral("&lt;b&gt;Bo&lt;/b&gt;")))
        << markedStack.avatars()[0]->toolTip().toStdString();

    stack.setAssignees(rowBadgesAssignees(2));
    EXPECT_EQ(stack.findChild<QWidget*>(QStringLiteral("taskAssigneeOverflow")), nullptr);
    EXPECT_EQ(stack.size(), QSize(34, 20));
}

TEST(TaskBadgePainterTest, PaintsRowsWithoutBuildingFontsAgain)
{
    TaskBadgePainter badges;
    QImage image(120, 24, QImage::Format_ARGB32_Premultiplied);
    const QList<TaskAssignment> five = rowBadgesAssignees(5);
    QList<TaskAssignment> withAgent = rowBadgesAssignees(2);
    withAgent[1].actorKind = QStringLiteral("agent");
    auto paintRows = [&](int rows) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (int i = 0; i < rows; ++i) {
            EXPECT_EQ(badges.paintAssigneeStack(painter, QPointF(0, 2), i % 2 ? five : withAgent, currentTokens()),
                      i % 2 ? 62 : 34);
            EXPECT_GT(badges.paintSubtaskCount(painter, QPointF(70, 4), SubtaskProgress{i % 5, 5}, currentTokens()), 16);
        }
        EXPECT_EQ(badges.paintAssigneeStack(painter, QPointF(0, 2), {}, currentTokens()), 0);
    };
    paintRows(10);
    const int fonts = badges.fontsCreated();
    const int pictures = badges.picturesCreated();
    EXPECT_GT(pictures, 0);
    paintRows(50);
    EXPECT_EQ(badges.fontsCreated(), fonts) << "fonts are kept per size and initials, not made per paint";
    EXPECT_EQ(badges.picturesCreated(), pictures) << "each badge is drawn once and kept";
    // The fifth assignee's bubble ends the stack at 62 points.
    EXPECT_GT(qAlpha(image.pixel(52, 12)), 0);
    EXPECT_EQ(qAlpha(image.pixel(64, 12)), 0);
}

TEST(TaskExpandButtonTest, TurnsDownWhileExpandedAndAsksToToggleOnTapAndKeys)
{
    test::FakeClock clock;
    TaskExpandButton button(false);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Expand subtasks"));
    EXPECT_DOUBLE_EQ(button.turnDegrees(), 0);
    int toggles = 0;
    QObject::connect(&button, &TaskExpandButton::toggled, [&] { ++toggles; });
    button.resize(button.sizeHint());
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    button.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(toggles, 3);
    EXPECT_FALSE(button.isExpanded()) << "the owner decides";

    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Button);
    EXPECT_FALSE(spoken->state().expanded);
    button.setExpanded(true);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Collapse subtasks"));
    EXPECT_TRUE(spoken->state().expanded);
    EXPECT_TRUE(spoken->state().expandable);
    clock.advanceMs(75);
    EXPECT_GT(button.turnDegrees(), 0);
    EXPECT_LT(button.turnDegrees(), 90);
    clock.advanceMs(100);
    EXPECT_DOUBLE_EQ(button.turnDegrees(), 90);
}

} // namespace tolvik
