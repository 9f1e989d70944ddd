#include "providers/connectors/google_connection_provider.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CountingGoogle final : public GoogleConnections
{
public:
    int reads = 0;
    bool fail = false;

    QCoro::Task<GoogleConnectionState> read() override
    {
        ++reads;
        if (fail)
            throw std::runtime_error("offline");
        co_return GoogleConnectionState{true, {}};
    }
    QCoro::Task<bool> connect(QStringList) override { co_return true; }
    QCoro::Task<void> disconnect(QString) override { co_return; }
};

TEST(GoogleConnectionProviderTest, ReadsAtStartAndAfterEveryReconnectUntilDisposed)
{
    auto google = std::make_shared<CountingGoogle>();
    std::function<void()> reconnect;
    int removed = 0;
    GoogleConnectionNotifier notifier(google);
    notifier.followReconnects([&](std::function<void()> hook) {
        reconnect = std::move(hook);
        return std::function<void()>([&removed] { ++removed; });
    });
    test::drainEvents();
    EXPECT_EQ(google->reads, 1);
    EXPECT_FALSE(notifier.state().loading);
    EXPECT_TRUE(notifier.state().value.gmailConnected);

    google->fail = true;
    reconnect();
    test::drainEvents();
    EXPECT_EQ(google->reads, 2);
    EXPECT_EQ(notifier.state().error, QStringLiteral("offline"));

    notifier.dispose();
    EXPECT_EQ(removed, 1);
    reconnect(); // after dispose nothing is read
    test::drainEvents();
    EXPECT_EQ(google->reads, 2);
}

} // namespace
} // namespace tolvik
