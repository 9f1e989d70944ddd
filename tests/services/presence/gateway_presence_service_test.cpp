#include "services/presence/gateway_presence_service.h"

#include "presence_test_support.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kBatchPath = QStringLiteral("/api/notifications/derived-presence/batch");
const QString kLastSeenPath = QStringLiteral("/api/v1/presence/last-seen");

class GatewayPresenceServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({AppConstants::backendUrl()});
        viewer = backend.createAccount(QStringLiteral("viewer@tolvik.local"));
        gateway = test::presenceTestGateway(backend, viewer);
        GatewayPresenceService::Options options;
        options.accessToken = [token = viewer.accessToken]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        service = std::make_unique<GatewayPresenceService>(*gateway, options);
    }
    void TearDown() override
    {
        service.reset();
        test::waitForTask(gateway->reset());
        HttpTransport::setTrustedHosts({});
    }

    // Opens the viewer's gateway (through an inbox listener, as the app does).
    void openGateway()
    {
        inbox = gateway->listenInbox(viewer.userId, [](const QString&, const QString&, const Json&) {});
        ASSERT_TRUE(test::pumpUntil([&] { return gateway->isConnected(); }));
    }

    void pushPresence(const QString& userId, const Json& report)
    {
        backend->gateway().pushFrame(viewer.userId, Json{{"op", "msg"},
                                                         {"topic", "presence:" + userId.toStdString()},
                                                         {"data", {{"type", "presence.changed"}, {"data", report}}}});
    }

    std::optional<UserPresence> presenceOf(const QString& userId) const
    {
        const PresenceSnapshot snapshot = service->snapshot();
        const UserPresence* presence = snapshot.find(userId);
        return presence ? std::optional<UserPresence>(*presence) : std::nullopt;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount viewer;
    std::unique_ptr<ChatGateway> gateway;
    std::unique_ptr<GatewayPresenceService> service;
    ChatGateway::Remover inbox;
};

TEST_F(GatewayPresenceServiceTest, WatchesOfOneRunShareOneSeedAndOfflineIdsAskForLastSeen)
{
    openGateway();
    backend->overrideRoute("POST", kBatchPath, devbackend::ScriptedAnswer::json(200, Json{{"u1", {{"online", true}}}}));
    backend->overrideRoute("POST", kLastSeenPath,
                           devbackend::ScriptedAnswer::json(200, Json{{"last_seen", {{"u2", "2024-04-30T08:00:00Z"}}}}));
    auto first = service->watch({QStringLiteral("u1")});
    auto second = service->watch({QStringLiteral("u2"), QString(), QStringLiteral("u2")});

    ASSERT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(kLastSeenPath).isEmpty(); }));
    EXPECT_EQ(test::presenceTestIdLists(backend, kBatchPath), (std::vector<Json>{Json{"u1", "u2"}}));
    EXPECT_EQ(test::presenceTestIdLists(backend, kLastSeenPath), (std::vector<Json>{Json{"u2"}}));
    const auto request = backend->requestsTo(kBatchPath).first();
    EXPECT_EQ(request.header("authorization"), ("Bearer " + viewer.accessToken).toUtf8());
    EXPECT_EQ(request.header("content-type"), QByteArrayLiteral("application/json"));

    ASSERT_TRUE(test::pumpUntil([&] { return presenceOf(QStringLiteral("u2")) &&
                                             presenceOf(QStringLiteral("u2"))->lastSeen.micros() != 0; }));
    EXPECT_EQ(presenceOf(QStringLiteral("u1"))->status, UserStatus::online);
    const UserPresence u2 = *presenceOf(QStringLiteral("u2"));
    EXPECT_EQ(u2.status, UserStatus::offline);
    EXPECT_EQ(u2.lastSeen, *parseIsoStrict(u"2024-04-30T08:00:00Z"));
    // Snapshot order is the order the ids were first watched.
    ASSERT_EQ(service->snapshot().entries.size(), 2u);
    EXPECT_EQ(service->snapshot().entries[0].userId, QStringLiteral("u1"));
    first();
    second();
    EXPECT_TRUE(service->snapshot().entries.empty());
}

