#include "support/fakes/fake_clock.h"
#include "widgets/ui/motion/gesture.h"
#include "widgets/ui/motion/hover_reveal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>

#include <memory>

namespace tolvik {
namespace {

// Test pointers, alive only while a test runs (the application outlives them).
struct MotionDevices
{
    QPointingDevice touch{QStringLiteral("test touch"), 9001, QInputDevice::DeviceType::TouchScreen,
                          QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0};
    QPointingDevice mouse{QStringLiteral("test mouse"), 9002, QInputDevice::DeviceType::Mouse,
                          QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3};
};

void motionSend(QWidget* w, QEvent::Type type, QPointF at, const QPointingDevice* device)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier, device);
    QApplication::sendEvent(w, &event);
}

TEST(SwipeStep, DistanceOrVelocityDecidesTheLens)
{
    struct Case { double distance; double velocity; std::optional<int> step; };
    const Case cases[] = {
        {-40, -700, 1},          // short but fast to the left: next lens
        {-40, -100, std::nullopt}, // short and slow
        {60, -200, -1},          // far to the right with a leftward flick: distance wins
        {-56, 0, 1},             // exactly the distance
        {0, 600, -1},            // exactly the speed, to the right
        {0, 0, std::nullopt},
        {10, -599, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(swipeStep(c.distance, c.velocity), c.step) << c.distance << " " << c.velocity;
}

TEST(TapOrLongPress, HeldPressSwallowsTheTapShortPressTaps)
{
    test::FakeClock clock;
    TapOrLongPressGestureRecognizer recognizer;
    int taps = 0, longPresses = 0;
    QObject::connect(&recognizer, &TapOrLongPressGestureRecognizer::tapped, [&] { ++taps; });
    QObject::connect(&recognizer, &TapOrLongPressGestureRecognizer::longPressed, [&] { ++longPresses; });

    recognizer.pointerDown({5, 5});
    clock.advanceMs(500);
    EXPECT_EQ(longPresses, 1);
    recognizer.pointerUp();
    EXPECT_EQ(taps, 0);

    recognizer.pointerDown({5, 5});
    clock.advanceMs(300);
    recognizer.pointerUp();
    EXPECT_EQ(taps, 1);
    clock.advanceMs(500);
    EXPECT_EQ(longPresses, 1); // timer gone with the release

    // Moving away rejects: neither fires.
    recognizer.pointerDown({5, 5});
    recognizer.pointerMove({40, 5});
    clock.advanceMs(600);
    recognizer.pointerUp();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(longPresses, 1);

    // With long press off no timer runs and a held press still taps.
    TapOrLongPressGestureRecognizer tapOnly;
    tapOnly.setLongPressEnabled(false);
    int tapOnlyTaps = 0;
    QObject::connect(&tapOnly, &TapOrLongPressGestureRecognizer::tapped, [&] { ++tapOnlyTaps; });
    tapOnly.pointerDown({0, 0});
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advanceMs(800);
    tapOnly.pointerUp();
    EXPECT_EQ(tapOnlyTaps, 1);
}

TEST(TapOrLongPress, DisposedRecognizerCancelsItsTimer)
{
    test::FakeClock clock;
    int longPresses = 0;
    {
        TapOrLongPressGestureRecognizer recognizer;
        QObject::connect(&recognizer, &TapOrLongPressGestureRecognizer::longPressed, [&] { ++longPresses; });
        recognizer.pointerDown({0, 0});
    }
    clock.advanceMs(1000);
    EXPECT_EQ(longPresses, 0);
}

TEST(CoarseLongPress, FingerOpensAtItsPositionMouseDoesNothing)
{
    MotionDevices devices;
    test::FakeClock clock;
    QWidget row;
    row.resize(200, 40);
    std::optional<QPointF> openedAt;
    auto* longPress = new CoarseLongPress(&row);
    QObject::connect(longPress, &CoarseLongPress::longPressed, [&](QPointF global) { openedAt = global; });

    motionSend(&row, QEvent::MouseButtonPress, {10, 10}, &devices.mouse);
    clock.advanceMs(800);
    motionSend(&row, QEvent::MouseButtonRelease, {10, 10}, &devices.mouse);
    EXPECT_FALSE(openedAt.has_value());

    motionSend(&row, QEvent::MouseButtonPress, {30, 12}, &devices.touch);
    clock.advanceMs(499);
    EXPECT_FALSE(openedAt.has_value());
    clock.advanceMs(1);
    ASSERT_TRUE(openedAt.has_value());
    EXPECT_EQ(*openedAt, row.mapToGlobal(QPointF(30, 12)));
}

TEST(FinePointerDraggable, MouseDragsOnFirstMoveTouchNever)
{
    MotionDevices devices;
    QWidget card;
    card.resize(100, 40);
    int drags = 0;
    new FinePointerDraggable(&card, [&](QWidget* source) {
        EXPECT_EQ(source, &card);
        ++drags;
    });
    motionSend(&card, QEvent::MouseButtonPress, {10, 10}, &devices.touch);
    motionSend(&card, QEvent::MouseMove, {60, 10}, &devices.touch);
    EXPECT_EQ(drags, 0);
    motionSend(&card, QEvent::MouseButtonRelease, {60, 10}, &devices.touch);

    motionSend(&card, QEvent::MouseButtonPress, {10, 10}, &devices.mouse);
    motionSend(&card, QEvent::MouseMove, {11, 10}, &devices.mouse);
    motionSend(&card, QEvent::MouseMove, {20, 10}, &devices.mouse);
    EXPECT_EQ(drags, 1); // one drag per press, at once
}

TEST(HorizontalSwipe, StepsFromRealDragsAndLeavesIgnoredChildrenAlone)
{
    MotionDevices devices;
    test::FakeClock clock;
    QWidget sidebar;
    sidebar.resize(300, 400);
    auto* chips = new QWidget(&sidebar);
    chips->setGeometry(0, 0, 300, 40);
    HorizontalSwipe::ignore(chips);
    std::vector<int> steps;
    auto* swipe = new HorizontalSwipe(&sidebar);
    QObject::connect(swipe, &HorizontalSwipe::stepped, [&](int step) { steps.push_back(step); });

    // 100 points to the left, slowly: counts by distance.
    motionSend(&sidebar, QEvent::MouseButtonPress, {200, 200}, &devices.mouse);
    for (int x = 190; x >= 100; x -= 10) {
        clock.advanceMs(50);
        motionSend(&sidebar, QEvent::MouseMove, {double(x), 200}, &devices.mouse);
    }
    EXPECT_NEAR(swipe->distance(), -100, 1e-9);
    motionSend(&sidebar, QEvent::MouseButtonRelease, {100, 200}, &devices.mouse);
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_EQ(swipe->distance(), 0);

    // 40 points to the right in 20 ms: fast enough.
    motionSend(&sidebar, QEvent::MouseButtonPress, {100, 200}, &devices.mouse);
    clock.advanceMs(10);
    motionSend(&sidebar, QEvent::MouseMove, {120, 200}, &devices.mouse);
    clock.advanceMs(10);
    motionSend(&sidebar, QEvent::MouseMove, {140, 200}, &devices.mouse);
    motionSend(&sidebar, QEvent::MouseButtonRelease, {140, 200}, &devices.mouse);
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));

    // Same drag starting on the chip row: no step.
    motionSend(chips, QEvent::MouseButtonPress, {10, 10}, &devices.mouse);
    for (int x = 30; x <= 150; x += 20)
        motionSend(chips, QEvent::MouseMove, {double(x), 10}, &devices.mouse);
    motionSend(chips, QEvent::MouseButtonRelease, {150, 10}, &devices.mouse);
    EXPECT_EQ(steps.size(), 2u);

    // Disabled: no gesture handling at all.
    swipe->setEnabled(false);
    motionSend(&sidebar, QEvent::MouseButtonPress, {200, 200}, &devices.mouse);
    motionSend(&sidebar, QEvent::MouseMove, {50, 200}, &devices.mouse);
    motionSend(&sidebar, QEvent::MouseButtonRelease, {50, 200}, &devices.mouse);
    EXPECT_EQ(steps.size(), 2u);
}

