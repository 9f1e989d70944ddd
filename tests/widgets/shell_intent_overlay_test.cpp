#include "widgets/shell/intent_loading_overlay.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {
namespace {

// A window like the main one: content, an overlay host and a snack bar host.
struct IntentTestWindow
{
    IntentTestWindow()
    {
        window.resize(800, 600);
        overlays = new OverlayHost(&window);
        snacks = new SnackBarHost(overlays);
        window.show();
        IntentLoadingOverlay::resetForTesting();
        IntentLoadingOverlay::instance().setRootWindow(&window);
    }
    ~IntentTestWindow() { IntentLoadingOverlay::resetForTesting(); }

    QWidget window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

QCoro::Task<void> intentPending(Completer<void> completer)
{
    auto wait = completer.task();
    co_await std::move(wait);
}

void intentSettle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(ShellIntentOverlay, ASlowActionEndsAtFortySecondsWithTheCallersText)
{
    test::FakeClock clock;
    IntentTestWindow w;
    IntentLoadingOverlay& overlay = IntentLoadingOverlay::instance();
    // An action still running when the limit passes; it is left running until the test's end.
    Completer<void> slow;
    bool finished = false;
    auto runner = [&]() -> QCoro::Task<void> {
        auto awaitedCallback = [slow] { return intentPending(slow); };
        co_await overlay.run(std::move(awaitedCallback), QStringLiteral("Joining meeting..."),
                             QStringLiteral("Failed to join meeting - please try again"));
        finished = true;
    };
    auto task = runner();
    EXPECT_TRUE(overlay.isShowing());
    EXPECT_EQ(overlay.shownText(), QStringLiteral("Joining meeting..."));
    clock.advanceMs(39999);
    EXPECT_TRUE(overlay.isShowing());
    clock.advanceMs(1);
    test::waitForTask(std::move(task));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(overlay.isShowing());
    EXPECT_EQ(w.snacks->currentText(), QStringLiteral("Failed to join meeting - please try again"));

    clock.advanceMs(1000);
    intentSettle();
    EXPECT_FALSE(overlay.isShowing());
    // Its late end changes nothing, and the action's frames finish instead of outliving the test.
    slow.complete();
    intentSettle();
    EXPECT_FALSE(overlay.isShowing());
}

TEST(ShellIntentOverlay, FailuresAreToldWithAtMostFiftyCharacters)
{
    const QString fifty(50, QLatin1Char('x'));
    const QString fiftyOne = fifty + QLatin1Char('y');
    struct Case
    {
        QString error;
        QString snack;
    };
    for (const Case& c : {Case{fifty, QStringLiteral("Failed to complete operation: ") + fifty},
                          Case{fiftyOne, QStringLiteral("Failed to complete operation: ") + fifty + QStringLiteral("...")}}) {
        test::FakeClock clock;
        IntentTestWindow w;
        const std::string error = c.error.toStdString();
        bool threw = false;
        try {
            test::waitForTask(IntentLoadingOverlay::instance().run(
                [error]() -> QCoro::Task<void> {
                    co_await QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }());
                    throw std::runtime_error(error);
                },
                QStringLiteral("Opening chat..."), QStringLiteral("Failed to open chat - please try again")));
        } catch (...) {
            threw = true;
        }
        EXPECT_FALSE(threw);
        EXPECT_FALSE(IntentLoadingOverlay::instance().isShowing());
        EXPECT_EQ(w.snacks->currentText(), c.snack);
    }
}

TEST(ShellIntentOverlay, OverlappingRunsShareOneOverlayThatTheFirstToEndRemoves)
{
    test::FakeClock clock;
    IntentTestWindow w;
    IntentLoadingOverlay& overlay = IntentLoadingOverlay::instance();
    Completer<void> first;
    Completer<void> second;
    auto a = overlay.run([first] { return intentPending(first); }, QStringLiteral("Opening chat..."), QStringLiteral("a"));
    auto b = overlay.run([second] { return intentPending(second); }, QStringLiteral("Sharing to chats..."),
                         QStringLiteral("b"));
    EXPECT_EQ(overlay.shownText(), QStringLiteral("Opening chat..."));
    EXPECT_EQ(w.overlays->overlays(OverlayLayer::Gates).size(), 1);
    second.complete();
    test::waitForTask(std::move(b));
    EXPECT_FALSE(overlay.isShowing());
    first.complete();
    test::waitForTask(std::move(a));
    EXPECT_FALSE(overlay.isShowing());
    EXPECT_FALSE(w.snacks->isShowing());
}

TEST(ShellIntentOverlay, WithoutAWindowTheActionStillRuns)
{
    test::FakeClock clock;
    IntentLoadingOverlay::resetForTesting();
    IntentLoadingOverlay& overlay = IntentLoadingOverlay::instance();
    bool ran = false;
    test::waitForTask(overlay.run(
        [&ran]() -> QCoro::Task<void> {
            ran = true;
            throw std::runtime_error("dropped");
            co_return;
        },
        QStringLiteral("Processing shared content..."), QStringLiteral("x")));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(overlay.isShowing());
    IntentLoadingOverlay::resetForTesting();
}

} // namespace
} // namespace tolvik
