// Host signals turned into engine operations, and the channel's app end.
#include "services/desktop_tracker/tracker_signals.h"

#include "platform/host_channel_error.h"
#include "platform/host_channels.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "support/wait_for_task.h"
#include "tracker_engine_script.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace tracker_script;

Json signalsParse(const char* text)
{
    return Json::parse(text);
}

TEST(TrackerSignals, AppTitleAndUrlReachTheFrontOnlyWhenWellTyped)
{
    TrackerScript script;
    const Instant at = clock(10, 0);
    // Without a text id nothing switches.
    for (const char* text : {R"({"type":"app"})", R"({"type":"app","id":""})", R"({"type":"app","id":7,"name":"X"})"}) {
        applyTrackerSignal(script.engine, signalsParse(text), at, false);
        EXPECT_FALSE(script.engine.frontResource()) << text;
    }
    applyTrackerSignal(script.engine, signalsParse(R"({"type":"app","id":"com.editor"})"), at, false);
    ASSERT_TRUE(script.engine.frontResource());
    EXPECT_EQ(script.engine.frontResource()->appId, QStringLiteral("com.editor"));
    EXPECT_EQ(script.engine.frontResource()->appName, QStringLiteral("com.editor")); // the name is the id

    // A title for another app is not the front's; one without an id always applies.
    applyTrackerSignal(script.engine, signalsParse(R"({"type":"title","title":"other.txt","id":"com.chat"})"), at, false);
    EXPECT_NE(script.engine.frontResource()->title, QStringLiteral("other.txt"));
    applyTrackerSignal(script.engine, signalsParse(R"({"type":"title","title":"plan.txt"})"), at, false);
    EXPECT_EQ(script.engine.frontResource()->title, QStringLiteral("plan.txt"));

    applyTrackerSignal(script.engine, signalsParse(R"({"type":"app","id":"com.browser","name":"Browser"})"), at, false);
    applyTrackerSignal(script.engine, signalsParse(R"({"type":"url","url":"https://example.org/a","private":"true"})"), at,
                       false);
    EXPECT_EQ(script.engine.frontResource()->kind, TrackerResourceKind::Site);
    EXPECT_NE(script.engine.frontLevel(), TrackerLevel::never); // "private" is only the boolean true
    applyTrackerSignal(script.engine, signalsParse(R"({"type":"url","url":"https://example.org/a","private":true})"), at,
                       false);
    EXPECT_EQ(script.engine.frontLevel(), TrackerLevel::never);
}

TEST(TrackerSignals, IdleIsCutToWholeSecondsAndNeedsANumber)
{
    TrackerTiming timing;
    timing.idle = 13;
    struct Case
    {
        const char* signal;
        bool away;
    };
    const Case cases[] = {
        {R"({"type":"idle","seconds":12.9})", false}, // 12, not 13
        {R"({"type":"idle","seconds":13.2})", true},
        {R"({"type":"idle","seconds":"99"})", false},
        {R"({"type":"idle"})", false},
        {R"({"type":"idle","seconds":1e300})", false},
    };
    for (const Case& c : cases) {
        TrackerScript script(timing);
        script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nat 10:00:30"));
        applyTrackerSignal(script.engine, signalsParse(c.signal), script.now(), false);
        EXPECT_EQ(script.engine.away(), c.away) << c.signal;
    }
}

TEST(TrackerSignals, LockFolderAccessibilityAndUnknownKinds)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nat 10:01:00"));
    applyTrackerSignal(script.engine, signalsParse(R"({"type":"lock","locked":true})"), script.now(), false);
    EXPECT_TRUE(script.engine.away());
    applyTrackerSignal(script.engine, signalsParse(R"({"type":"lock","locked":false})"), script.now(), false);

    const TrackerSignalOutcome folder =
        applyTrackerSignal(script.engine, signalsParse(R"({"type":"folder","path":"/home/u/project"})"), script.now(), false);
    EXPECT_EQ(folder.folderPath, QStringLiteral("/home/u/project"));
    EXPECT_FALSE(folder.accessibilityGranted);
    EXPECT_FALSE(applyTrackerSignal(script.engine, signalsParse(R"({"type":"folder","path":""})"), script.now(), false)
                     .folderPath);

    EXPECT_EQ(applyTrackerSignal(script.engine, signalsParse(R"({"type":"accessibility","granted":true})"), script.now(),
                                 false)
                  .accessibilityGranted,
              true);
    EXPECT_EQ(applyTrackerSignal(script.engine, signalsParse(R"({"type":"accessibility","granted":1})"), script.now(),
                                 false)
                  .accessibilityGranted,
              false);
    for (const char* text : {R"({"type":"weather"})", R"({"kind":"app","id":"x"})", R"([1,2])", R"("app")"}) {
        const TrackerSignalOutcome outcome = applyTrackerSignal(script.engine, signalsParse(text), script.now(), false);
        EXPECT_FALSE(outcome.folderPath || outcome.accessibilityGranted) << text;
    }
    EXPECT_EQ(script.engine.frontResource()->appId, QStringLiteral("com.editor"));
}

TEST(TrackerSignals, AgentProcessIsIgnoredWhileHooksAreConnected)
{
    const auto agentBlocks = [](const TrackerScript& script) {
        return std::count_if(script.handed.begin(), script.handed.end(),
                             [](const TrackerBlock& block) { return block.source == QStringLiteral("agent"); });
    };
    TrackerScript hooked;
    hooked.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'"));
    applyTrackerSignal(hooked.engine, signalsParse(R"({"type":"agentProcess","running":true})"), hooked.now(), true);
    EXPECT_EQ(agentBlocks(hooked), 0);

    TrackerScript seen;
    seen.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'"));
    applyTrackerSignal(seen.engine, signalsParse(R"({"type":"agentProcess","running":true})"), seen.now(), false);
    ASSERT_GE(agentBlocks(seen), 1);
    seen.run(QStringLiteral("at 10:05:00"));
    applyTrackerSignal(seen.engine, signalsParse(R"({"type":"agentProcess"})"), seen.now(), false);
    EXPECT_EQ(seen.handed.back().source, QStringLiteral("agent"));
    EXPECT_EQ(seen.handed.back().endedAt, clock(10, 5));
}

TEST(TrackerSignals, WindowsKeepElementsWithATextId)
{
    const std::vector<TrackerOpenWindow> windows = trackerWindowsOf(signalsParse(R"([
        {"id":"org.mozilla.firefox","handle":7,"title":"Docs"},
        {"id":"code","handle":"0x2a","title":5},
        {"id":"","handle":"1"}, {"handle":"2"}, "window", null,
        {"id":"xterm"}])"));
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].handle, QStringLiteral("7"));
    EXPECT_EQ(windows[0].title, QStringLiteral("Docs"));
    EXPECT_EQ(windows[1].handle, QStringLiteral("0x2a"));
    EXPECT_EQ(windows[1].title, QString());
    EXPECT_EQ(windows[2].appId, QStringLiteral("xterm"));
    EXPECT_EQ(windows[2].handle, QString());
    EXPECT_TRUE(trackerWindowsOf(signalsParse(R"({"id":"x"})")).empty());
}

