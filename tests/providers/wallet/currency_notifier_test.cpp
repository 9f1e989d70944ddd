#include "api_context.h"
#include "dev_backend.h"
#include "database/wallet/snapshot_cache.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/state/failed_read_retry.h"
#include "services/backend/backend_api_exception.h"
#include "services/sync/sync_registry.h"
#include "services/wallet/currency_service.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <map>

namespace tolvik {
namespace {

// One user's snapshots in memory; a read may be held until the test lets it go.
class WalletMemoryCache final : public SnapshotCache
{
public:
    QCoro::Task<std::optional<Json>> read(QString key) override
    {
        if (gate && !gate->isDone()) {
            Completer<void> held = *gate;
            co_await held.task();
        }
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<Json>(it->second);
    }
    QCoro::Task<void> save(QString key, Json value) override
    {
        values[key] = std::move(value);
        co_return;
    }

    std::map<QString, Json> values;
    std::optional<Completer<void>> gate;
};

Json walletAnswer(std::initializer_list<CurrencyAmounts::Entry> balances, bool welcomeClaimed = true,
                  bool canAward = false)
{
    WalletSnapshot wallet;
    wallet.balances = CurrencyAmounts(balances);
    wallet.exchangeRates.append(ExchangeRate{QStringLiteral("knowledge"), QStringLiteral("credits"), 3, 2});
    wallet.welcomeClaimed = welcomeClaimed;
    wallet.canAward = canAward;
    return wallet.toJson();
}

Json activityItem(const QString& id)
{
    return Json{{"id", id.toStdString()}, {"currency", "knowledge"}, {"amount", 5}, {"reason", "manual"},
                {"created_at", "2024-05-01T09:00:00Z"}};
}

class CurrencyNotifierTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    int balanceRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/wallet/balances")).size()); }

    std::unique_ptr<CurrencyNotifier> holder(std::optional<QString> team)
    {
        CurrencyNotifier::Deps deps;
        deps.service = &service;
        deps.cache = &cache;
        deps.userId = me.userId;
        deps.teamId = std::move(team);
        deps.registry = &registry;
        deps.scheduler = &clock;
        deps.changes = [this](std::function<void(int)> sink) {
            sinks.push_back(std::move(sink));
            return std::function<void()>([this] { sinks.clear(); });
        };
        return std::make_unique<CurrencyNotifier>(std::move(deps));
    }

    void pulse()
    {
        for (const auto& sink : sinks)
            sink(0);
        test::drainEvents();
    }

    void answerBalances(const Json& body, qint64 delayMs = 0)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, body);
        answer.delayMs = delayMs;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/wallet/balances"), answer);
    }

    // A delayed answer's timer starts when the request arrives.
    void answerAfterArrival(const char* path, qint64 ms, int nth = 1)
    {
        const QString full = QStringLiteral("/api/v1") + QString::fromLatin1(path);
        ASSERT_TRUE(test::pumpUntilSent([&] { return backend->requestsTo(full, "POST").size() >= nth; }));
        clock.advanceMs(ms);
    }

    qint64 balance(const CurrencyNotifier& wallet, const char* key)
    {
        return wallet.state().wallet.balances.value(QString::fromLatin1(key));
    }

    test::FakeClock clock;
    CurrencyService service{[this] { return token; }};
    WalletMemoryCache cache;
    SyncRegistry registry;
    std::vector<std::function<void(int)>> sinks;
};

