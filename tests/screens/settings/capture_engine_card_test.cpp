#include "screens/settings/capture_engine_card.h"

#include "platform/host_channels.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_switch.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

namespace tolvik {
namespace capture_engine_card_test {

TEST(CaptureEngineCardStorage, TheBarTurnsOnlyAboveNinetyPercentAndAZeroLimitIsEmpty)
{
    struct Case
    {
        qint64 used;
        qint64 max;
        double fraction;
        bool nearlyFull;
    };
    const Case cases[] = {
        {9216, 10240, 0.9, false}, {9217, 10240, 9217.0 / 10240, true}, {0, 10240, 0, false},
        {50, 0, 0, true},          {20000, 10240, 1.0, true},            {10, 100, 0.1, false},
    };
    for (const Case& c : cases) {
        CaptureStorageStats stats;
        stats.usedMB = c.used;
        stats.maxMB = c.max;
        EXPECT_DOUBLE_EQ(captureStorageFraction(stats), c.fraction) << c.used << "/" << c.max;
        EXPECT_EQ(captureStorageNearlyFull(stats), c.nearlyFull) << c.used << "/" << c.max;
    }
    CaptureStorageStats stats;
    stats.usedMB = 12;
    stats.frameCount = 40;
    stats.audioSegmentCount = 3;
    EXPECT_EQ(captureStorageLine(stats), QStringLiteral("12 MB / 10240 MB  |  40 frames  |  3 audio segments"));
}

TEST(CaptureEngineCardSwitch, WithoutPermissionItAsksSaysWhereAndStaysIdle)
{
    HostChannels channels;
    QStringList calls;
    channels.setHandler(QStringLiteral("tolvik/capture_engine"), [&calls](QString method, Json) -> QCoro::Task<Json> {
        calls.append(method);
        if (method == QLatin1String("getStorageStats"))
            co_return Json::object();
        co_return Json(false);
    });
    StateContainer root;
    StateContainer scope(root, {captureEngineServiceProvider.overrideWith([&channels](StateContainer&) {
                                    return std::make_unique<CaptureEngineServiceHolder>(
                                        std::make_unique<CaptureEngineService>(channels));
                                }),
                                captureEngineProvider.inScope()});
    test::SnackWindow window;
    auto* card = new CaptureEngineCard(scope, &window.window);
    EXPECT_FALSE(card->storageBar()->isVisibleTo(card)) << "no statistics before the first answer";
    ASSERT_TRUE(test::pumpUntil([card] { return card->storageBar()->isVisibleTo(card); }));
    EXPECT_EQ(card->storageText()->text(), QStringLiteral("0 MB / 10240 MB  |  0 frames  |  0 audio segments"));

    test::waitForTask(card->toggleCapture());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("getStorageStats"), QStringLiteral("checkPermission"),
                                  QStringLiteral("requestPermission")}));
    ASSERT_TRUE(test::pumpUntil([&window] { return window.snacks->isShowing(); }));
    EXPECT_TRUE(window.snacks->currentText().startsWith(QStringLiteral("Screen recording permission required.")));
    EXPECT_FALSE(card->engineSwitch()->value());
    EXPECT_FALSE(card->isBusy());
}

TEST(CaptureEngineCardSwitch, TheSwitchFollowsTheHostsReportsOfARunningCapture)
{
    // A host that starts and stops at once and then reports, as the Linux engine does.
    HostChannels channels;
    QStringList calls;
    channels.setHandler(QStringLiteral("tolvik/capture_engine"), [&](QString method, Json) -> QCoro::Task<Json> {
        calls.append(method);
        if (method == QLatin1String("getStorageStats"))
            co_return Json{{"usedMB", 3}, {"maxMB", 10240}, {"frameCount", calls.size()}, {"audioSegmentCount", 1}};
        const char* state = method == QLatin1String("startCapture") ? "recording"
                            : method == QLatin1String("stopCapture") ? "idle"
                                                                      : nullptr;
        if (state)
            QTimer::singleShot(0, [&channels, state] {
                (void)channels.callApp(QStringLiteral("tolvik/capture_engine"), QStringLiteral("onStateChanged"),
                                       Json{{"state", state}, {"screenActive", true}});
            });
        co_return Json(true);
    });
    StateContainer root;
    StateContainer scope(root, {captureEngineServiceProvider.overrideWith([&channels](StateContainer&) {
                                    auto service = std::make_unique<CaptureEngineService>(channels);
                                    service->initialize();
                                    return std::make_unique<CaptureEngineServiceHolder>(std::move(service));
                                }),
                                captureEngineProvider.inScope()});
    test::SnackWindow window;
    auto* card = new CaptureEngineCard(scope, &window.window);
    ASSERT_TRUE(test::pumpUntil([card] { return card->storageBar()->isVisibleTo(card); }));

    test::waitForTask(card->toggleCapture());
    EXPECT_TRUE(calls.contains(QStringLiteral("startCapture")));
    ASSERT_TRUE(test::pumpUntil([card] { return card->engineSwitch()->value(); })) << "running once the host says so";
    EXPECT_TRUE(card->storageText()->text().endsWith(QStringLiteral("frames  |  1 audio segments")));

    test::waitForTask(card->toggleCapture());
    EXPECT_TRUE(calls.contains(QStringLiteral("stopCapture")));
    ASSERT_TRUE(test::pumpUntil([card] { return !card->engineSwitch()->value(); }));
    EXPECT_FALSE(card->isBusy());
}

} // namespace capture_engine_card_test
} // namespace tolvik
