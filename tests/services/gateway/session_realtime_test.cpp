#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/presence/active_presence_service.h"
#include "services/presence/gateway_presence_service.h"
#include "services/session/account_session.h"
#include "services/users/gateway_identity_service.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvik {
namespace {

// Every frame one session's router hands on, whatever the stream, as "kind|scope".
class RealtimeSessionHeard
{
public:
    explicit RealtimeSessionHeard(ChatInboxRouter& router)
    {
        const auto keep = [this](const InboxEvent& event) {
            frames.push_back(event.kind + QLatin1Char('|') + event.data.value("marker", std::string()).c_str());
        };
        for (InboxStreamSignal stream : {&ChatInboxRouter::preferences, &ChatInboxRouter::notifications,
                                         &ChatInboxRouter::messages, &ChatInboxRouter::typing})
            QObject::connect(&router, stream, &_context, keep);
    }
    bool heard(const QString& kind, const QString& marker) const
    {
        return std::find(frames.begin(), frames.end(), kind + QLatin1Char('|') + marker) != frames.end();
    }

    std::vector<QString> frames;

private:
    QObject _context;
};

class SessionRealtimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ada = process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    }

    test::TestProcessContext process;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
};

// Two accounts in one process: each session's gateway speaks as its own user and its router starts
// on that user's inbox (not on whoever the process's sign-in holds), so a frame the server sends to
// one user's inbox is heard by that session alone.
TEST_F(SessionRealtimeTest, AFrameOfOneUsersInboxReachesThatUsersSessionOnly)
{
    test::TestSession adaSession(process, ada);
    test::TestSession bobSession(process, bob);
    EXPECT_EQ(adaSession.session().gateway().userId(), ada.userId);
    EXPECT_EQ(bobSession.session().gateway().userId(), bob.userId);

    ChatInboxRouter& adaRouter = adaSession.session().inboxRouter();
    ChatInboxRouter& bobRouter = bobSession.session().inboxRouter();
    adaRouter.startForCurrentUser();
    bobRouter.startForCurrentUser();
    EXPECT_EQ(adaRouter.userId(), ada.userId);
    EXPECT_EQ(bobRouter.userId(), bob.userId);

    RealtimeSessionHeard adaHeard(adaRouter);
    RealtimeSessionHeard bobHeard(bobRouter);
    ASSERT_TRUE(test::pumpUntil([&] {
        return adaSession.session().gateway().isConnected() && bobSession.session().gateway().isConnected();
    }));

    // The subscription may land a moment after the opening: send until each hears its own first.
    ASSERT_TRUE(test::pumpUntil([&] {
        process.backend()->publishInbox(ada.userId, QStringLiteral("preferences.changed"), QStringLiteral("preferences"),
                                        Json{{"marker", "for-ada"}});
        process.backend()->publishInbox(bob.userId, QStringLiteral("notifications.created"),
                                        QStringLiteral("notifications"), Json{{"marker", "for-bob"}});
        return adaHeard.heard(QStringLiteral("preferences.changed"), QStringLiteral("for-ada"))
               && bobHeard.heard(QStringLiteral("notifications.created"), QStringLiteral("for-bob"));
    }));
    EXPECT_FALSE(bobHeard.heard(QStringLiteral("preferences.changed"), QStringLiteral("for-ada")));
    EXPECT_FALSE(adaHeard.heard(QStringLiteral("notifications.created"), QStringLiteral("for-bob")));

    // Once Ada's session closed, her inbox reaches nobody, and Bob's still reaches him.
    const std::size_t bobBefore = bobHeard.frames.size();
    test::waitForTask(adaSession.session().close());
    adaHeard.frames.clear();
    process.backend()->publishInbox(ada.userId, QStringLiteral("preferences.changed"), QStringLiteral("preferences"),
                                    Json{{"marker", "after-close"}});
    ASSERT_TRUE(test::pumpUntil([&] {
        process.backend()->publishInbox(bob.userId, QStringLiteral("notifications.created"),
                                        QStringLiteral("notifications"), Json{{"marker", "still-bob"}});
        return bobHeard.heard(QStringLiteral("notifications.created"), QStringLiteral("still-bob"));
    }));
    EXPECT_GT(bobHeard.frames.size(), bobBefore);
    EXPECT_TRUE(adaHeard.frames.empty());
    EXPECT_FALSE(bobHeard.heard(QStringLiteral("preferences.changed"), QStringLiteral("after-close")));
}