TEST_F(CurrencyNotifierTest, ConcurrentRefreshesShareOneReadAndAFailureKeepsTheLastWallet)
{
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("knowledge"), 40);
    auto wallet = holder(QStringLiteral("team-1"));

    // Two callers while one read runs: one request, both answer its result.
    std::optional<bool> second;
    spawn([](CurrencyNotifier* h, std::optional<bool>* done) -> QCoro::Task<void> {
        *done = co_await h->refreshWallet();
    }(wallet.get(), &second), "second wallet refresh");
    EXPECT_TRUE(test::waitForTask(wallet->refreshWallet()));
    ASSERT_TRUE(test::pumpUntil([&] { return second.has_value(); }));
    EXPECT_TRUE(*second);
    EXPECT_EQ(balanceRequests(), 1);
    EXPECT_FALSE(wallet->state().isLoading);
    EXPECT_EQ(balance(*wallet, "knowledge"), 40);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/wallet/balances")).first().query,
              QStringLiteral("team_id=team-1"));
    EXPECT_TRUE(cache.values.count(QStringLiteral("wallet:team-1")));
    EXPECT_TRUE(cache.values.count(QStringLiteral("activity:mine")));

    // A refused read keeps what was shown and says it may be out of date; the next success clears it.
    token = QStringLiteral("not-a-token");
    EXPECT_FALSE(test::waitForTask(wallet->refreshWallet()));
    EXPECT_TRUE(wallet->state().stale);
    EXPECT_EQ(balance(*wallet, "knowledge"), 40);
    token = me.accessToken;
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("knowledge"), 55);
    EXPECT_TRUE(test::waitForTask(wallet->refreshWallet()));
    EXPECT_FALSE(wallet->state().stale);
    EXPECT_EQ(balance(*wallet, "knowledge"), 55);
}

TEST_F(CurrencyNotifierTest, ABurstOfWalletEventsGivesOneRefreshAfterTheLast)
{
    auto wallet = holder(std::nullopt);
    test::drainEvents();
    const int before = balanceRequests();
    pulse();
    clock.advanceMs(100);
    pulse();
    clock.advanceMs(100);
    pulse();
    clock.advanceMs(CurrencyNotifier::kDebounceMs - 1);
    test::drainEvents();
    EXPECT_EQ(balanceRequests(), before);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return balanceRequests() == before + 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return !wallet->state().isLoading; }));
    test::drainEvents();
    EXPECT_EQ(balanceRequests(), before + 1);
    // Without a workspace: no team id sent, cached under "-".
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/wallet/balances")).last().query.isEmpty());
    EXPECT_TRUE(cache.values.count(QStringLiteral("wallet:-")));
    // The holder registered its sync domain, low and not blocking.
    const std::vector<DomainSync> domains = registry.all();
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_EQ(domains[0].name, QStringLiteral("currency"));
    EXPECT_EQ(domains[0].priority, SyncPriority::low);
    EXPECT_FALSE(domains[0].blocking);
    EXPECT_EQ(domains[0].hydrateTimeoutMs, 3000);
}

TEST_F(CurrencyNotifierTest, ASwitchDuringARefreshDropsTheOldAnswersShowsTheCachedOneThenFetches)
{
    cache.values[QStringLiteral("activity:mine")] = Json{{"items", Json::array({activityItem(QStringLiteral("t1"))})},
                                                         {"next_cursor", nullptr}};
    cache.values[QStringLiteral("wallet:team-b")] = walletAnswer({{QStringLiteral("knowledge"), 7}});
    auto wallet = holder(QStringLiteral("team-a"));
    ASSERT_TRUE(test::pumpUntil([&] { return wallet->state().transactions.size() == 1; }));

    answerBalances(walletAnswer({{QStringLiteral("knowledge"), 999}}), 1000);
    spawn(wallet->refreshWallet(), "refresh for A");
    ASSERT_TRUE(test::pumpUntil([&] { return balanceRequests() == 1; }));
    bool switched = false;
    spawn([](CurrencyNotifier* h, bool* done) -> QCoro::Task<void> {
        co_await h->setTeam(QStringLiteral("team-b"));
        *done = true;
    }(wallet.get(), &switched), "switch to B");
    ASSERT_TRUE(test::pumpUntil([&] { return balance(*wallet, "knowledge") == 7; })) << "B's cached snapshot";
    EXPECT_FALSE(wallet->state().isLoading);
    EXPECT_EQ(wallet->state().transactions.size(), 1) << "the ledger stays";

    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("knowledge"), 40);
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return switched; }));
    EXPECT_EQ(balance(*wallet, "knowledge"), 40) << "A's answer dropped, B fetched";
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/wallet/balances")).last().query,
              QStringLiteral("team_id=team-b"));
    EXPECT_FALSE(cache.values.count(QStringLiteral("wallet:team-a")));
}

