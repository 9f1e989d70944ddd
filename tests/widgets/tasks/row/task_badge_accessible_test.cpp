// Task headings and expand buttons as screen readers hear them.
#include "widgets/tasks/row/task_badge_accessible.h"

#include <QAccessible>
#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskBadgeAccessible, MarkedWidgetsGetTheirRoleAndOtherObjectsAreLeftToQt)
{
    QWidget window;
    auto* heading = new QWidget(&window);
    auto* toggle = new QWidget(&window);
    auto* plain = new QWidget(&window);
    QObject notAWidget;
    markTaskHeading(heading);
    markTaskExpandable(toggle, true);

    QAccessibleInterface* headingFace = QAccessible::queryAccessibleInterface(heading);
    ASSERT_NE(headingFace, nullptr);
    EXPECT_EQ(headingFace->role(), QAccessible::Heading);

    QAccessibleInterface* toggleFace = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(toggleFace, nullptr);
    EXPECT_EQ(toggleFace->role(), QAccessible::Button);
    EXPECT_TRUE(toggleFace->state().expandable);
    EXPECT_TRUE(toggleFace->state().expanded);
    markTaskExpandable(toggle, false);
    EXPECT_FALSE(toggleFace->state().expanded);
    EXPECT_TRUE(toggleFace->state().collapsed);

    QAccessibleInterface* plainFace = QAccessible::queryAccessibleInterface(plain);
    ASSERT_NE(plainFace, nullptr);
    EXPECT_NE(plainFace->role(), QAccessible::Heading);
    EXPECT_FALSE(plainFace->state().expandable);
    // A non-widget is not taken for one.
    QAccessibleInterface* objectFace = QAccessible::queryAccessibleInterface(&notAWidget);
    EXPECT_TRUE(objectFace == nullptr || objectFace->role() != QAccessible::Button);
}

} // namespace
} // namespace tolvik
