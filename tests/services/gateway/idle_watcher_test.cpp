#include "services/gateway/idle_watcher.h"

#include "support/fakes/fake_clock.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class IdleWatcherProcessTest : public ::testing::Test
{
protected:
    void TearDown() override { IdleWatcher::instance().reset(); }

    IdleWatcher& watcher() { return IdleWatcher::instance(); }

    // Counts listener calls and records the verdict seen by each call.
    std::function<void()> watchCounting()
    {
        return watcher().watch([this] {
            ++calls;
            seen.push_back(watcher().idle());
        });
    }

    void send(QEvent& event) { QCoreApplication::sendEvent(&target, &event); }
    void pressKey()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        send(press);
    }
    void mouse(QEvent::Type type, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        send(e);
    }

    test::FakeClock clock;
    QObject target;
    int calls = 0;
    std::vector<bool> seen;
};

TEST_F(IdleWatcherProcessTest, TenMinutesWithoutInputTurnIdleOnceAndAKeyPressTurnsBack)
{
    auto remove = watchCounting();
    clock.advanceMs(IdleWatcher::kProcessIdleAfterMs - 1);
    EXPECT_FALSE(watcher().idle());
    clock.advanceMs(1);
    EXPECT_TRUE(watcher().idle());
    clock.advanceMs(IdleWatcher::kProcessIdleAfterMs * 3);
    EXPECT_EQ(calls, 1);

    pressKey();
    EXPECT_FALSE(watcher().idle());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    remove();
}

TEST_F(IdleWatcherProcessTest, InputRearmsTheTimer)
{
    auto remove = watchCounting();
    clock.advanceMs(500'000);
    pressKey();
    clock.advanceMs(500'000);
    EXPECT_FALSE(watcher().idle()) << "the key press must restart the ten minutes";
    clock.advanceMs(100'000);
    EXPECT_TRUE(watcher().idle());
    remove();
}

TEST_F(IdleWatcherProcessTest, WhichInputEndsIdleness)
{
    auto remove = watchCounting();
    clock.advanceMs(IdleWatcher::kProcessIdleAfterMs);
    ASSERT_TRUE(watcher().idle());

    // Hovering and key releases never count.
    mouse(QEvent::MouseMove, Qt::NoButton);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    send(release);
    EXPECT_TRUE(watcher().idle());

    struct Case
    {
        const char* name;
        std::function<void()> input;
    };
    const std::vector<Case> cases = {
        {"drag", [&] { mouse(QEvent::MouseMove, Qt::LeftButton); }},
        {"press", [&] { mouse(QEvent::MouseButtonPress, Qt::LeftButton); }},
        {"release", [&] { mouse(QEvent::MouseButtonRelease, Qt::NoButton); }},
        {"scroll", [&] {
             QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             send(wheel);
         }},
        {"key press", [&] { pressKey(); }},
        {"back to the foreground",
         [&] { Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive); }},
    };
    for (const auto& c : cases) {
        clock.advanceMs(IdleWatcher::kProcessIdleAfterMs);
        ASSERT_TRUE(watcher().idle()) << c.name;
        c.input();
        EXPECT_FALSE(watcher().idle()) << c.name;
    }
    remove();
}

TEST_F(IdleWatcherProcessTest, SawInputBeforeWatchChangesNothingAndNoTimerRuns)
{
    watcher().sawInput();
    watcher().sawInputElsewhere();
    EXPECT_FALSE(watcher().idle());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(IdleWatcherProcessTest, RemovingTheLastListenerRemovesTheHooksAndLeavesNotIdle)
{
    auto first = watchCounting();
    auto second = watchCounting();
    first();
    first(); // a second call of the same remover changes nothing
    EXPECT_TRUE(watcher().isWatching());
    second();
    EXPECT_FALSE(watcher().isWatching());

    clock.advanceMs(IdleWatcher::kProcessIdleAfterMs * 2);
    EXPECT_FALSE(watcher().idle());

    // Input after the hooks are gone reaches no listener.
    auto third = watcher().watch([] {});
    third();
    pressKey();
    EXPECT_EQ(calls, 0);
}

TEST_F(IdleWatcherProcessTest, AThrowingListenerDoesNotStopTheOthers)
{
    auto a = watcher().watch([] { throw std::runtime_error("boom"); });
    auto b = watchCounting();
    clock.advanceMs(IdleWatcher::kProcessIdleAfterMs);
    EXPECT_EQ(calls, 1);
    a();
    b();
}

TEST(IdleWatcherTerminalTest, IdleUntilInputThenIdleAfterTwoMinutesOrAtOnceElsewhere)
{
    test::FakeClock clock;
    auto watcher = IdleWatcher::forTerminal();
    int calls = 0;
    EXPECT_TRUE(watcher->idle());
    watcher->sawInput(); // not watching yet
    EXPECT_TRUE(watcher->idle());

    auto remove = watcher->watch([&] { ++calls; });
    EXPECT_TRUE(watcher->idle());
    clock.advanceMs(IdleWatcher::kTerminalIdleAfterMs * 2);
    EXPECT_EQ(calls, 0) << "a terminal watcher arms nothing before its first input";

    // Global input never reaches a terminal watcher.
    QObject target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_TRUE(watcher->idle());

    watcher->sawInput();
    EXPECT_FALSE(watcher->idle());
    clock.advanceMs(60'000);
    watcher->sawInput();
    clock.advanceMs(IdleWatcher::kTerminalIdleAfterMs - 1);
    EXPECT_FALSE(watcher->idle());
    clock.advanceMs(1);
    EXPECT_TRUE(watcher->idle());

    watcher->sawInput();
    watcher->sawInputElsewhere();
    EXPECT_TRUE(watcher->idle());
    EXPECT_EQ(calls, 4);

    remove();
    EXPECT_TRUE(watcher->idle());
    EXPECT_FALSE(watcher->isWatching());
}

} // namespace
} // namespace tolvik
