#include "core/theme/app_tokens.h"
#include "support/fakes/fake_clock.h"
#include "control_test_support.h"
#include "support/pump_until.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/focus_wheel_slider.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

class ProbeControl : public AppInteraction
{
public:
    using AppInteraction::AppInteraction;
    QSize own{60, 24};

protected:
    QSize contentSize() const override { return own; }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&) override
    {
        painter.fillRect(box, Qt::black);
    }
};

// A top-level window of a given width holding one probe.
struct ProbeWindow
{
    explicit ProbeWindow(int width)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        probe = new ProbeControl;
        QObject::connect(probe, &AppInteraction::tapped, [this] { ++taps; });
        layout->addWidget(probe);
        other = new ProbeControl;
        layout->addWidget(other);
        window.resize(width, 200);
        window.show();
    }
    QWidget window;
    ProbeControl* probe;
    ProbeControl* other;
    int taps = 0;
};

TEST(Foundations, RadiusLadderFollowsThePacksInputRadius)
{
    test::ThemeGuard theme;
    const AppRadii modern = AppRadii::current();
    const double expected[] = {6, 8, 10, 14, 18, 22, 26};
    const double got[] = {modern.radiusSm(), modern.radiusMd(), modern.base(), modern.radiusXl(),
                          modern.radius2xl(), modern.radius3xl(), modern.radius4xl()};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(got[i], expected[i]) << i;

    ThemeController::instance().setThemePack(QStringLiteral("game_of_life"));
    EXPECT_EQ(AppRadii::current().radius4xl(), 0);
}

