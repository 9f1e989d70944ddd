#include "providers/features/client_update_notifier.h"

#include "core/config/app_constants.h"
#include "services/client_update/client_status.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>
#include <utility>
#include <QTemporaryDir>
#include <QTest>

namespace tolvik {

namespace {

class ClientUpdateNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClientIdentity::resetForTesting();
        AppConstants::setBackendUrl(backend.baseUrl().toString());
    }
    void TearDown() override { ClientIdentity::resetForTesting(); }

    ClientUpdateSources sources(int build = 100)
    {
        ClientUpdateSources s = ClientUpdateSources::defaults(&router, nullptr);
        s.identity = ClientIdentity{QStringLiteral("macos"), QStringLiteral("1.0.0"), build};
        s.prefs = &prefs;
        s.onGatewayOpen = [this](std::function<void()> hook) {
            openHooks.push_back(std::move(hook));
            return ClientUpdateSources::Remover([this] { openHooks.clear(); });
        };
        return s;
    }
    void publishFloor(const Json& data)
    {
        router.route(QStringLiteral("client.floor_changed"), QStringLiteral("system"), data, std::nullopt);
    }
    int statusRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/client/status")).size()); }
    void storeFloor(const Json& floor) { prefs.setString(ClientUpdateNotifier::prefsKey(), QString::fromUtf8(toJsonBytes(floor))); }
    std::optional<Json> storedFloor()
    {
        const auto text = prefs.getString(ClientUpdateNotifier::prefsKey());
        return text ? parseJson(*text) : std::nullopt;
    }
    // Waits for the status check in flight, if any, to end.
    void settle(const ClientUpdateNotifier& notifier)
    {
        ASSERT_TRUE(test::pumpUntil([&notifier] { return !notifier.isChecking(); }));
    }
    // A check the stand-in never answers ends at its deadline, which is on this test's clock: left
    // in flight, it would outlive the clock and hold every later test's wait for requests.
    void endUnansweredCheck(const ClientUpdateNotifier& notifier)
    {
        clock.advanceMs(kClientStatusTimeoutMs);
        settle(notifier);
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    ChatInboxRouter router; // no gateway: floors arrive only through route()
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::vector<std::function<void()>> openHooks;
};

TEST_F(ClientUpdateNotifierTest, StoredFloorBlocksAtOnceAndALowerAnswerLiftsIt)
{
    storeFloor(Json{{"minimum_build", 101}, {"update_url", "https://apps.apple.com/app/x"}});
    backend->setMinBuild(99);
    ClientUpdateNotifier notifier(sources(100));
    // Before any network answer.
    EXPECT_TRUE(notifier.state().required);
    EXPECT_EQ(notifier.state().minimumBuild, 101);
    EXPECT_EQ(notifier.state().updateUrl, QStringLiteral("https://apps.apple.com/app/x"));

    ASSERT_TRUE(test::tryUntil([&] { return bool(!notifier.state().required); }, 5000));
    EXPECT_EQ(notifier.state().minimumBuild, 99);
    EXPECT_EQ(storedFloor(), (Json{{"minimum_build", 99}, {"update_url", nullptr}}));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/client/status"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Accept"), "application/json");
    EXPECT_TRUE(sent[0].header("Authorization").isEmpty());
}

TEST_F(ClientUpdateNotifierTest, FloorsFromTheStatusAnswer)
{
    struct Case
    {
        Json answer;
        bool required;
        qint64 floor;
    };
    const Case cases[] = {
        {Json{{"minimum_build", 100}}, false, 100},              // equal is fine
        {Json{{"minimum_build", 101}}, true, 101},
        {Json{{"minimum_build", "101"}}, false, 0},             // not an integer: 0
        {Json{{"status", "ok"}}, false, 0},                     // missing: 0
    };
    for (const Case& c : cases) {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, c.answer);
        answer.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"), answer);
        ClientUpdateNotifier notifier(sources(100));
        test::waitForTask(notifier.check());
        EXPECT_EQ(notifier.state().required, c.required) << c.answer.dump();
        EXPECT_EQ(notifier.state().minimumBuild, c.floor) << c.answer.dump();
        EXPECT_EQ(storedFloor().value_or(Json())["minimum_build"], c.floor) << c.answer.dump();
        backend->clearOverrides();
    }
}

TEST_F(ClientUpdateNotifierTest, FailuresKeepTheLastStateAndTheStoredFloor)
{
    storeFloor(Json{{"minimum_build", 101}, {"update_url", nullptr}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"),
                           devbackend::ScriptedAnswer{503, {}, "{}", 0, false, false, 0});
    ClientUpdateNotifier notifier(sources(100));
    test::waitForTask(notifier.check());
    EXPECT_TRUE(notifier.state().required);
    EXPECT_EQ(storedFloor().value_or(Json())["minimum_build"], 101);

    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"),
                           devbackend::ScriptedAnswer{200, {}, "not json", 0, false, false, 0});
    test::waitForTask(notifier.check());
    EXPECT_TRUE(notifier.state().required);

    // A stored floor of the wrong type is not trusted.
    storeFloor(Json{{"minimum_build", "lots"}});
    ClientUpdateNotifier second(sources(100));
    EXPECT_FALSE(second.state().required);
}

