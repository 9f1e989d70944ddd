#include "providers/capture/capture_engine_notifier.h"

#include "platform/host_channels.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace capture_engine_notifier_test {

class CaptureEngineNotifierTest : public ::testing::Test
{
protected:
    CaptureEngineNotifierTest()
    {
        channels.setHandler(QStringLiteral("tolvik/capture_engine"), [this](QString method, Json args) -> QCoro::Task<Json> {
            calls.append(method);
            sent.push_back(args);
            if (method == QLatin1String("getStorageStats"))
                co_return Json{{"usedMB", 9216}, {"frameCount", 3}};
            co_return Json(answer);
        });
        container = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{captureEngineServiceProvider.overrideWith([this](StateContainer&) {
                                                    auto service = std::make_unique<CaptureEngineService>(channels);
                                                    service->initialize();
                                                    return std::make_unique<CaptureEngineServiceHolder>(std::move(service));
                                                }),
                                                captureEngineProvider.inScope()});
    }

    CaptureEngineNotifier& notifier() { return container->read(captureEngineProvider); }
    void report(Json args)
    {
        test::waitForTask(channels.callApp(QStringLiteral("tolvik/capture_engine"), QStringLiteral("onStateChanged"), std::move(args)));
    }

    HostChannels channels;
    Json answer = true;
    QStringList calls;
    std::vector<Json> sent;
    StateContainer root;
    std::unique_ptr<StateContainer> container;
};

TEST_F(CaptureEngineNotifierTest, StartsWithTheCardsSettingsAndFollowsOnlyTheHostsReports)
{
    notifier().setFPS(2.0);
    notifier().setMaxStorageMB(5120);
    notifier().setMicAudioEnabled(true);
    EXPECT_TRUE(calls.isEmpty()) << "settings of an idle engine wait for the next start";
    EXPECT_TRUE(test::waitForTask(notifier().startCapture()));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("startCapture"), QStringLiteral("getStorageStats")}));
    EXPECT_EQ(sent.front(),
              (Json{{"fps", 2.0}, {"jpegQuality", 0.6}, {"maxStorageMB", 5120}, {"systemAudio", true}, {"micAudio", true}}));
    EXPECT_EQ(notifier().state().engineState, CaptureEngineState::idle) << "not set before the host reports";
    ASSERT_TRUE(notifier().state().storageStats);
    EXPECT_EQ(notifier().state().storageStats->maxMB, 10240);
    EXPECT_EQ(notifier().state().storageStats->usedMB, 9216);

    report(Json{{"state", "recording"}, {"screenActive", true}});
    EXPECT_EQ(notifier().state().engineState, CaptureEngineState::recording);
    EXPECT_TRUE(notifier().state().screenActive);
    notifier().setFPS(1.0);
    test::waitForTask(channels.callApp(QStringLiteral("tolvik/capture_engine"), QStringLiteral("noop"), Json()));
    EXPECT_EQ(calls.back(), QStringLiteral("updateConfig"));
    EXPECT_EQ(sent.back(), (Json{{"fps", 1.0}}));

    report(Json{{"state", "stopped"}});
    EXPECT_EQ(notifier().state().engineState, CaptureEngineState::idle);
    EXPECT_FALSE(notifier().state().screenActive);

    answer = false;
    calls.clear();
    EXPECT_FALSE(test::waitForTask(notifier().deleteAllData()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("deleteAllData")}) << "no refresh after a refusal";
}

} // namespace capture_engine_notifier_test
} // namespace tolvik
