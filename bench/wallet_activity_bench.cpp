// The wallet's activity ledger. Build in Release to mean anything.
//
// groups: 5,000 ledger rows over 60 days in four currencies put under day headings, then narrowed
//   to one currency and grouped again. Target: at most 20 ms for both.
// opens: the activity view over 1,000 loaded rows made, laid out and painted once at 600x800 (only
//   the rows on screen are made). Target: at most 50 ms. A refresh that changes 10 of the rows on
//   screen binds exactly those 10 again (reported as rebinds; target: at most 10).
#include "models/wallet/ledger_days.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/wallet/activity_view.h"
#include "services/wallet/currency_service.h"
#include "utils/async/spawn.h"

#include "bench_support.h"
#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <chrono>

namespace {

const char* const kActivityBenchCurrencies[] = {"credits", "knowledge", "time", "influence"};

QList<tolvik::CurrencyTransaction> activityBenchRows(int count, int days)
{
    const tolvik::Instant now = tolvik::Clock::instance().now();
    QList<tolvik::CurrencyTransaction> rows;
    rows.reserve(count);
    const qint64 span = qint64(days) * 86'400'000 / count;
    for (int i = 0; i < count; ++i) {
        tolvik::CurrencyTransaction t;
        t.id = QStringLiteral("tx-%1").arg(i);
        t.currency = QString::fromLatin1(kActivityBenchCurrencies[i % 4]);
        t.amount = 1 + i % 90;
        t.reason = QStringLiteral("manual");
        t.createdAt = now.plusMillis(-span * i);
        rows.append(t);
    }
    return rows;
}

// A wallet client that answers from memory at once.
class ActivityBenchService final : public tolvik::CurrencyService
{
public:
    QCoro::Task<tolvik::WalletSnapshot> getWallet(std::optional<QString>) override { co_return tolvik::WalletSnapshot{}; }
    QCoro::Task<tolvik::WalletActivityPage> getActivity(QString, std::optional<QString>, std::optional<QString>) override
    {
        tolvik::WalletActivityPage answer = page;
        co_return answer;
    }
    tolvik::WalletActivityPage page;
};

void BM_WalletLedgerGroups(benchmark::State& state)
{
    const QList<tolvik::CurrencyTransaction> rows = activityBenchRows(5000, 60);
    const tolvik::Instant now = tolvik::Clock::instance().now();
    double totalMs = 0;
    qsizetype items = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<tolvik::LedgerItem> all = tolvik::groupLedgerByDay(rows, std::nullopt, now);
        const QStringList currencies = tolvik::ledgerCurrencies(rows);
        const QList<tolvik::LedgerItem> credits = tolvik::groupLedgerByDay(rows, QStringLiteral("credits"), now);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        items = all.size() + credits.size() + currencies.size();
        benchmark::DoNotOptimize(items);
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["groups_ms"] = ms;
    state.counters["items"] = double(items);
    tolvik::bench::benchVerdict("5,000 ledger rows grouped by day, then narrowed to one currency", ms, 20, "ms");
}
BENCHMARK(BM_WalletLedgerGroups)->Unit(benchmark::kMillisecond)->Iterations(30);

bool activityBenchWait(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    return done();
}

void BM_WalletActivityOpens(benchmark::State& state)
{
    ActivityBenchService service;
    service.page.items = activityBenchRows(1000, 20);
    tolvik::StateContainer root;
    tolvik::StateContainer scope(root, {tolvik::currencyTokensProvider.inScope(),
                                        tolvik::currencyProvider.overrideWith([&service](tolvik::StateContainer& c) {
                                            tolvik::CurrencyNotifier::Deps deps;
                                            deps.service = &service;
                                            deps.userId = QStringLiteral("u-bench");
                                            deps.tokens = &c.read(tolvik::currencyTokensProvider);
                                            return std::make_unique<tolvik::CurrencyNotifier>(std::move(deps));
                                        })});
    tolvik::CurrencyNotifier& wallet = scope.read(tolvik::currencyProvider);
    tolvik::spawn(wallet.refreshWallet(), "bench wallet refresh");
    if (!activityBenchWait([&wallet] { return wallet.state().transactions.size() == 1000; })) {
        state.SkipWithError("the wallet never loaded its 1,000 rows");
        return;
    }

    QImage target(600, 800, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    int rebinds = 0;
    int round = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::ActivityView view(scope);
        view.resize(600, 800);
        view.render(&target);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        // Ten rows on screen change; the rest stay as they were.
        state.PauseTiming();
        const int before = view.transactionBinds();
        ++round;
        for (int i = 0; i < 10; ++i)
            service.page.items[i].amount = 1000 + round * 10 + i;
        tolvik::spawn(wallet.refreshWallet(), "bench wallet refresh");
        activityBenchWait([&wallet, &service] {
            return !wallet.state().transactions.isEmpty()
                   && wallet.state().transactions.first().amount == service.page.items.first().amount;
        });
        QCoreApplication::processEvents();
        rebinds = view.transactionBinds() - before;
        state.ResumeTiming();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["open_ms"] = ms;
    state.counters["rebinds"] = rebinds;
    tolvik::bench::benchVerdict("the activity view over 1,000 rows opening", ms, 50, "ms");
    tolvik::bench::benchVerdict("rows bound again after a refresh changing 10 on screen", double(rebinds), 10, "rows");
}
BENCHMARK(BM_WalletActivityOpens)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