TEST(TrackerNativeTest, RepublishesSignalMapsAndSwallowsAMissingHost)
{
    HostChannels channels;
    TrackerNative native(channels);
    std::vector<Json> seen;
    std::vector<Json> second;
    QObject::connect(&native, &TrackerNative::signalReceived, [&](const Json& signal) { seen.push_back(signal); });
    QObject::connect(&native, &TrackerNative::signalReceived, [&](const Json& signal) { second.push_back(signal); });
    const QString channel = QString::fromLatin1(TrackerNative::kChannel);
    EXPECT_TRUE(test::waitForTask(channels.callApp(channel, QStringLiteral("signal"), Json{{"type", "lock"}})).is_null());
    (void)test::waitForTask(channels.callApp(channel, QStringLiteral("signal"), Json::array({1})));
    (void)test::waitForTask(channels.callApp(channel, QStringLiteral("other"), Json{{"type", "app"}}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Json{{"type", "lock"}}));
    EXPECT_EQ(second.size(), 1u);

    // No host side: start and stop pass, the lists are empty and the permission is not granted.
    test::waitForTask(native.start({QStringLiteral("claude")}));
    test::waitForTask(native.stop());
    EXPECT_TRUE(test::waitForTask(native.installedApps()).empty());
    EXPECT_FALSE(test::waitForTask(native.requestAccessibility()));

    Json started;
    channels.setHandler(channel, [&](QString method, Json args) -> QCoro::Task<Json> {
        if (method == QLatin1String("start"))
            started = args;
        if (method == QLatin1String("installedApps"))
            co_return Json::parse(R"([{"id":"firefox","name":"Firefox"},{"id":"x"},{"name":"y"},7])");
        if (method == QLatin1String("requestAccessibility"))
            co_return Json();
        co_return Json();
    });
    test::waitForTask(native.start({QStringLiteral("claude"), QStringLiteral("codex")}));
    EXPECT_EQ(started, (Json{{"agentClis", {"claude", "codex"}}}));
    EXPECT_EQ(test::waitForTask(native.installedApps()),
              (std::vector<TrackerInstalledApp>{{QStringLiteral("firefox"), QStringLiteral("Firefox")}}));
    EXPECT_FALSE(test::waitForTask(native.requestAccessibility()));
}

} // namespace
} // namespace tolvik