// A session over a gateway the test drives by hand (borrowed, so the session leaves the gateway's
// connection alone at close): its presence members are its own.
class SessionPresenceCloseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        signIn = std::make_unique<test::TestSignIn>(process, account);
        gateway = std::make_unique<ChatGateway>(
            [this](const QString&, const std::optional<QString>&) {
                auto made = std::make_unique<test::HandGatewayConnection>();
                made->presenceFrames = &frames;
                connection = made.get();
                return made;
            },
            [id = account.userId]() -> std::optional<QString> { return id; });
        keepConnection = gateway->listen(QStringLiteral("anything"), [](const GatewayMessage&) {});
        SessionBorrowed borrowed;
        borrowed.gateway = gateway.get();
        session = std::make_unique<AccountSession>(process.context(), signIn->credentials(), borrowed);
    }
    void TearDown() override
    {
        session.reset();
        keepConnection();
    }

    // The connection drops and opens again, as after a network loss.
    void reopen()
    {
        connection->setStatus(GatewayStatus::reconnecting);
        connection->setStatus(GatewayStatus::open);
    }

    test::TestProcessContext process;
    test::DevBackendAccount account;
    std::unique_ptr<test::TestSignIn> signIn;
    std::vector<Json> frames;
    test::HandGatewayConnection* connection = nullptr;
    std::unique_ptr<ChatGateway> gateway;
    ChatGateway::Remover keepConnection;
    std::unique_ptr<AccountSession> session;
};

// The device's presence goes out while the session lives and stops at its close: no opening of the
// connection afterwards sends the closed account's frame, and no pending change does either.
TEST_F(SessionPresenceCloseTest, TheDevicesPresenceStopsAtTheSessionsClose)
{
    connection->setStatus(GatewayStatus::open);
    test::waitForTask(session->activePresence().init(QStringLiteral("device-1"), account.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return !frames.empty(); }));
    reopen();
    ASSERT_TRUE(test::pumpUntil([&] { return frames.size() >= 2; })) << "a reopening resends the frame";

    session->activePresence().setActiveChat(QStringLiteral("room-1")); // still waiting to go out
    test::waitForTask(session->close());
    const std::size_t sent = frames.size();
    process.clock().advanceMs(ActivePresenceService::kDebounceMs * 2);
    reopen();
    test::drainEvents();
    EXPECT_EQ(frames.size(), sent);
    EXPECT_EQ(session->activePresence().userId(), std::nullopt);
}

// Other people's presence stops too: a live report after the close reaches no listener, the next
// opening listens to nothing again, and a watch made afterwards hears nothing.
TEST_F(SessionPresenceCloseTest, OtherPeoplesPresenceIsForgottenAndNotHeardAfterTheClose)
{
    connection->setStatus(GatewayStatus::open);
    GatewayPresenceService& presence = session->presence();
    std::vector<PresenceSnapshot> heard;
    auto release = presence.watchStream({QStringLiteral("bob")}, [&](const PresenceSnapshot& s) { heard.push_back(s); });
    const Json online{{"type", "presence.changed"}, {"data", {{"online", true}, {"status", "online"}}}};
    connection->deliver(QStringLiteral("presence:bob"), online);
    ASSERT_TRUE(test::pumpUntil([&] { return !heard.empty() && heard.back().find(QStringLiteral("bob")); }));

    test::waitForTask(session->close());
    EXPECT_TRUE(presence.isClosed());
    EXPECT_TRUE(presence.snapshot().entries.empty());
    heard.clear();
    connection->deliver(QStringLiteral("presence:bob"), online);
    reopen();
    connection->deliver(QStringLiteral("presence:bob"), online);
    test::drainEvents();
    for (const PresenceSnapshot& snapshot : heard)
        EXPECT_EQ(snapshot.find(QStringLiteral("bob")), nullptr);

    std::vector<PresenceSnapshot> late;
    auto lateRelease = presence.watchStream({QStringLiteral("cy")}, [&](const PresenceSnapshot& s) { late.push_back(s); });
    connection->deliver(QStringLiteral("presence:cy"), online);
    test::drainEvents();
    for (const PresenceSnapshot& snapshot : late)
        EXPECT_EQ(snapshot.find(QStringLiteral("cy")), nullptr);
    lateRelease();
    release();
}

// The session's identity watch follows its own gateway's reconnects: every watched id is fetched
// again after a loss, as the process's did.
TEST_F(SessionPresenceCloseTest, TheIdentityWatchFetchesAgainAtTheSessionGatewaysReconnect)
{
    std::vector<QStringList> fetches;
    GatewayIdentityService identities(
        *gateway,
        [&](QStringList ids) -> QCoro::Task<QList<Json>> {
            fetches.push_back(ids);
            co_return QList<Json>();
        },
        [] { return true; });
    connection->setStatus(GatewayStatus::open);
    auto stop = identities.watch({QStringLiteral("bob")});
    ASSERT_TRUE(test::pumpUntil([&] { return !fetches.empty(); }));
    fetches.clear();
    reopen();
    ASSERT_TRUE(test::pumpUntil([&] { return !fetches.empty(); }));
    EXPECT_EQ(fetches.front(), QStringList{QStringLiteral("bob")});
    stop();
}

} // namespace
} // namespace tolvik