TEST(Foundations, PaneBorderRingAndPillPadding)
{
    test::ThemeGuard theme;
    EXPECT_DOUBLE_EQ(appPaneBorderWidth(2.0, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(appPaneBorderWidth(1.0, 0.5), 1.0);
    QWidget w;
    ThemeController::instance().setThemePack(QStringLiteral("game_of_life"));
    EXPECT_DOUBLE_EQ(appPaneBorderWidth(&w), 2.0);
    EXPECT_EQ(appPaneBorderColor(currentTokens()), currentTokens().colors.separator);

    EXPECT_EQ(pillPadding(QMargins(2, 3, 5, 7)), QMargins(6, 3, 9, 7));

    const ShadowList ring = appFocusRing(Qt::red);
    ASSERT_EQ(ring.size(), 1);
    EXPECT_EQ(ring[0].spread, 3);
    EXPECT_EQ(ring[0].blurRadius, 0);
    EXPECT_EQ(ring[0].offset, QPointF(0, 0));
    EXPECT_EQ(appFocusRing(Qt::red, 2)[0].spread, 2);
}

TEST(AppInteraction, DisabledHasNoClickCursorFocusTouchBoxOrTap)
{
    ProbeWindow w(600);
    ProbeControl* p = w.probe;
    p->setInteractionEnabled(false);
    EXPECT_FALSE(p->isInteractive());
    EXPECT_EQ(p->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(p->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(p->sizeHint(), QSize(60, 24)); // no touch box when disabled by default
    test::sendEnter(p);
    QTest::mouseClick(p, Qt::LeftButton);
    EXPECT_EQ(p->state(), AppInteractionState{});

    p->setTouchTarget(true);
    EXPECT_EQ(p->sizeHint(), QSize(60, 44));
    EXPECT_EQ(w.taps, 0);

    p->setInteractionEnabled(true);
    EXPECT_TRUE(p->isInteractive());
    EXPECT_EQ(p->cursor().shape(), Qt::PointingHandCursor);
    p->setCursorOverride(Qt::IBeamCursor);
    EXPECT_EQ(p->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseClick(p, Qt::LeftButton);
    EXPECT_EQ(w.taps, 1);
}

TEST(AppInteraction, TouchBoxBelowDesktopWidthUnlessAScopeTurnsItOff)
{
    ProbeWindow narrow(600);
    EXPECT_TRUE(narrow.probe->touchLayout());
    EXPECT_EQ(narrow.probe->sizeHint(), QSize(60, 44));
    QApplication::processEvents();
    // Kept its own height, centred in the box.
    EXPECT_EQ(narrow.probe->contentRect().height(), 24);
    EXPECT_EQ(narrow.probe->contentRect().top(), (narrow.probe->height() - 24) / 2.0);

    ProbeWindow wide(1000);
    EXPECT_FALSE(wide.probe->touchLayout());
    EXPECT_EQ(wide.probe->sizeHint(), QSize(60, 24));
    wide.window.resize(700, 200);
    EXPECT_EQ(wide.probe->sizeHint(), QSize(60, 44));

    TouchLayoutScope::set(&narrow.window, false);
    EXPECT_FALSE(narrow.probe->touchLayout());
    EXPECT_EQ(narrow.probe->sizeHint(), QSize(60, 24));
    TouchLayoutScope::set(&wide.window, true);
    wide.window.resize(1200, 200);
    EXPECT_TRUE(wide.probe->touchLayout());
    TouchLayoutScope::clear(&wide.window);
    EXPECT_FALSE(wide.probe->touchLayout());
}

TEST(AppInteraction, FillWidthStretchesTheControlAcrossItsBox)
{
    ProbeWindow w(600);
    w.probe->setFillWidth(true);
    w.window.resize(601, 200);
    QApplication::processEvents();
    EXPECT_EQ(w.probe->contentRect().width(), w.probe->width());
    EXPECT_GT(w.probe->width(), 60);
}

TEST(AppInteraction, PointerPressAndTap)
{
    ProbeWindow w(1000);
    ProbeControl* p = w.probe;
    test::sendEnter(p);
    EXPECT_TRUE(p->state().hovered);
    QTest::mousePress(p, Qt::LeftButton);
    EXPECT_TRUE(p->state().pressed);
    EXPECT_EQ(w.taps, 0);
    QTest::mouseRelease(p, Qt::LeftButton);
    EXPECT_FALSE(p->state().pressed);
    EXPECT_EQ(w.taps, 1);
    // Released outside: no tap.
    QTest::mousePress(p, Qt::LeftButton);
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(w.taps, 1);
    // Other buttons do nothing.
    QTest::mouseClick(p, Qt::RightButton);
    EXPECT_EQ(w.taps, 1);
    // A click does not give keyboard focus, so no ring.
    EXPECT_FALSE(p->hasFocus());
    EXPECT_FALSE(p->state().focused);
    test::sendLeave(p);
    EXPECT_FALSE(p->state().hovered);
}

TEST(AppInteraction, FocusRingOnlyForKeyboardFocusAndKeysActivate)
{
    ProbeWindow w(1000);
    ProbeControl* p = w.probe;
    test::sendFocus(p, QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_TRUE(p->state().focused);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(p, key);
    EXPECT_EQ(w.taps, 3);
    QTest::keyClick(p, Qt::Key_A);
    EXPECT_EQ(w.taps, 3);

    test::sendFocus(p, QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_FALSE(p->state().focused);
    test::sendFocus(p, QEvent::FocusIn, Qt::MouseFocusReason);
    EXPECT_FALSE(p->state().focused);
    test::sendFocus(p, QEvent::FocusIn, Qt::BacktabFocusReason);
    EXPECT_TRUE(p->state().focused);
    // A click never takes focus; only the keyboard does.
    EXPECT_EQ(p->focusPolicy(), Qt::TabFocus);
}

// Focus given by code (setFocus(), window activation) shows no ring; a ring the
// keyboard gave comes back with the window.
TEST(AppInteraction, FocusFromCodeOrWindowActivationShowsNoRing)
{
    ProbeWindow w(1000);
    ProbeControl* p = w.probe;
    for (Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::ActiveWindowFocusReason, Qt::PopupFocusReason,
                                   Qt::MenuBarFocusReason}) {
        test::sendFocus(p, QEvent::FocusIn, reason);
        EXPECT_FALSE(p->state().focused) << reason;
        test::sendFocus(p, QEvent::FocusOut, Qt::OtherFocusReason);
    }
    test::sendFocus(p, QEvent::FocusIn, Qt::ShortcutFocusReason);
    EXPECT_TRUE(p->state().focused);
    test::sendFocus(p, QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(p->state().focused);
    test::sendFocus(p, QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(p->state().focused);
    // Once gone by a click elsewhere, activation does not bring it back.
    test::sendFocus(p, QEvent::FocusOut, Qt::MouseFocusReason);
    test::sendFocus(p, QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(p->state().focused);

    // A real window: activating it focuses its first control without a ring.
    QWidget window;
    auto* first = new ProbeControl(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::tryUntil([&] { return bool(first->hasFocus()); }, 1000));
    EXPECT_FALSE(first->state().focused);
    first->setFocus();
    EXPECT_FALSE(first->state().focused);
}

TEST(AppInteraction, BecomingDisabledReportsNoStateAtOnce)
{
    ProbeWindow w(1000);
    ProbeControl* p = w.probe;
    test::sendEnter(p);
    QTest::mousePress(p, Qt::LeftButton);
    ASSERT_TRUE(p->state().pressed);
    p->setInteractionEnabled(false);
    EXPECT_EQ(p->state(), AppInteractionState{});
    EXPECT_EQ(p->hotProgress(), 0);
    // The stored press is gone too: enabling again does not bring it back.
    p->setInteractionEnabled(true);
    EXPECT_FALSE(p->state().pressed);
}

TEST(AppInteraction, StateChangesEaseOverTheKitsDuration)
{
    test::FakeClock clock;
    ProbeWindow w(1000);
    ProbeControl* p = w.probe;
    test::sendEnter(p);
    EXPECT_EQ(p->hotProgress(), 0);
    clock.advanceMs(80);
    EXPECT_GT(p->hotProgress(), 0.3);
    EXPECT_LT(p->hotProgress(), 0.7);
    clock.advanceMs(100);
    EXPECT_EQ(p->hotProgress(), 1);
    test::sendLeave(p);
    clock.advanceMs(200);
    EXPECT_EQ(p->hotProgress(), 0);
}


// An area that paints no focus of its own (a transcript list, a slider) shows the kit's ring round
// itself while the keyboard gave it focus, and nothing for a click or focus from code.
TEST(KeyboardFocusRing, AListOrSliderTheKeyboardFocusedIsRingedOnEverySide)
{
    QWidget window;
    window.resize(400, 300);
    auto* column = new QVBoxLayout(&window);
    auto* list = new KeyedList(&window);
    list->setFocusPolicy(Qt::StrongFocus);
    auto* slider = new FocusWheelSlider(Qt::Horizontal, &window);
    column->addWidget(list, 1);
    column->addWidget(slider);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Activation gave the first of them focus, not by the keyboard.
    if (QWidget* first = QApplication::focusWidget())
        first->clearFocus();
    const QColor ring = currentTokens().focusRing();
    const auto ringed = [&window, ring](QWidget* target) {
        QCoreApplication::processEvents();
        const QRect box(target->mapTo(&window, QPoint(0, 0)), target->size());
        const QImage shot = window.grab(box).toImage();
        const int midX = shot.width() / 2;
        const int midY = shot.height() / 2;
        for (const QPoint at : {QPoint(midX, 0), QPoint(midX, shot.height() - 1), QPoint(0, midY),
                                QPoint(shot.width() - 1, midY)})
            if (shot.pixelColor(at) != ring)
                return false;
        return true;
    };
    for (QWidget* target : {static_cast<QWidget*>(list), static_cast<QWidget*>(slider)}) {
        SCOPED_TRACE(target->metaObject()->className());
        target->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(ringed(target));
        target->clearFocus();
        EXPECT_FALSE(ringed(target));
        for (Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::OtherFocusReason}) {
            target->setFocus(reason);
            EXPECT_FALSE(ringed(target)) << reason;
            target->clearFocus();
        }
        target->setFocus(Qt::BacktabFocusReason);
        EXPECT_TRUE(ringed(target));
        target->clearFocus();
    }
    // Growing while ringed, the ring follows the edge.
    list->setFocus(Qt::TabFocusReason);
    window.resize(500, 360);
    EXPECT_TRUE(ringed(list));
}

} // namespace
} // namespace tolvik
