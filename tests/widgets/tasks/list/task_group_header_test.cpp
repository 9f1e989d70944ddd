#include "widgets/tasks/list/task_group_header.h"

#include "widgets/tasks/row/task_colors.h"
#include "widgets/tasks/row/task_drag.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

TaskGroup groupHeaderGroup(std::optional<TaskStatus> status, std::optional<TaskPriority> priority = std::nullopt)
{
    TaskGroup group;
    group.key = QStringLiteral("g");
    group.title = QStringLiteral("In Progress");
    group.tasks = {Task(), Task(), Task()};
    group.meta.status = status;
    group.meta.priority = priority;
    return group;
}

// Sends a drag of a task over the header as a drag would; returns whether it was accepted.
bool groupHeaderDragEnter(TaskGroupHeader& header, QMimeData& data)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&header, &enter);
    return enter.isAccepted();
}

bool groupHeaderDrop(TaskGroupHeader& header, QMimeData& data)
{
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&header, &drop);
    return drop.isAccepted();
}

} // namespace

TEST(TaskGroupHeaderTest, TheDotTakesTheStatusColourElseThePriorityElseNone)
{
    TaskGroupHeader status(groupHeaderGroup(TaskStatus::inProgress, TaskPriority::urgent));
    EXPECT_EQ(status.dotColor(), taskStatusColor(TaskStatus::inProgress));
    TaskGroupHeader priority(groupHeaderGroup(std::nullopt, TaskPriority::urgent));
    EXPECT_EQ(priority.dotColor(), taskPriorityColor(TaskPriority::urgent));
    EXPECT_NE(priority.dotColor(), status.dotColor());
    TaskGroupHeader plain(groupHeaderGroup(std::nullopt));
    EXPECT_EQ(plain.dotColor(), std::nullopt);
    EXPECT_LT(plain.sizeHint().width(), status.sizeHint().width()) << "no dot: the title comes first";
    EXPECT_EQ(status.count(), 3);
}

TEST(TaskGroupHeaderTest, APlainLabelIsNeverDimmedHighlightedOrADropTarget)
{
    TaskGroupHeader header(groupHeaderGroup(TaskStatus::todo));
    int asked = 0;
    header.setWillAccept([&] {
        ++asked;
        return true;
    });
    QSignalSpy entered(&header, &TaskGroupHeader::dragEntered);
    QSignalSpy dropped(&header, &TaskGroupHeader::taskDropped);
    header.setBlocked(true);
    header.setDropTarget(true);
    EXPECT_DOUBLE_EQ(header.drawnOpacity(), 1.0);
    EXPECT_EQ(header.graphicsEffect(), nullptr);
    EXPECT_FALSE(header.isDropTarget());
    EXPECT_FALSE(header.isHighlighted());
    EXPECT_FALSE(header.acceptDrops());
    EXPECT_EQ(header.toggleButton(), nullptr);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&header);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Heading);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("In Progress"));

    std::unique_ptr<QMimeData> data(taskDragMimeData(QStringLiteral("t9")));
    EXPECT_FALSE(groupHeaderDragEnter(header, *data));
    EXPECT_FALSE(groupHeaderDrop(header, *data));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(entered.count(), 0);
    EXPECT_EQ(dropped.count(), 0);
}

TEST(TaskGroupHeaderTest, WithoutAWillAcceptAnswerEveryDraggedTaskIsRefused)
{
    TaskGroupHeader header(groupHeaderGroup(TaskStatus::todo), TaskGroupHeaderOptions{true, false, std::nullopt});
    QSignalSpy entered(&header, &TaskGroupHeader::dragEntered);
    QSignalSpy dropped(&header, &TaskGroupHeader::taskDropped);
    std::unique_ptr<QMimeData> data(taskDragMimeData(QStringLiteral("t9")));
    EXPECT_TRUE(header.acceptDrops());
    EXPECT_FALSE(groupHeaderDragEnter(header, *data));
    EXPECT_FALSE(groupHeaderDrop(header, *data));
    EXPECT_EQ(entered.count(), 0);
    EXPECT_EQ(dropped.count(), 0);

    // A refusing answer is the same as none.
    header.setWillAccept([] { return false; });
    EXPECT_FALSE(groupHeaderDragEnter(header, *data));
    EXPECT_EQ(entered.count(), 0);
}

