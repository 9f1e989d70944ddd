#include "widgets/ui/widget_of.h"

#include "untyped_object.h"
#include "widgets/calendar/calendar_cells_accessible.h"
#include "widgets/calendar/calendar_grid_accessible.h"
#include "widgets/history/doc_history_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/anchored_menu.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

namespace tolvik {
namespace {

TEST(WidgetOf, AnswersAWidgetOnlyForWidgetsAndNeverCallsIntoTheObject)
{
    QObject plain;
    QWidget widget;
    QObject* untyped = test::makeUntypedObject(plain);
    EXPECT_EQ(widgetOf(nullptr), nullptr);
    EXPECT_EQ(widgetOf(&plain), nullptr);
    EXPECT_EQ(widgetOf(untyped), nullptr);
    EXPECT_EQ(widgetOf(&widget), &widget);
    // Through the base a multiply derived widget is reached by: the widget itself, not the base.
    AnchoredMenu menu([](AnchoredMenuController&) { return new QWidget; },
                      [](AnchoredMenuController&) { return QList<QWidget*>(); });
    QObject* asObject = &menu;
    EXPECT_EQ(widgetOf(asObject), static_cast<QWidget*>(&menu));
}

// The application-wide filters of an open menu and a showing snack bar see every object's events,
// QtWebEngine's among them: those pass by untouched (the sanitizer build stopped here before).
TEST(WidgetOf, ApplicationFiltersLetInputToObjectsWithoutTypeInformationPass)
{
    QWidget window;
    window.resize(600, 400);
    auto* menu = new AnchoredMenu([](AnchoredMenuController&) { return new QWidget; },
                                  [](AnchoredMenuController&) { return QList<QWidget*>{new QWidget}; }, {},
                                  &window);
    menu->setGeometry(20, 20, 120, 30);
    auto* overlays = new OverlayHost(&window);
    auto* snacks = new SnackBarHost(overlays);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    menu->open();
    ASSERT_TRUE(menu->isOpen());
    snacks->show(SnackBarRequest{.text = QStringLiteral("Saved"), .durationMs = 0});
    ASSERT_TRUE(snacks->isShowing());

    QObject owner;
    QObject* untyped = test::makeUntypedObject(owner);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(500, 300), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(untyped, &press);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(untyped, &escape);
    // Not a widget of the window: neither the press outside nor the Escape is the menu's.
    EXPECT_TRUE(menu->isOpen());
    EXPECT_TRUE(snacks->isShowing());
}

// A screen reader asks for an interface for every object it meets, QtWebEngine's among them: the
// app's accessibility factories answer none for an object without type information, and read
// nothing of its type to find that out (the history rows' cast crashed here, in __dynamic_cast).
TEST(WidgetOf, AccessibilityFactoriesAnswerNoneForObjectsWithoutTypeInformation)
{
    DocHistoryList history;
    installCalendarGridAccessibility();
    installCalendarCellsAccessibility();
    QObject owner;
    QObject* untyped = test::makeUntypedObject(owner);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(untyped), nullptr);
    QWidget plain;
    QAccessibleInterface* widget = QAccessible::queryAccessibleInterface(&plain);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->object(), &plain);
}

} // namespace
} // namespace tolvik
