#include "api_context.h"
#include "providers/wallet/currency_notifier.h"
#include "services/wallet/currency_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CurrencyNotifierTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    int requests() { return int(backend->requestsTo(QStringLiteral("/api/v1/wallet/balances")).size()); }

    CurrencyService service{[this] { return token; }};
};

TEST_F(CurrencyNotifierTest, ConcurrentRefreshesShareOneReadAndAFailureKeepsTheLastWallet)
{
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("knowledge"), 40);
    CurrencyNotifier wallet(&service, [] { return std::optional<QString>(QStringLiteral("team-1")); });

    // Two callers while one read runs: one request, both resume with its result.
    bool secondDone = false;
    spawn([](CurrencyNotifier* holder, bool* done) -> QCoro::Task<void> {
        co_await holder->refreshWallet();
        *done = true;
    }(&wallet, &secondDone), "second wallet refresh");
    EXPECT_TRUE(wallet.state().refreshing);
    test::waitForTask(wallet.refreshWallet());
    ASSERT_TRUE(test::pumpUntil([&] { return secondDone; }));
    EXPECT_EQ(requests(), 1);
    EXPECT_FALSE(wallet.state().refreshing);
    ASSERT_TRUE(wallet.state().loaded);
    EXPECT_EQ(wallet.state().snapshot.balances.value(QStringLiteral("knowledge")), 40);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/wallet/balances")).first().query,
              QStringLiteral("team_id=team-1"));

    // A later award moves the balance; a refused read keeps what was shown.
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("knowledge"), 55);
    test::waitForTask(wallet.refreshWallet());
    EXPECT_EQ(wallet.state().snapshot.balances.value(QStringLiteral("knowledge")), 55);
    EXPECT_EQ(requests(), 2);

    token = QStringLiteral("not-a-token");
    test::waitForTask(wallet.refreshWallet());
    EXPECT_TRUE(wallet.state().error.has_value());
    EXPECT_EQ(wallet.state().snapshot.balances.value(QStringLiteral("knowledge")), 55);
}

} // namespace
} // namespace tolvik
