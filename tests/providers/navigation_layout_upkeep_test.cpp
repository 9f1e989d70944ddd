#include "providers/navigation/layout_upkeep.h"
#include "providers/cache/window_layout_upkeep.h"
#include "providers/cache/window_upkeep_hooks.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/generative_ai/generative_ai_service.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "support/fakes/fake_connectivity_source.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace tolvik {
namespace {

// A gateway of user u1 listening to its inbox, over a connection the test opens and drops.
struct UpkeepHandGateway
{
    test::HandGatewayConnection* connection = nullptr;
    ChatGateway gateway{[this](const QString&, const std::optional<QString>&) {
        auto made = std::make_unique<test::HandGatewayConnection>();
        connection = made.get();
        return made;
    }};
    std::function<void()> listener;

    UpkeepHandGateway()
    {
        gateway.setUserIdSource([] { return std::optional<QString>(QStringLiteral("u1")); });
        listener = gateway.listen(QStringLiteral("user:u1"), [](const GatewayMessage&) {});
    }
    ~UpkeepHandGateway() { listener(); }
};

QCoro::Task<Json> upkeepUsageAnswer(int* calls, Json answer, bool fail)
{
    ++*calls;
    if (fail)
        throw std::runtime_error("usage unavailable");
    co_return answer;
}

TEST(NavigationLayoutUpkeep, BackOnlineReplaysOncePerReturn)
{
    AiCapNotifier cap;
    int replays = 0;
    QStringList order;
    LayoutUpkeep upkeep({.replayOnReconnect = [&replays, &order] { ++replays; order << "replay"; },
                         .drainPendingUploads = [&order] { order << "uploads"; }},
                        cap);
    upkeep.connectivityChanged(true); // the first value is no return
    upkeep.connectivityChanged(true);
    EXPECT_EQ(replays, 0);
    upkeep.connectivityChanged(false);
    upkeep.connectivityChanged(true);
    EXPECT_EQ(replays, 1);
    // Pending uploads start before the replay that refreshes the caches.
    EXPECT_EQ(order, QStringList({"uploads", "replay"}));
    upkeep.connectivityChanged(true);
    EXPECT_EQ(replays, 1);
    upkeep.connectivityChanged(false);
    upkeep.connectivityChanged(false);
    upkeep.connectivityChanged(true);
    EXPECT_EQ(replays, 2);
}

TEST(NavigationLayoutUpkeep, CapNotificationsMakeOneUsageRequest)
{
    AiCapNotifier cap;
    int calls = 0;
    Json answer = Json::parse(R"({"ai_paused": "yes", "monthly_cap_reached": true, "cap_message": "Limit reached"})");
    bool fail = false;
    LayoutUpkeep upkeep({.fetchAiUsage = [&] { return upkeepUsageAnswer(&calls, answer, fail); }}, cap);

    upkeep.notificationEvent("notifications.created", Json::parse(R"({"notification_type": "ai_cap_reached"})"));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cap.state(), (AiCapState{true, "Limit reached"}));

    for (const char* other : {R"({"notification_type": "mention"})", R"({})", R"({"notification_type": 3})"})
        upkeep.notificationEvent("notifications.created", Json::parse(other));
    upkeep.notificationEvent("notifications.updated", Json::parse(R"({"notification_type": "ai_cap_reached"})"));
    EXPECT_EQ(calls, 1);

    // A failed refresh keeps the last state.
    fail = true;
    upkeep.refreshAiCap();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cap.state(), (AiCapState{true, "Limit reached"}));
}