TEST_F(CurrencyNotifierTest, ACachedWalletNeverReplacesAFresherRefresh)
{
    cache.values[QStringLiteral("wallet:-")] = walletAnswer({{QStringLiteral("knowledge"), 1}});
    cache.gate = Completer<void>();
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("knowledge"), 30);
    auto wallet = holder(std::nullopt);
    EXPECT_TRUE(test::waitForTask(wallet->refreshWallet()));
    EXPECT_EQ(balance(*wallet, "knowledge"), 30);
    cache.gate->complete();
    test::drainEvents();
    EXPECT_EQ(balance(*wallet, "knowledge"), 30);
}

TEST_F(CurrencyNotifierTest, AnExchangeShowsItsEstimateAtOnce)
{
    struct Case { qint64 amount; qint64 knowledge; qint64 credits; };
    int nth = 0;
    for (const Case c : {Case{10, 90, 6}, Case{1, 99, 0}}) {
        ++nth;
        answerBalances(walletAnswer({{QStringLiteral("knowledge"), 100}, {QStringLiteral("credits"), 0}}));
        auto wallet = holder(std::nullopt);
        ASSERT_TRUE(test::waitForTask(wallet->refreshWallet()));
        devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(
            400, Json{{"error", {{"code", "no_exchange_rate"}, {"message", "no"}}}});
        refused.delayMs = 500;
        backend->overrideRoute("POST", QStringLiteral("/api/v1/wallet/exchange"), refused);
        auto running = wallet->exchange(c.amount, QStringLiteral("knowledge"), QStringLiteral("credits"),
                                        QStringLiteral("k-%1").arg(c.amount));
        EXPECT_EQ(balance(*wallet, "knowledge"), c.knowledge) << c.amount;
        EXPECT_EQ(balance(*wallet, "credits"), c.credits) << c.amount;
        // The refusal puts the snapshot taken before back.
        answerAfterArrival("/wallet/exchange", 500, nth);
        EXPECT_ANY_THROW(test::waitForTask(std::move(running)));
        EXPECT_EQ(balance(*wallet, "knowledge"), 100);
        EXPECT_EQ(balance(*wallet, "credits"), 0);
        EXPECT_TRUE(wallet->hasPendingRefresh());
        backend->clearOverrides();
    }
}

TEST_F(CurrencyNotifierTest, AFailedTransferGivesBackExactlyTheAmountAfterARefreshMovedIt)
{
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 100);
    auto wallet = holder(std::nullopt);
    ASSERT_TRUE(test::waitForTask(wallet->refreshWallet()));
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(
        400, Json{{"error", {{"code", "recipient_not_found"}, {"message", "no"}}}});
    refused.delayMs = 1000;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/wallet/transfers"), refused);
    auto running = wallet->transfer(30, QStringLiteral("credits"), QStringLiteral("someone"), std::nullopt,
                                    QStringLiteral("t-1"));
    EXPECT_EQ(balance(*wallet, "credits"), 70);
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 50);
    ASSERT_TRUE(test::waitForTask(wallet->refreshWallet()));
    EXPECT_EQ(balance(*wallet, "credits"), 50);
    answerAfterArrival("/wallet/transfers", 1000);
    EXPECT_ANY_THROW(test::waitForTask(std::move(running)));
    EXPECT_EQ(balance(*wallet, "credits"), 80);
}