TEST(HorizontalSwipe, SlowShortSwipeAndCancelGiveNothing)
{
    test::FakeClock clock;
    QWidget host;
    std::vector<int> steps;
    HorizontalSwipe swipe(&host);
    QObject::connect(&swipe, &HorizontalSwipe::stepped, [&](int step) { steps.push_back(step); });
    swipe.dragStart(100);
    for (int i = 1; i <= 4; ++i) {
        clock.advanceMs(100);
        swipe.dragUpdate(100 - 10 * i);
    }
    swipe.dragEnd();
    EXPECT_TRUE(steps.empty());

    swipe.dragStart(0);
    swipe.dragUpdate(80);
    swipe.dragCancel();
    EXPECT_EQ(swipe.distance(), 0);
    swipe.dragEnd();
    EXPECT_TRUE(steps.empty());
}

struct RevealWindow
{
    explicit RevealWindow(int width)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QHBoxLayout(&window);
        row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        action = new QLabel(QStringLiteral("Remove"));
        reveal = new HoverReveal(action);
        rowLayout->addWidget(reveal);
        layout->addWidget(row);
        loose = new HoverReveal(new QLabel(QStringLiteral("Always")));
        layout->addWidget(loose);
        window.resize(width, 100);
    }
    QWidget window;
    QWidget* row;
    QLabel* action;
    HoverReveal* reveal;
    HoverReveal* loose;
};

TEST(HoverReveal, ShownOnHoverOnDesktopAlwaysOnNarrowOrOutsideAScope)
{
    RevealWindow w(1000);
    HoverRevealScope::set(w.row, false);
    w.window.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.loose->isRevealed());
    EXPECT_FALSE(w.reveal->isRevealed());
    EXPECT_FALSE(w.action->isVisible());
    const QRect place = w.reveal->geometry();
    EXPECT_GT(place.width(), 0); // keeps its place while hidden

    HoverRevealScope::set(w.row, true);
    EXPECT_TRUE(w.action->isVisible());
    EXPECT_EQ(w.reveal->geometry(), place);

    HoverRevealScope::set(w.row, false);
    w.window.resize(500, 100); // narrower than the desktop width
    QApplication::processEvents();
    EXPECT_TRUE(w.reveal->isRevealed());
    EXPECT_TRUE(w.action->isVisible());
}

TEST(HoverReveal, TrackedRowFollowsEnterAndLeave)
{
    RevealWindow w(1000);
    HoverRevealScope::track(w.row);
    w.window.show();
    QApplication::processEvents();
    EXPECT_EQ(HoverRevealScope::of(w.action), std::optional<bool>(false));
    EXPECT_FALSE(w.reveal->isRevealed());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w.row, &enter);
    EXPECT_TRUE(w.reveal->isRevealed());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.row, &leave);
    EXPECT_FALSE(w.reveal->isRevealed());
}

TEST(ComposerContextMenu, OffersTheFieldsOwnActions)
{
    QLineEdit field(QStringLiteral("hello"));
    std::unique_ptr<QMenu> menu(buildComposerContextMenu(&field));
    ASSERT_TRUE(menu);
    EXPECT_GE(menu->actions().size(), 4);
    QLabel notText;
    EXPECT_EQ(buildComposerContextMenu(&notText), nullptr);
}

} // namespace
} // namespace tolvik
