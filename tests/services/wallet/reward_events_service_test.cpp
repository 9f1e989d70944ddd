#include "services/wallet/reward_events_service.h"

#include "api_context.h"
#include "dev_backend.h"
#include "event_hub.h"
#include "gateway.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/inbox_events.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Everything the service told, by stream.
struct RewardEventsHeard
{
    explicit RewardEventsHeard(RewardEventsService& events)
    {
        QObject::connect(&events, &RewardEventsService::events, [this](const RewardGranted& r) { rewards.push_back(r); });
        QObject::connect(&events, &RewardEventsService::walletChanges, [this] { ++pulses; });
        QObject::connect(&events, &RewardEventsService::timeChanges, [this](const TimeChanged& c) { times.push_back(c); });
    }
    std::vector<RewardGranted> rewards;
    int pulses = 0;
    std::vector<TimeChanged> times;
};

TEST(RewardEventsService, EachEventOfTheUsersInboxReachesItsOneStream)
{
    ChatInboxRouter router;
    RewardEventsService events(router);
    RewardEventsHeard heard(events);
    const QString u1 = QStringLiteral("u1");
    const auto route = [&](const char* type, Json data, const QString& to) {
        router.route(QString::fromLatin1(type), QStringLiteral("user"), data, to);
    };

    route("wallet.changed", Json::object(), u1);
    EXPECT_EQ(heard.pulses, 0) << "nothing is heard before start";

    events.start(u1);
    EXPECT_EQ(router.userId(), u1);
    events.start(u1);
    route("reward.granted", Json{{"kind", "message"}, {"source_id", "m1"}, {"amounts", {{"knowledge", 3}}}}, u1);
    route("wallet.changed", Json{{"ignored", true}}, u1);
    route("time.changed", Json{{"task_ids", Json::array({"a", 5, "b"})}, {"kind", "stop"}, {"team_id", "t"}}, u1);
    route("chat.message", Json{{"kind", "message"}}, u1);
    route("calendar.changed", Json::object(), u1);
    route("wallet.changed", Json::object(), QStringLiteral("u2"));
    ASSERT_EQ(heard.rewards.size(), 1u) << "started twice, heard once";
    EXPECT_EQ(heard.rewards[0].key(), QStringLiteral("message:m1"));
    EXPECT_FALSE(heard.rewards[0].title);
    EXPECT_TRUE(heard.rewards[0].labels.isEmpty());
    EXPECT_EQ(heard.pulses, 1);
    ASSERT_EQ(heard.times.size(), 1u);
    EXPECT_EQ(heard.times[0], (TimeChanged{{QStringLiteral("a"), QStringLiteral("b")}, false, true}));

    // Another user ends the first listening; stop ends all.
    events.start(QStringLiteral("u2"));
    route("wallet.changed", Json::object(), u1);
    route("wallet.changed", Json::object(), QStringLiteral("u2"));
    EXPECT_EQ(heard.pulses, 2);
    events.stop();
    events.stop();
    route("wallet.changed", Json::object(), QStringLiteral("u2"));
    EXPECT_EQ(heard.pulses, 2);
    EXPECT_FALSE(events.isListening());
}