TEST_F(CurrencyNotifierTest, ARefreshAnsweredAfterATransferGivesWayToANewerRead)
{
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 100);
    auto wallet = holder(std::nullopt);
    ASSERT_TRUE(test::waitForTask(wallet->refreshWallet()));
    ASSERT_EQ(balance(*wallet, "credits"), 100);

    // A refresh is on its way when the transfer leaves; its answer still says 100.
    answerBalances(walletAnswer({{QStringLiteral("credits"), 100}}), 1000);
    bool refreshed = false;
    spawn([](CurrencyNotifier* h, bool* done) -> QCoro::Task<void> {
        co_await h->refreshWallet();
        *done = true;
    }(wallet.get(), &refreshed), "refresh before the transfer");
    ASSERT_TRUE(test::pumpUntil([&] { return balanceRequests() == 2; }));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/wallet/transfers"),
                           devbackend::ScriptedAnswer::json(200, Json{{"debit_id", "d1"}, {"credit_id", "c1"},
                                                                      {"currency", "credits"}, {"amount", 30},
                                                                      {"balance_after", 70}}));
    test::waitForTask(wallet->transfer(30, QStringLiteral("credits"), QStringLiteral("someone"), std::nullopt,
                                       QStringLiteral("t-2")));
    EXPECT_EQ(balance(*wallet, "credits"), 70);
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 70);
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return refreshed; }));
    EXPECT_EQ(balance(*wallet, "credits"), 70) << "the older answer does not show";
    clock.advanceMs(CurrencyNotifier::kDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return balanceRequests() >= 3 && !wallet->state().stale; }));
    test::drainEvents();
    EXPECT_EQ(balance(*wallet, "credits"), 70);
}

TEST_F(CurrencyNotifierTest, AWalletThatWasNeverReadIsAFailureNotZeroBalances)
{
    token = QStringLiteral("not-a-token");
    auto wallet = holder(std::nullopt);
    EXPECT_FALSE(test::waitForTask(wallet->refreshWallet()));
    ASSERT_TRUE(wallet->state().stale);
    const CurrencyBalancesLoad failed = currencyBalancesOf(wallet->state());
    EXPECT_FALSE(failed.loading);
    EXPECT_EQ(failed.failure, QStringLiteral("Couldn't load your balances."));

    // Once read, a later failure keeps the balances shown.
    token = me.accessToken;
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 12);
    ASSERT_TRUE(test::waitForTask(wallet->refreshWallet()));
    token = QStringLiteral("not-a-token");
    EXPECT_FALSE(test::waitForTask(wallet->refreshWallet()));
    const CurrencyBalancesLoad kept = currencyBalancesOf(wallet->state());
    EXPECT_EQ(kept.failure, std::nullopt);
    EXPECT_EQ(kept.balances.value(QStringLiteral("credits")), 12);
}

// Balances first asked for while the service was away fill by themselves while shown; a refusal
// and a wallet nobody shows wait for the next ask.
TEST_F(CurrencyNotifierTest, BalancesThatFailedWhileShownAreReadAgainByThemselves)
{
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 12);
    devbackend::ScriptedAnswer failing =
        devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "internal"}, {"message", "Down"}}}});
    failing.times = 1;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wallet/balances"), failing);
    auto wallet = holder(std::nullopt);
    QObject view;
    QObject::connect(wallet.get(), &StateNotifierBase::changed, &view, [] {});
    EXPECT_FALSE(test::waitForTask(wallet->refreshWallet()));
    ASSERT_EQ(currencyBalancesOf(wallet->state()).failure, QStringLiteral("Couldn't load your balances."));
    const int reads = balanceRequests();

    clock.advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !wallet->state().stale && balanceRequests() > reads; }))
        << "read again without Retry";
    EXPECT_EQ(currencyBalancesOf(wallet->state()).balances.value(QStringLiteral("credits")), 12);
    EXPECT_EQ(balanceRequests(), reads + 1);

    token = QStringLiteral("not-a-token");
    EXPECT_FALSE(test::waitForTask(wallet->refreshWallet()));
    ASSERT_TRUE(wallet->state().stale);
    const int refused = balanceRequests();
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return balanceRequests() > refused; }, 300)) << "a refusal waits for Retry";

    token = me.accessToken;
    failing.times = 1;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wallet/balances"), failing);
    EXPECT_FALSE(test::waitForTask(wallet->refreshWallet()));
    QObject::disconnect(wallet.get(), nullptr, &view, nullptr);
    const int unseen = balanceRequests();
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return balanceRequests() > unseen; }, 300)) << "nobody shows the wallet";
}