TEST_F(GatewayPresenceServiceTest, ALiveEventDuringTheSeedIsNotOverwritten)
{
    openGateway();
    auto slow = devbackend::ScriptedAnswer::json(200, Json{{"u1", {{"online", false}}}});
    slow.delayMs = 300;
    backend->overrideRoute("POST", kBatchPath, slow);
    auto release = service->watch({QStringLiteral("u1"), QStringLiteral("u2")});
    ASSERT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(kBatchPath).isEmpty(); }));
    pushPresence(QStringLiteral("u1"), Json{{"online", true}, {"chosen_status", "busy"}});
    ASSERT_TRUE(test::pumpUntil([&] { return presenceOf(QStringLiteral("u1")).has_value(); }));

    // The seed has answered once the look-up of its offline ids went out.
    ASSERT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(kLastSeenPath).isEmpty(); }));
    EXPECT_EQ(test::presenceTestIdLists(backend, kLastSeenPath), (std::vector<Json>{Json{"u2"}}));
    EXPECT_EQ(presenceOf(QStringLiteral("u1"))->status, UserStatus::busy);
    EXPECT_EQ(presenceOf(QStringLiteral("u2"))->status, UserStatus::offline);
    EXPECT_EQ(presenceOf(QStringLiteral("u2"))->lastSeen, Instant()); // none known
    release();
}

TEST_F(GatewayPresenceServiceTest, ReportsDeriveTheDisplayedStatus)
{
    const Instant at = Instant::fromSeconds(1714557600);
    struct Case
    {
        Json report;
        UserStatus status;
        bool inCall;
        bool away;
        std::optional<ChosenStatus> chosen;
    };
    const std::vector<Case> cases{
        {Json{{"online", true}, {"chosen_status", "DND"}, {"in_call", true}}, UserStatus::dnd, true, false, ChosenStatus::dnd},
        {Json{{"online", false}, {"in_call", true}, {"away", true}}, UserStatus::offline, false, false, std::nullopt},
        {Json{{"online", false}, {"chosen_status", "in_meeting"}}, UserStatus::offline, false, false, ChosenStatus::inMeeting},
        {Json{{"online", true}, {"in_call", true}, {"away", true}}, UserStatus::inCall, true, true, std::nullopt},
        {Json{{"online", true}, {"away", true}, {"chosen_status", "dnd"}}, UserStatus::away, false, true, std::nullopt},
        {Json{{"online", "true"}}, UserStatus::offline, false, false, std::nullopt},
        {Json{{"online", true}, {"chosen_status", 3}}, UserStatus::online, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const UserPresence presence = presenceFromReport(QStringLiteral("u"), c.report, at);
        EXPECT_EQ(presence.status, c.status) << c.report.dump();
        EXPECT_EQ(presence.inCall, c.inCall) << c.report.dump();
        EXPECT_EQ(presence.away, c.away) << c.report.dump();
        EXPECT_EQ(presence.chosenStatus, c.chosen) << c.report.dump();
    }
}

TEST_F(GatewayPresenceServiceTest, LastSeenGoesInChunksOf200AndStopsAtTheFirstFailure)
{
    openGateway();
    QStringList ids;
    for (int i = 0; i < 450; ++i)
        ids.append(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')));
    backend->overrideRoute("POST", kBatchPath, devbackend::ScriptedAnswer::json(200, Json::object()));
    // Newest override first: the first chunk is answered, the second refused.
    backend->overrideRoute("POST", kLastSeenPath, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    backend->overrideRoute("POST", kLastSeenPath,
                           devbackend::ScriptedAnswer::json(200, Json{{"last_seen", {{"p001", "2024-04-30T08:00:00Z"}}}}));
    auto release = service->watch(ids);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(kLastSeenPath).size() >= 2; }));
    test::pumpUntil([] { return false; }, 200);
    const auto lists = test::presenceTestIdLists(backend, kLastSeenPath);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].size(), 200u);
    EXPECT_EQ(lists[1].size(), 200u);
    EXPECT_EQ(lists[1][0], "p200");
    EXPECT_EQ(presenceOf(QStringLiteral("p001"))->lastSeen, *parseIsoStrict(u"2024-04-30T08:00:00Z"));
    EXPECT_EQ(presenceOf(QStringLiteral("p300"))->lastSeen, Instant());
    release();

    // All three chunks go out when none fails.
    backend->clearRequestLog();
    backend->overrideRoute("POST", kBatchPath, devbackend::ScriptedAnswer::json(200, Json::object()));
    auto again = service->watch(ids);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(kLastSeenPath).size() >= 3; }));
    const auto sizes = test::presenceTestIdLists(backend, kLastSeenPath);
    EXPECT_EQ(sizes[2].size(), 50u);
    again();
}

