// The app's one end: its steps once and in order, the loop's end after them or at the deadline,
// and the real application ending past windows that refuse to close, on Ctrl+Q and on SIGTERM.
#include "app_bootstrap/startup/app_shutdown.h"

#include "app_bootstrap/application_fixture.h"
#include "app_bootstrap/window/main_window.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "widgets/ui/controls/app_button.h"

#include "app_bootstrap/env_file_variable.h"


#include <QCloseEvent>
#include <QEventLoop>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <gtest/gtest.h>

namespace tolvik {
namespace {

class AppShutdownTest : public ::testing::Test
{
protected:
    test::FakeClock clock;
    QStringList done;
    int ends = 0;
    AppShutdown shutdown{clock, [this] {
                             ++ends;
                             done << QStringLiteral("end");
                         }};
};

TEST_F(AppShutdownTest, StepsRunOnceInOrderThenTheEndWhateverAskedHowOften)
{
    test::ReleaseGate gate;
    shutdown.addStep(QStringLiteral("tracker"), [this, &gate]() -> QCoro::Task<void> {
        done << QStringLiteral("tracker");
        // Still under way while the others ask.
        co_await gate.wait();
        done << QStringLiteral("tracker stopped");
    });
    shutdown.addStep(QStringLiteral("failing"), [this]() -> QCoro::Task<void> {
        done << QStringLiteral("failing");
        throw std::runtime_error("no");
        co_return;
    });
    shutdown.addStep(QStringLiteral("writes"), [this]() -> QCoro::Task<void> {
        done << QStringLiteral("writes");
        co_return;
    });
    shutdown.begin();
    shutdown.begin();
    EXPECT_TRUE(shutdown.begun());
    EXPECT_EQ(done, QStringList{QStringLiteral("tracker")}) << "the next step waits for the first";
    gate.release();
    ASSERT_TRUE(test::pumpUntil([&] { return shutdown.ended(); }));
    shutdown.begin();
    clock.advanceMs(AppShutdown::kDeadlineMs * 2);
    EXPECT_EQ(done, (QStringList{"tracker", "tracker stopped", "failing", "writes", "end"}))
        << "a failing step does not keep the later ones";
    EXPECT_EQ(ends, 1);
}

TEST_F(AppShutdownTest, AStepThatHangsEndsTheAppAtTheDeadline)
{
    test::ReleaseGate never;
    shutdown.addStep(QStringLiteral("stuck"), [&never]() -> QCoro::Task<void> { co_await never.wait(); });
    shutdown.addStep(QStringLiteral("after"), [this]() -> QCoro::Task<void> {
        done << QStringLiteral("after");
        co_return;
    });
    shutdown.begin();
    clock.advanceMs(AppShutdown::kDeadlineMs - 1);
    EXPECT_EQ(ends, 0);
    clock.advanceMs(1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(done, QStringList{QStringLiteral("end")});
}

class AppShutdownApplication : public test::ApplicationFixture
{
protected:
    // The process's own exit would end the test run's loop: this end leaves `loop`.
    static Application::StartOptions endingIn(QEventLoop& loop)
    {
        Application::StartOptions start = quietStart();
        start.endLoop = [&loop] { loop.exit(0); };
        return start;
    }
};

// A tool window that hides instead of closing, as the tracker's pill and window do.
class AppShutdownStubbornWindow final : public QWidget
{
public:
    AppShutdownStubbornWindow() : QWidget(nullptr, Qt::Tool) { resize(120, 40); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        hide();
    }
};

// Runs `loop` until the app's end leaves it (0) or the guard does (7).
int appShutdownLoopUntilEnded(QEventLoop& loop, const std::function<void()>& act)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(7); });
    guard.start(8000);
    QTimer::singleShot(0, &loop, act);
    return loop.exec();
}

TEST_F(AppShutdownApplication, ClosingTheMainWindowEndsTheAppPastWindowsThatOnlyHide)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n"));
    QEventLoop loop;
    Application application(LaunchOptions{}, endingIn(loop));
    ASSERT_TRUE(application.start());
    AppShutdownStubbornWindow pill;
    pill.show();
    QPointer<MainWindow> window = application.mainWindow();
    auto* shutdown = application.findChild<AppShutdown*>();
    ASSERT_TRUE(shutdown);
    EXPECT_EQ(appShutdownLoopUntilEnded(loop, [window] { window->close(); }), 0);
    EXPECT_TRUE(shutdown->ended());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(AppShutdownApplication, CtrlQAnsweredQuitEndsTheAppWithoutATray)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n"));
    QEventLoop loop;
    Application application(LaunchOptions{}, endingIn(loop));
    ASSERT_TRUE(application.start());
    AppShutdownStubbornWindow pill;
    pill.show();
    MainWindow* window = application.mainWindow();
    auto* shortcut = window->findChild<QShortcut*>(QStringLiteral("quitShortcut"));
    ASSERT_TRUE(shortcut);
    const int code = appShutdownLoopUntilEnded(loop, [window, shortcut] {
        Q_EMIT shortcut->activated();
        // The question in the window, answered Quit.
        auto answer = std::make_shared<QTimer>();
        QObject::connect(answer.get(), &QTimer::timeout, window, [window, answer] {
            for (AppButton* button : window->findChildren<AppButton*>())
                if (button->isVisible() && button->label() == QLatin1String("Quit")) {
                    answer->stop();
                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                    return;
                }
        });
        answer->start(20);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(AppShutdownApplication, SigtermRunsTheSameEnd)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=k\n"));
    QEventLoop loop;
    Application application(LaunchOptions{}, endingIn(loop));
    ASSERT_TRUE(application.start());
    auto* shutdown = application.findChild<AppShutdown*>();
    ASSERT_TRUE(shutdown);
    EXPECT_EQ(appShutdownLoopUntilEnded(loop, [] { ::raise(SIGTERM); }), 0);
    EXPECT_TRUE(shutdown->ended());
}

} // namespace
} // namespace tolvik