TEST_F(ClientUpdateNotifierTest, ManyUpgradeRefusalsCauseOneCheckPerTenSeconds)
{
    ASSERT_TRUE(ClientIdentity::install(QStringLiteral("macos"), QStringLiteral("1.0.0"), QStringLiteral("100")));
    ClientUpdateNotifier notifier(sources(100));
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusRequests()) == (1)); }, 5000)); // the start-up check
    backend->overrideRoute("GET", QStringLiteral("/api/v1/me"), devbackend::ScriptedAnswer{426, {}, "{}", 0, false, false, 0});

    for (int i = 0; i < 20; ++i) {
        HttpRequest request;
        request.url = QUrl(backend.baseUrl().toString() + QStringLiteral("/api/v1/me"));
        EXPECT_EQ(test::waitForTask(HttpTransport::instance().send(request)).status, 426);
        clock.advanceMs(400); // twenty refusals within 8 s
    }
    settle(notifier);
    EXPECT_EQ(statusRequests(), 2);

    clock.advanceMs(2000);
    Q_EMIT ClientIdentity::refusals().upgradeRequired();
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusRequests()) == (3)); }, 5000));
    // Let that check land: one still in flight would be shared by the check below.
    test::waitForTask(notifier.check());

    // Once blocked, refusals cause no checks.
    backend->setMinBuild(200);
    test::waitForTask(notifier.check());
    ASSERT_TRUE(notifier.state().required);
    const int before = statusRequests();
    clock.advanceMs(20000);
    Q_EMIT ClientIdentity::refusals().upgradeRequired();
    settle(notifier);
    EXPECT_EQ(statusRequests(), before);
}

TEST_F(ClientUpdateNotifierTest, RealtimeFloorsApplyOnlyForThisPlatform)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"),
                           devbackend::ScriptedAnswer{200, {}, "{}", 0, false, true, 0}); // never answers
    ClientUpdateNotifier notifier(sources(100));

    publishFloor(Json{{"platform", "windows"}, {"min_build", 500}});
    publishFloor(Json{{"platform", "macos"}, {"min_build", "500"}});
    EXPECT_FALSE(notifier.state().required);
    EXPECT_EQ(storedFloor(), std::nullopt);

    publishFloor(Json{{"platform", "macos"}, {"min_build", 150}, {"update_url", "itms-apps://apps.apple.com/app/id1"}});
    EXPECT_TRUE(notifier.state().required);
    EXPECT_EQ(notifier.state().updateUrl, QStringLiteral("itms-apps://apps.apple.com/app/id1"));
    EXPECT_EQ(storedFloor(), (Json{{"minimum_build", 150}, {"update_url", "itms-apps://apps.apple.com/app/id1"}}));
    endUnansweredCheck(notifier);
}

TEST_F(ClientUpdateNotifierTest, FloorEventsFollowTheAccountSignedInNow)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"),
                           devbackend::ScriptedAnswer{200, {}, "{}", 0, false, true, 0}); // never answers
    ClientUpdateNotifier notifier(sources(100));
    ChatInboxRouter next;
    notifier.followAccount(&next, nullptr);

    // The former account's router no longer reaches the holder; the new one's does.
    publishFloor(Json{{"platform", "macos"}, {"min_build", 150}});
    EXPECT_FALSE(notifier.state().required);
    next.route(QStringLiteral("client.floor_changed"), QStringLiteral("system"),
               Json{{"platform", "macos"}, {"min_build", 150}}, std::nullopt);
    EXPECT_TRUE(notifier.state().required);
    endUnansweredCheck(notifier);
}

TEST_F(ClientUpdateNotifierTest, ChecksAreSharedAndRunOnEveryGatewayOpen)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"),
                           devbackend::ScriptedAnswer{200, {}, R"({"minimum_build": 1})", 200, false, false, 0});
    ClientUpdateNotifier notifier(sources(100));
    // The start-up check is in flight; two more requests share it.
    auto first = notifier.check();
    auto second = notifier.check();
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusRequests()) == (1)); }, 5000));
    clock.advanceMs(200);
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    EXPECT_EQ(statusRequests(), 1);

    ASSERT_EQ(openHooks.size(), 1u);
    auto reopened = notifier.check();
    openHooks[0]();
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusRequests()) == (2)); }, 5000));
    clock.advanceMs(200);
    test::waitForTask(std::move(reopened));
    EXPECT_EQ(statusRequests(), 2);
}

TEST_F(ClientUpdateNotifierTest, AListenerThrowingOnAFloorLeavesLaterChecksWorking)
{
    ClientUpdateSources s = sources(100);
    int fetches = 0;
    s.fetchStatus = [&fetches]() -> QCoro::Task<ClientFloor> {
        ++fetches;
        co_return ClientFloor{100 + fetches, std::nullopt};
    };
    ClientUpdateNotifier notifier(s);
    settle(notifier);
    bool threw = false;
    QObject::connect(&notifier, &StateNotifierBase::changed, &notifier, [&threw] {
        if (!std::exchange(threw, true))
            throw std::runtime_error("listener failed");
    });
    test::waitForTask(notifier.check());
    EXPECT_TRUE(threw);
    EXPECT_FALSE(notifier.isChecking());
    // The next check runs and applies its floor instead of waiting for the first.
    test::waitForTask(notifier.check(), 2000);
    EXPECT_EQ(notifier.state().minimumBuild, 100 + fetches);
    EXPECT_TRUE(notifier.state().required);
}

TEST_F(ClientUpdateNotifierTest, WithoutAnIdentityNothingHappens)
{
    storeFloor(Json{{"minimum_build", 101}});
    ClientUpdateSources s = sources();
    s.identity.reset();
    ClientUpdateNotifier notifier(s);
    test::waitForTask(notifier.check());
    EXPECT_FALSE(notifier.isChecking());
    EXPECT_FALSE(notifier.state().required);
    EXPECT_EQ(statusRequests(), 0);
}

} // namespace

} // namespace tolvik