TEST_F(GatewayPresenceServiceTest, WatchersShareOneTopicAndReleaseCountsOnce)
{
    openGateway();
    auto nothing = service->watch({QString(), QString()});
    nothing();
    auto a = service->watch({QStringLiteral("u1")});
    auto b = service->watch({QStringLiteral("u1")});
    ASSERT_TRUE(test::pumpUntil([&] { return !test::presenceTestTopicOps(backend, viewer.userId).empty(); }));
    a();
    a(); // counts once
    test::pumpUntil([] { return false; }, 150);
    EXPECT_EQ(test::presenceTestTopicOps(backend, viewer.userId), (std::vector<std::string>{"sub presence:u1"}));
    b();
    ASSERT_TRUE(test::pumpUntil([&] { return test::presenceTestTopicOps(backend, viewer.userId).size() == 2; }));
    EXPECT_EQ(test::presenceTestTopicOps(backend, viewer.userId).back(), "unsub presence:u1");
}

TEST_F(GatewayPresenceServiceTest, WatchStreamHearsItsIdsOnlyAndAnEmptyListNothing)
{
    openGateway();
    backend->overrideRoute("POST", kBatchPath,
                           devbackend::ScriptedAnswer::json(200, Json{{"u1", {{"online", true}}}, {"u2", {{"online", true}}}}));
    int emptyCalls = 0;
    auto none = service->watchStream({}, [&](const PresenceSnapshot&) { ++emptyCalls; });
    std::vector<PresenceSnapshot> heard;
    auto other = service->watch({QStringLiteral("u2")});
    auto stream = service->watchStream({QStringLiteral("u1")}, [&](const PresenceSnapshot& s) { heard.push_back(s); });
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(heard.front().entries.empty()); // the current value at once
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.back().entries.empty(); }));
    for (const PresenceSnapshot& s : heard)
        EXPECT_FALSE(s.contains(QStringLiteral("u2")));
    stream();
    const size_t count = heard.size();
    pushPresence(QStringLiteral("u1"), Json{{"online", false}});
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(heard.size(), count);
    EXPECT_EQ(emptyCalls, 0);
    none();
    other();
}

TEST_F(GatewayPresenceServiceTest, AnAccountSwitchForgetsPresencesAndTheNextOpenSeedsAgain)
{
    openGateway();
    backend->overrideRoute("POST", kBatchPath, devbackend::ScriptedAnswer::json(200, Json{{"u1", {{"online", true}}}}));
    auto release = service->watch({QStringLiteral("u1")});
    ASSERT_TRUE(test::pumpUntil([&] { return presenceOf(QStringLiteral("u1")).has_value(); }));
    std::vector<PresenceSnapshot> published;
    QObject::connect(service.get(), &GatewayPresenceService::published,
                     [&](const PresenceSnapshot& s) { published.push_back(s); });

    inbox();
    test::waitForTask(gateway->reset());
    service->resetForAccountSwitch();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published.back().entries.empty());

    backend->clearRequestLog();
    backend->overrideRoute("POST", kBatchPath, devbackend::ScriptedAnswer::json(200, Json{{"u1", {{"online", true}}}}));
    openGateway();
    ASSERT_TRUE(test::pumpUntil([&] { return presenceOf(QStringLiteral("u1")).has_value(); }));
    EXPECT_EQ(test::presenceTestIdLists(backend, kBatchPath), (std::vector<Json>{Json{"u1"}}));
    // Listened to again: a live event reaches the service.
    pushPresence(QStringLiteral("u1"), Json{{"online", true}, {"in_call", true}});
    ASSERT_TRUE(test::pumpUntil([&] { return presenceOf(QStringLiteral("u1"))->inCall; }));
    release();
}

TEST_F(GatewayPresenceServiceTest, TheStandInDerivesPresenceFromTheOtherPersonsDevices)
{
    const auto alice = backend.createAccount(QStringLiteral("alice@tolvik.local"));
    auto alicesGateway = test::presenceTestGateway(backend, alice);
    openGateway();
    auto release = service->watch({alice.userId});
    // Not connected yet: offline, no last-seen time known.
    ASSERT_TRUE(test::pumpUntil([&] { return presenceOf(alice.userId).has_value(); }));
    EXPECT_EQ(presenceOf(alice.userId)->status, UserStatus::offline);

    auto aliceInbox = alicesGateway->listenInbox(alice.userId, [](const QString&, const QString&, const Json&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return alicesGateway->isConnected(); }));
    alicesGateway->sendPresence(QStringLiteral("room-1"), QStringLiteral("device-a"), std::nullopt, true, false, true);
    ASSERT_TRUE(test::pumpUntil([&] { return presenceOf(alice.userId)->status == UserStatus::inCall; }));

    aliceInbox();
    test::waitForTask(alicesGateway->reset());
    ASSERT_TRUE(test::pumpUntil([&] { return presenceOf(alice.userId)->status == UserStatus::offline; }));
    EXPECT_GT(presenceOf(alice.userId)->lastSeen.micros(), 0);
    EXPECT_FALSE(presenceOf(alice.userId)->inCall);
    release();
}

} // namespace
} // namespace tolvik
