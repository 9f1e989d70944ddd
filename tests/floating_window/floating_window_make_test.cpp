#include "floating_window/floating_card_window.h"
#include "floating_window/floating_window_layer.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace tolvik {
namespace {

TEST(FloatingWindowMake, GivesEachStyleItsFlagsAndNeverTakesTheFocusOnShow)
{
    struct Case
    {
        const char* name;
        FloatingWindowStyle style;
        Qt::WindowFlags flags;
    };
    const Qt::WindowFlags floating = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    const Case cases[] = {
        {"card", {Qt::Tool, true}, Qt::Tool | floating},
        {"pill", {Qt::Tool, false}, Qt::Tool | floating | Qt::WindowDoesNotAcceptFocus},
        {"ring", {Qt::Dialog, true}, Qt::Dialog | floating},
    };
    for (const Case& c : cases) {
        // Made as a child, as a window owned by another widget is: it still becomes a window.
        QWidget owner;
        QWidget window(&owner);
        FloatingWindowLayer::make(window, c.style);
        EXPECT_TRUE(window.isWindow()) << c.name;
        EXPECT_EQ(window.windowFlags(), c.flags) << c.name;
        EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating)) << c.name;
        // Made, not lifted: nothing of a lift's desktop hints is asked.
        EXPECT_FALSE(FloatingWindowLayer::state(window).requested) << c.name;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000)) << c.name;
        EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) << c.name;
        EXPECT_EQ(window.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus), !c.style.takesFocus) << c.name;
    }
}

TEST(FloatingWindowMake, KeepOnTopChangesAShownWindowInPlaceAndOnlyThat)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    QWindow* handle = window.windowHandle();
    const WId id = window.winId();
    const Qt::WindowFlags before = window.windowFlags();

    FloatingWindowLayer::keepOnTop(window, true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowHandle(), handle);
    EXPECT_EQ(window.winId(), id);
    EXPECT_EQ(window.windowFlags(), before | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(handle->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(FloatingWindowLayer::state(window).requested);

    FloatingWindowLayer::keepOnTop(window, false);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.winId(), id);
    EXPECT_EQ(window.windowFlags(), before);
    EXPECT_FALSE(handle->flags().testFlag(Qt::WindowStaysOnTopHint));

    // Asked of a widget inside a window, it acts on that window.
    auto* inner = new QWidget(&window);
    FloatingWindowLayer::keepOnTop(*inner, true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(inner->isWindow());
}

class FloatingCardProbe : public FloatingCardWindow
{
public:
    FloatingCardProbe() : FloatingCardWindow({Qt::Tool, true}, 16) { setFixedSize(200, 80); }
};

TEST(FloatingCardWindow, SitsAtTheTopRightOfTheScreenAndFollowsADrag)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    FloatingCardProbe card;
    EXPECT_EQ(card.windowFlags(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(card.testAttribute(Qt::WA_TranslucentBackground));
    card.placeOnScreen();
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card, 10000));
    const QRect area = screen->availableGeometry();
    EXPECT_TRUE(test::pumpUntil([&] { return card.pos() == QPoint(area.right() - 200 - 16, area.top() + 16); }))
        << card.pos().x() << "," << card.pos().y();

    // Pressed at one spot and moved with the button held, the card goes with the pointer.
    const QPoint start = card.pos();
    const QPointF inside(20, 30);
    QMouseEvent press(QEvent::MouseButtonPress, inside, card.mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &press);
    const QPointF to = card.mapToGlobal(inside) + QPointF(-40, 25);
    QMouseEvent move(QEvent::MouseMove, inside, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &move);
    EXPECT_TRUE(test::pumpUntil([&] { return card.pos() == start + QPoint(-40, 25); }))
        << card.pos().x() << "," << card.pos().y();

    // A move without the button held is not a drag.
    const QPoint dropped = card.pos();
    QMouseEvent hover(QEvent::MouseMove, inside, to + QPointF(30, 30), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&card, &hover);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.pos(), dropped);
}

} // namespace
} // namespace tolvik