// The stand-in's inbox over a real gateway: the pushed reward and time change, and the pulse of a
// ledger write, each reach the one stream they belong on.
TEST(RewardEventsServiceStandIn, TheStandInsEventsArriveOverTheGateway)
{
    test::DevBackendFixture backend;
    const test::DevBackendAccount ann = backend.createAccount(QStringLiteral("rewards-a@example.com"), QStringLiteral("Ann"));
    ChatGateway gateway;
    gateway.setConnectionFactory([&](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [token = ann.accessToken]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    });
    gateway.setUserIdSource([&] { return std::optional<QString>(ann.userId); });
    ChatInboxRouter router(&gateway);
    RewardEventsService events(router);
    RewardEventsHeard heard(events);
    events.start(ann.userId);
    ASSERT_TRUE(test::pumpUntil([&] {
        int topics = 0;
        for (const auto& [user, frame] : backend->gateway().receivedFrames())
            if (frame.value("op", "") == "sub")
                topics += int(frame["topics"].size());
        return gateway.isConnected() && topics >= 3;
    }));

    devbackend::standInPushReward(backend->events(), ann.userId,
                                  Json{{"kind", "link_share"}, {"source_id", "l1"}, {"amounts", {{"knowledge", 2}}}});
    devbackend::standInPushTimeChanged(backend->events(), ann.userId, Json{{"reader_only", true}});
    backend->events().publishInbox(ann.userId, QStringLiteral("wallet.changed"), QStringLiteral("wallet"), Json::object());
    ASSERT_TRUE(test::pumpUntil([&] { return heard.rewards.size() == 1 && heard.times.size() == 1 && heard.pulses == 1; }));
    EXPECT_EQ(heard.rewards[0].key(), QStringLiteral("link_share:l1"));
    EXPECT_FALSE(heard.times[0].ownTime);

    router.stop();
    test::waitForTask(gateway.reset());
}

TEST(RewardGranted, OneBadAmountDropsTheEventAndOptionalTextsAreForgiving)
{
    const Json good{{"kind", "document"}, {"source_id", "d1"}, {"amounts", {{"knowledge", 5}, {"gov:acme", 2}}}};
    const auto with = [&good](const char* key, Json value) {
        Json data = good;
        data[key] = std::move(value);
        return data;
    };
    const Json dropped[] = {
        with("amounts", Json{{"knowledge", 5}, {"credits", 0}}),
        with("amounts", Json{{"knowledge", 2.5}}),
        with("amounts", Json{{"knowledge", 18446744073709551615ull}}),
        with("amounts", Json{{"knowledge", -1}}),
        with("amounts", Json{{"", 1}}),
        with("amounts", Json::object()),
        with("amounts", Json::array({1})),
        with("kind", ""),
        with("kind", 4),
        with("source_id", nullptr),
        Json::array(),
    };
    for (const Json& data : dropped)
        EXPECT_FALSE(RewardGranted::fromData(data)) << data.dump();

    const std::optional<RewardGranted> reward = RewardGranted::fromData(
        with("labels", Json{{"gov:acme", " Acorn "}, {"blank", "  "}, {"num", 3}}));
    ASSERT_TRUE(reward);
    EXPECT_EQ(reward->amounts.keys(), (QStringList{QStringLiteral("knowledge"), QStringLiteral("gov:acme")}));
    EXPECT_EQ(reward->labels, (QMap<QString, QString>{{QStringLiteral("gov:acme"), QStringLiteral(" Acorn ")}}));

    EXPECT_FALSE(RewardGranted::fromData(with("title", "   "))->title);
    EXPECT_EQ(RewardGranted::fromData(with("title", " Two words "))->title, QStringLiteral(" Two words "));
    EXPECT_FALSE(RewardGranted::fromData(with("detail", 7))->detail);
}

TEST(TimeChanged, OwnTimeFollowsItsFlagElseTheOppositeOfReaderOnly)
{
    struct Case
    {
        Json data;
        bool readerOnly;
        bool ownTime;
    };
    const std::vector<Case> cases = {
        {Json::object(), false, true},
        {Json{{"reader_only", true}}, true, false},
        {Json{{"reader_only", "true"}}, false, true},
        {Json{{"reader_only", true}, {"own_time", true}}, true, true},
        {Json{{"own_time", false}}, false, false},
        {Json{{"own_time", "no"}, {"reader_only", true}}, true, false},
        {Json{{"task_ids", "a"}}, false, true},
    };
    for (const Case& c : cases) {
        const TimeChanged change = TimeChanged::fromData(c.data);
        EXPECT_EQ(change.readerOnly, c.readerOnly) << c.data.dump();
        EXPECT_EQ(change.ownTime, c.ownTime) << c.data.dump();
    }
    EXPECT_TRUE(TimeChanged::fromData(Json{{"task_ids", "a"}}).taskIds.isEmpty()) << "a non-list reads as none";
}

} // namespace
} // namespace tolvik