TEST_F(CurrencyNotifierTest, AFailedClaimShowsTheBonusUnclaimedAgain)
{
    answerBalances(walletAnswer({{QStringLiteral("credits"), 0}}, false));
    auto wallet = holder(std::nullopt);
    ASSERT_TRUE(test::waitForTask(wallet->refreshWallet()));
    ASSERT_FALSE(wallet->state().wallet.welcomeClaimed);
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(
        500, Json{{"error", {{"code", "internal"}, {"message", "no"}}}});
    refused.delayMs = 200;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/wallet/welcome"), refused);
    auto running = wallet->claimWelcome();
    EXPECT_TRUE(wallet->state().wallet.welcomeClaimed);
    answerAfterArrival("/wallet/welcome", 200);
    EXPECT_ANY_THROW(test::waitForTask(std::move(running)));
    EXPECT_FALSE(wallet->state().wallet.welcomeClaimed);
}

TEST_F(CurrencyNotifierTest, AWriteOfTheOldWorkspaceNeverTouchesTheNewOne)
{
    answerBalances(walletAnswer({{QStringLiteral("credits"), 100}}));
    auto wallet = holder(QStringLiteral("team-a"));
    ASSERT_TRUE(test::waitForTask(wallet->refreshWallet()));
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(
        400, Json{{"error", {{"code", "recipient_not_found"}, {"message", "no"}}}});
    refused.delayMs = 1000;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/wallet/transfers"), refused);
    auto running = wallet->transfer(30, QStringLiteral("credits"), QStringLiteral("someone"), std::nullopt,
                                    QStringLiteral("t-2"));
    EXPECT_EQ(balance(*wallet, "credits"), 70);
    answerBalances(walletAnswer({{QStringLiteral("credits"), 5}}));
    test::waitForTask(wallet->setTeam(QStringLiteral("team-b")));
    ASSERT_EQ(balance(*wallet, "credits"), 5);
    answerAfterArrival("/wallet/transfers", 1000);
    EXPECT_ANY_THROW(test::waitForTask(std::move(running)));
    EXPECT_EQ(balance(*wallet, "credits"), 5) << "the rollback belongs to team A";
    EXPECT_TRUE(wallet->hasPendingRefresh()) << "the refresh still runs";
}

TEST_F(CurrencyNotifierTest, ASavedTokenReplacesTheWorkspacesEarlierTokenAndComesLast)
{
    auto wallet = holder(std::nullopt);
    GovernanceToken first;
    first.tokenKey = QStringLiteral("gov:a");
    first.teamId = QStringLiteral("team-a");
    GovernanceToken other;
    other.tokenKey = QStringLiteral("gov:z");
    other.teamId = QStringLiteral("team-z");
    wallet->applyToken(first);
    wallet->applyToken(other);
    GovernanceToken renamed = first;
    renamed.tokenKey = QStringLiteral("gov:a2");
    wallet->applyToken(renamed);
    ASSERT_EQ(wallet->state().wallet.tokens.size(), 2);
    EXPECT_EQ(wallet->state().wallet.tokens[0].tokenKey, QStringLiteral("gov:z"));
    EXPECT_EQ(wallet->state().wallet.tokens[1].tokenKey, QStringLiteral("gov:a2"));
}

TEST_F(CurrencyNotifierTest, NobodyAwardsInTheirPersonalSpace)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wallet/balances"),
                           [] {
                               devbackend::ScriptedAnswer every = devbackend::ScriptedAnswer::json(
                                   200, walletAnswer({{QStringLiteral("credits"), 1}}, true, true));
                               every.times = 0;
                               return every;
                           }());
    struct Case { std::optional<QString> team; bool canAward; };
    for (const Case& c : {Case{std::nullopt, false}, Case{QStringLiteral("personal"), false},
                          Case{QStringLiteral("acme"), true}}) {
        StateContainer root;
        StateContainer scope(root, {
            activeWorkspaceTeamIdProvider.overrideWithValue(c.team),
            personalTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("personal"))),
            currencyProvider.overrideWith([this, team = c.team](StateContainer&) { return holder(team); }),
            canAwardProvider.inScope(),
        });
        ASSERT_TRUE(test::waitForTask(scope.read(currencyProvider).refreshWallet()));
        EXPECT_TRUE(scope.read(currencyProvider).state().wallet.canAward);
        EXPECT_EQ(scope.read(canAwardProvider).state(), c.canAward) << c.team.value_or(QStringLiteral("none")).toStdString();
    }
}

} // namespace
} // namespace tolvik