TEST(TaskGroupHeaderTest, AnAcceptedTaskEntersDropsWithItsIdAndLeaves)
{
    TaskGroupHeader header(groupHeaderGroup(TaskStatus::todo), TaskGroupHeaderOptions{true, false, std::nullopt});
    header.setWillAccept([] { return true; });
    QSignalSpy entered(&header, &TaskGroupHeader::dragEntered);
    QSignalSpy left(&header, &TaskGroupHeader::dragLeft);
    QSignalSpy dropped(&header, &TaskGroupHeader::taskDropped);

    QMimeData notATask;
    notATask.setText(QStringLiteral("t9"));
    EXPECT_FALSE(groupHeaderDragEnter(header, notATask)) << "only dragged tasks";
    EXPECT_EQ(entered.count(), 0);

    std::unique_ptr<QMimeData> data(taskDragMimeData(QStringLiteral("t9")));
    EXPECT_TRUE(groupHeaderDragEnter(header, *data));
    EXPECT_EQ(entered.count(), 1);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&header, &leave);
    EXPECT_EQ(left.count(), 1);

    EXPECT_TRUE(groupHeaderDragEnter(header, *data));
    EXPECT_TRUE(groupHeaderDrop(header, *data));
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.first().first().toString(), QStringLiteral("t9"));

    header.setDropTarget(true);
    EXPECT_TRUE(header.isHighlighted());
    header.setBlocked(true);
    EXPECT_DOUBLE_EQ(header.drawnOpacity(), 0.4);
    ASSERT_NE(header.graphicsEffect(), nullptr);
    header.setBlocked(false);
    EXPECT_DOUBLE_EQ(header.drawnOpacity(), 1.0);
    EXPECT_EQ(header.graphicsEffect(), nullptr);
}

TEST(TaskGroupHeaderTest, TheChevronTogglesAndTheTitleOpensWhenBothAreGiven)
{
    TaskGroupHeader whole(groupHeaderGroup(TaskStatus::todo), TaskGroupHeaderOptions{true, false, std::nullopt});
    QSignalSpy wholeToggled(&whole, &TaskGroupHeader::toggleRequested);
    ASSERT_NE(whole.toggleButton(), nullptr);
    EXPECT_EQ(whole.openButton(), nullptr);
    whole.toggleButton()->activate();
    EXPECT_EQ(wholeToggled.count(), 1);

    TaskGroupHeader split(groupHeaderGroup(TaskStatus::todo), TaskGroupHeaderOptions{true, true, std::nullopt});
    QSignalSpy toggled(&split, &TaskGroupHeader::toggleRequested);
    QSignalSpy opened(&split, &TaskGroupHeader::openRequested);
    ASSERT_NE(split.openButton(), nullptr);
    EXPECT_EQ(split.toggleButton()->accessibleName(), QStringLiteral("Collapse In Progress"));
    QAccessibleInterface* chevron = QAccessible::queryAccessibleInterface(split.toggleButton());
    ASSERT_NE(chevron, nullptr);
    EXPECT_EQ(chevron->role(), QAccessible::Button);
    EXPECT_TRUE(chevron->state().expandable);
    EXPECT_TRUE(chevron->state().expanded);
    split.setCollapsed(true);
    EXPECT_EQ(split.toggleButton()->accessibleName(), QStringLiteral("Expand In Progress"));
    EXPECT_FALSE(chevron->state().expanded);
    split.openButton()->activate();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(toggled.count(), 0);
    split.toggleButton()->activate();
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(split.openButton()->accessibleName(), QStringLiteral("In Progress")) << "as written, not upper-cased";
}

TEST(TaskGroupHeaderTest, NarrowWindowsGiveAToggleableHeaderAFingersHeight)
{
    struct Case
    {
        int windowWidth;
        bool toggleable;
        std::optional<int> rowHeight;
        bool atLeastTouch;
    };
    const std::vector<Case> cases = {
        {700, true, std::nullopt, true},
        {1000, true, std::nullopt, false},
        {700, false, std::nullopt, false},
        {700, true, 32, false},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* header = new TaskGroupHeader(groupHeaderGroup(TaskStatus::todo),
                                           TaskGroupHeaderOptions{c.toggleable, false, c.rowHeight});
        column->addWidget(header);
        column->addStretch();
        window.resize(c.windowWidth, 400);
        window.show();
        QApplication::processEvents();
        const QString what = QStringLiteral("%1 wide, toggleable %2").arg(c.windowWidth).arg(c.toggleable);
        if (c.atLeastTouch)
            EXPECT_GE(header->height(), 44) << what.toStdString();
        else
            EXPECT_LT(header->height(), 44) << what.toStdString();
        if (c.rowHeight)
            EXPECT_GE(header->height(), *c.rowHeight);
    }
}

TEST(TaskGroupHeaderTest, ATrailingControlTakesTheRowHeight)
{
    TaskGroupHeader header(groupHeaderGroup(TaskStatus::todo), TaskGroupHeaderOptions{true, false, 36});
    auto* add = new QWidget;
    add->setObjectName(QStringLiteral("add"));
    header.setTrailing(add);
    EXPECT_EQ(header.trailing(), add);
    EXPECT_EQ(add->parentWidget(), &header);
    EXPECT_EQ(add->minimumHeight(), 36);
    EXPECT_EQ(add->maximumHeight(), 36);
}

} // namespace tolvik