TEST(NavigationLayoutUpkeep, FollowsTheRoutersNotificationAndUserCapStreams)
{
    AiCapNotifier cap;
    int calls = 0;
    LayoutUpkeep upkeep({.fetchAiUsage = [&] { return upkeepUsageAnswer(&calls, Json::object(), false); }}, cap);
    ChatGateway gateway;
    ChatInboxRouter router(&gateway);
    upkeep.listenTo(router);

    router.route("notifications.created", "user", Json{{"notification_type", "global_ai_paused"}}, QStringLiteral("u1"));
    router.route("ai_cap.changed", "ai", Json{{"scope", "user"}}, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
    // The workspace's cap is another stream's, and mentions are no cap news.
    router.route("ai_cap.changed", "ai", Json{{"scope", "workspace"}}, std::nullopt);
    router.route("notifications.created", "user", Json{{"notification_type", "mention"}}, QStringLiteral("u1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
}

TEST(NavigationLayoutUpkeep, RefreshesAtStartAndOnEveryGatewayOpening)
{
    AiCapNotifier cap;
    int calls = 0;
    Json answer = Json::parse(R"({"ai_paused": true, "cap_message": "Paused by your admin"})");
    UpkeepHandGateway hand;
    ChatGateway& gateway = hand.gateway;
    test::HandGatewayConnection*& connection = hand.connection;
    ASSERT_NE(connection, nullptr);
    {
        LayoutUpkeep upkeep({.fetchAiUsage = [&] { return upkeepUsageAnswer(&calls, answer, false); }}, cap);
        upkeep.listenTo(gateway); // closed: nothing yet
        upkeep.start();
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(cap.state(), (AiCapState{true, "Paused by your admin"}));

        connection->setStatus(GatewayStatus::open);
        connection->setStatus(GatewayStatus::reconnecting);
        answer = Json::parse(R"({"ai_paused": false})");
        connection->setStatus(GatewayStatus::open);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 3);
        // Only a later refresh that reports neither clears it.
        EXPECT_EQ(cap.state(), (AiCapState{false, ""}));
    }
    // The layout is gone: openings ask for nothing more.
    connection->setStatus(GatewayStatus::reconnecting);
    connection->setStatus(GatewayStatus::open);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 3);
}

TEST(NavigationLayoutUpkeep, ReplaysWhenTheGatewayOpensAgainAfterADropButNotAtItsFirstOpening)
{
    // The server going away and coming back leaves the device online: only the gateway tells it.
    AiCapNotifier cap;
    int replays = 0;
    int calls = 0;
    UpkeepHandGateway hand;
    ChatGateway& gateway = hand.gateway;
    test::HandGatewayConnection*& connection = hand.connection;
    ASSERT_NE(connection, nullptr);
    {
        LayoutUpkeep upkeep({.fetchAiUsage = [&] { return upkeepUsageAnswer(&calls, Json::object(), false); },
                             .replayOnGatewayReconnect = [&] { ++replays; }},
                            cap);
        upkeep.listenTo(gateway);
        upkeep.connectivityChanged(true);
        connection->setStatus(GatewayStatus::open);
        EXPECT_EQ(replays, 0) << "the first opening has nothing kept from a drop";
        for (int drop = 1; drop <= 2; ++drop) {
            connection->setStatus(GatewayStatus::reconnecting);
            EXPECT_EQ(replays, drop - 1) << "not while it is away";
            connection->setStatus(GatewayStatus::open);
            EXPECT_EQ(replays, drop);
        }
        QCoreApplication::processEvents();
    }
    // The layout is gone: a later reopening replays nothing.
    connection->setStatus(GatewayStatus::reconnecting);
    connection->setStatus(GatewayStatus::open);
    EXPECT_EQ(replays, 2);
}

TEST(NavigationLayoutUpkeep, TheGenerativeServiceFollowsTheCap)
{
    GenerativeAiService service{[] { return std::shared_ptr<GenerativeAiClient>(); }};
    AiCapNotifier cap;
    cap.set(true, QStringLiteral("Limit reached"));
    followAiCap(cap, service);
    EXPECT_TRUE(service.capped());
    cap.set(false, QString());
    EXPECT_FALSE(service.capped());
    cap.set(true, QString());
    EXPECT_TRUE(service.capped());
}

// The window's cap is its account's: capping one account holds back that account's generation only,
// and the next account in the window starts uncapped.
TEST(NavigationLayoutUpkeep, TheCapFollowsTheWindowsAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    window.state().read(aiCapProvider).set(true, QStringLiteral("signed out"));

    AccountSession& adaSession = window.signIn(ada);
    window.state().read(aiCapProvider).set(true, QStringLiteral("Limit reached"));
    EXPECT_TRUE(GenerativeAiService::of(adaSession).capped());

    window.signOut();
    AccountSession& bobSession = window.signIn(bob);
    EXPECT_FALSE(window.state().read(aiCapProvider).state().capped);
    EXPECT_FALSE(GenerativeAiService::of(bobSession).capped());
}

TEST(NavigationLayoutUpkeep, UsageAnswersAreReadStrictly)
{
    EXPECT_EQ(aiCapFromUsage(Json::parse(R"({"ai_paused": false, "monthly_cap_reached": true})")),
              (AiCapState{false, ""}));
    EXPECT_EQ(aiCapFromUsage(Json::parse(R"({"monthly_cap_reached": true})")), (AiCapState{true, ""}));
    EXPECT_EQ(aiCapFromUsage(Json::parse(R"({"ai_paused": true, "monthly_cap_reached": false})")), (AiCapState{true, ""}));
    EXPECT_EQ(aiCapFromUsage(Json::parse(R"({"total_requests": 4})")), (AiCapState{false, ""}));
    EXPECT_EQ(aiCapFromUsage(Json::parse(R"({"cap_message": 5})")), (AiCapState{false, ""}));
    EXPECT_EQ(aiCapFromUsage(Json::array()), (AiCapState{}));
    EXPECT_TRUE(isAiCapNotification("notifications.created", Json::parse(R"({"notification_type": "global_ai_paused"})")));
}


// Coming back online reads the window's main holders again through the refresh its root installs
// (the one installed last), and with none installed only the rest of the upkeep runs.
TEST(NavigationLayoutUpkeep, BackOnlineTheWindowReadsItsHoldersThroughTheInstalledRefresh)
{
    StateContainer root;
    test::FakeConnectivitySource* connectivity = nullptr;
    StateContainer state(root, {connectivityProvider.overrideWith([&connectivity](StateContainer&) {
                             connectivity = new test::FakeConnectivitySource;
                             return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
                         })});
    QObject owner;
    int usage = 0;
    startWindowLayoutUpkeep(state, &owner, [&] { return upkeepUsageAnswer(&usage, Json::object(), false); });
    test::drainEvents();
    ASSERT_NE(connectivity, nullptr);
    const auto dropAndReturn = [&] {
        connectivity->change({ConnectivityResult::none});
        test::drainEvents();
        connectivity->change({ConnectivityResult::wifi});
        test::drainEvents();
    };
    dropAndReturn();

    QList<StateContainer*> first;
    QList<StateContainer*> second;
    WindowUpkeepHooksHolder& hooks = state.read(windowUpkeepHooksProvider);
    hooks.install({.refreshHolders = [&first](StateContainer& at) { first << &at; }});
    test::drainEvents();
    EXPECT_TRUE(first.isEmpty()) << "installing reads nothing";
    dropAndReturn();
    EXPECT_EQ(first, QList<StateContainer*>{&state});

    hooks.install({.refreshHolders = [&second](StateContainer& at) { second << &at; }});
    dropAndReturn();
    EXPECT_EQ(first.size(), 1) << "a replaced refresh still runs";
    EXPECT_EQ(second, QList<StateContainer*>{&state});
}

// The documents' drafts go out again through the hooks the window's root installs: at the first
// frame as a start (with the live editors' own drafts left to them) and following changes, on
// coming back online as a reconnect; installed after the upkeep started, they still run.
TEST(NavigationLayoutUpkeep, TheWindowReplaysDocumentDraftsThroughTheInstalledHooks)
{
    StateContainer root;
    test::FakeConnectivitySource* connectivity = nullptr;
    StateContainer state(root, {connectivityProvider.overrideWith([&connectivity](StateContainer&) {
                             connectivity = new test::FakeConnectivitySource;
                             return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
                         })});
    QList<bool> replays;
    int follows = 0;
    state.read(windowUpkeepHooksProvider)
        .install({.replayDocumentDrafts = [&replays](StateContainer&, bool atStart) { replays << atStart; },
                  .followDocumentChanges = [&follows](StateContainer&) { ++follows; }});
    QObject owner;
    int usage = 0;
    startWindowLayoutUpkeep(state, &owner, [&] { return upkeepUsageAnswer(&usage, Json::object(), false); });
    EXPECT_TRUE(replays.isEmpty()) << "the start waits for the first frame";
    test::drainEvents();
    EXPECT_EQ(replays, QList<bool>{true});
    EXPECT_EQ(follows, 1);
    ASSERT_NE(connectivity, nullptr);
    connectivity->change({ConnectivityResult::none});
    test::drainEvents();
    connectivity->change({ConnectivityResult::wifi});
    test::drainEvents();
    EXPECT_EQ(replays, (QList<bool>{true, false}));
    EXPECT_EQ(follows, 1) << "following is not started again on a reconnect";
}

// The window's upkeep follows its account: cap news on the signed-in account's inbox refresh that
// account's cap, and after a switch the next account's inbox refreshes the next account's cap,
// while the former account's inbox is heard no more.
TEST(NavigationLayoutUpkeep, TheWindowsUpkeepHearsAndCapsTheSignedInAccountOnly)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    StateContainer& state = window.state();
    int calls = 0;
    const Json paused = Json::parse(R"({"ai_paused": true, "cap_message": "Limit reached"})");
    QObject owner;
    startWindowLayoutUpkeep(state, &owner, [&] { return upkeepUsageAnswer(&calls, paused, false); });
    QCoreApplication::processEvents();
    const auto capNews = [](AccountSession& session) {
        session.inboxRouter().route("ai_cap.changed", "ai", Json{{"scope", "user"}}, std::nullopt);
        QCoreApplication::processEvents();
    };

    AccountSession& adaSession = window.signIn(ada);
    QCoreApplication::processEvents();
    const int afterAda = calls;
    capNews(adaSession);
    EXPECT_EQ(calls, afterAda + 1);
    EXPECT_TRUE(state.read(aiCapProvider).state().capped);

    QPointer<ChatInboxRouter> adaRouter = &adaSession.inboxRouter();
    window.signOut();
    AccountSession& bobSession = window.signIn(bob);
    QCoreApplication::processEvents();
    ASSERT_FALSE(state.read(aiCapProvider).state().capped) << "Bob starts uncapped";
    const int afterBob = calls;
    capNews(bobSession);
    EXPECT_EQ(calls, afterBob + 1) << "Bob's inbox is not heard";
    EXPECT_EQ(state.read(aiCapProvider).state(), (AiCapState{true, QStringLiteral("Limit reached")}))
        << "the refresh landed on a cap holder the window no longer has";
    if (adaRouter) {
        adaRouter->route("ai_cap.changed", "ai", Json{{"scope", "user"}}, std::nullopt);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, afterBob + 1) << "Ada's inbox is still heard";
    }
}

} // namespace
} // namespace tolvik
