#include "providers/connectors/google_connection_provider.h"
#include "services/gateway/inbox_events.h"
#include "support/pump_until.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CountingGoogle final : public GoogleConnections
{
public:
    int reads = 0;
    bool fail = false;
    std::optional<Completer<void>> gate;

    QCoro::Task<GoogleConnectionState> read() override
    {
        ++reads;
        if (auto held = std::exchange(gate, std::nullopt))
            co_await held->task();
        if (fail)
            throw std::runtime_error("offline");
        GoogleConnectionState state;
        state.gmailConnected = true;
        co_return state;
    }
    QCoro::Task<bool> connect(QStringList, std::optional<QString>, std::optional<QString>) override { co_return true; }
    QCoro::Task<void> disconnect(QString) override { co_return; }
    QCoro::Task<GoogleAppsChange> setApps(QString, std::optional<bool>, std::optional<bool>, std::optional<bool>) override
    {
        co_return GoogleAppsChange{};
    }
};

InboxEvent googleTestIntegration(const char* provider)
{
    InboxEvent event;
    event.kind = QStringLiteral("integration.connected");
    event.data = Json{{"provider", provider}};
    return event;
}

TEST(GoogleConnectionProviderTest, ReadsAtStartOnGoogleConnectsAndReconnectsUntilDisposed)
{
    auto google = std::make_shared<CountingGoogle>();
    std::function<void()> reconnect;
    std::function<void(InboxEvent)> inbox;
    int released = 0;
    GoogleConnectionNotifier notifier(google);
    notifier.follow({[&](std::function<void(InboxEvent)> sink) {
                         inbox = std::move(sink);
                         return std::function<void()>([&released] { ++released; });
                     },
                     [&](std::function<void()> hook) {
                         reconnect = std::move(hook);
                         return std::function<void()>([&released] { ++released; });
                     }});
    test::drainEvents();
    EXPECT_EQ(google->reads, 1); // no catch-up read on top of the first one
    EXPECT_FALSE(notifier.state().loading);
    EXPECT_TRUE(notifier.state().value.gmailConnected);

    inbox(googleTestIntegration("github"));
    test::drainEvents();
    EXPECT_EQ(google->reads, 1);
    inbox(googleTestIntegration("google"));
    test::drainEvents();
    EXPECT_EQ(google->reads, 2);

    google->fail = true;
    reconnect();
    test::drainEvents();
    EXPECT_EQ(google->reads, 3);
    EXPECT_EQ(notifier.state().value.error, QStringLiteral("offline"));
    EXPECT_TRUE(notifier.state().value.connections.empty());

    notifier.dispose();
    EXPECT_EQ(released, 2);
}

TEST(GoogleConnectionProviderTest, ASettledValueWaitsForTheReadUnderWay)
{
    auto google = std::make_shared<CountingGoogle>();
    google->gate = Completer<void>();
    GoogleConnectionNotifier notifier(google);
    EXPECT_TRUE(notifier.isReading());
    std::optional<GoogleConnectionState> seen;
    auto wait = [&]() -> QCoro::Task<void> { seen = co_await notifier.settledValue(); };
    QCoro::Task<void> task = wait();
    EXPECT_FALSE(seen);
    google->gate->complete();
    test::drainEvents();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->gmailConnected);
    EXPECT_FALSE(notifier.isReading());
}

TEST(GoogleConnectionProviderTest, AnotherUserStartsFromNothingAndReadsAgain)
{
    auto google = std::make_shared<CountingGoogle>();
    GoogleConnectionNotifier notifier(google);
    notifier.setUser(QStringLiteral("u1"));
    test::drainEvents();
    EXPECT_EQ(google->reads, 1) << "the first user is the one the first read was for";
    notifier.setUser(QStringLiteral("u1"));
    EXPECT_EQ(google->reads, 1);

    google->gate = Completer<void>();
    notifier.setUser(QStringLiteral("u2"));
    EXPECT_TRUE(notifier.state().loading) << "u1's accounts are gone at once";
    EXPECT_FALSE(notifier.state().value.gmailConnected);
    google->gate->complete();
    test::drainEvents();
    EXPECT_EQ(google->reads, 2);
    EXPECT_TRUE(notifier.state().value.gmailConnected);
}

} // namespace
} // namespace tolvik
