#include "providers/admin/wendo_monitor_providers.h"

#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/admin/wendo_monitor_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {

namespace {

// Records what was asked and answers from what the test set; a gate holds the runs.
class WendoProvidersFakeService final : public WendoMonitorService
{
public:
    QCoro::Task<WendoSummary> getSummary(int days) override
    {
        summaryDays.append(days);
        if (failSummary)
            throw std::runtime_error("Down");
        WendoSummary summary;
        summary.total = days;
        co_return summary;
    }
    QCoro::Task<QList<WendoRun>> getRuns(std::optional<QString> status, int days) override
    {
        runAsks.append({status, days});
        if (runsGate)
            co_await runsGate->task();
        WendoRun run;
        run.id = QStringLiteral("run-") + QString::number(runAsks.size());
        co_return QList<WendoRun>{run};
    }
    QCoro::Task<WendoRun> getRunDetail(QString runId) override
    {
        detailAsks.append(runId);
        WendoRun run;
        run.id = runId;
        co_return run;
    }
    QCoro::Task<QList<ByModelRow>> getByModel(int) override { co_return QList<ByModelRow>{}; }
    QCoro::Task<UserUsage> getUserUsage() override
    {
        ++usageAsks;
        UserUsage usage;
        usage.capDefault = 300;
        co_return usage;
    }
    QCoro::Task<GlobalLimit> getGlobalLimit() override
    {
        ++globalAsks;
        co_return GlobalLimit{};
    }
    QCoro::Task<UserUsageRow> setUserCapOverride(QString userId, double cap) override
    {
        capsSaved.append({userId, cap});
        if (failSaves)
            throw std::runtime_error("Refused");
        co_return UserUsageRow{};
    }
    QCoro::Task<GlobalLimit> setGlobalLimit(qint64 cap) override
    {
        limitsSaved.append(cap);
        if (failSaves)
            throw std::runtime_error("Refused");
        co_return GlobalLimit{};
    }

    QList<int> summaryDays;
    QList<QPair<std::optional<QString>, int>> runAsks;
    QStringList detailAsks;
    int usageAsks = 0;
    int globalAsks = 0;
    QList<QPair<QString, double>> capsSaved;
    QList<qint64> limitsSaved;
    bool failSaves = false;
    bool failSummary = false;
    std::optional<Completer<void>> runsGate;
};


class WendoMonitorProvidersTest : public ::testing::Test
{
protected:
    void SetUp() override { state.read(wendoMonitorServiceProvider).setState(&service); }

    WendoProvidersFakeService service;
    AccountSlots slots;
    StateContainer state;
};

TEST_F(WendoMonitorProvidersTest, TheWindowAndTheFilterFetchAgainAndARefreshKeepsTheShownValue)
{
    auto& summary = state.read(wendoSummaryProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().value.has_value(); }));
    EXPECT_EQ(summary.state().value->total, 7) << "the window starts at 7";

    state.read(wendoWindowProvider).setState(30);
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().value && summary.state().value->total == 30; }));

    auto& runs = state.read(wendoRunsProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return runs.state().value.has_value(); }));
    EXPECT_EQ(service.runAsks.last(), (QPair<std::optional<QString>, int>{std::nullopt, 30}));
    state.read(wendoStatusFilterProvider).setState(QStringLiteral("failed"));
    ASSERT_TRUE(test::pumpUntil([&] { return service.runAsks.size() == 2; }));
    EXPECT_EQ(service.runAsks.last(), (QPair<std::optional<QString>, int>{QStringLiteral("failed"), 30}));

    // While a refresh runs the earlier runs stay shown.
    test::pumpUntil([&] { return !runs.state().isLoading; });
    service.runsGate.emplace();
    const QString shown = runs.state().value->first().id;
    runs.refresh();
    EXPECT_TRUE(runs.state().isLoading);
    ASSERT_TRUE(runs.state().value);
    EXPECT_EQ(runs.state().value->first().id, shown);
    service.runsGate->complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !runs.state().isLoading; }));
    EXPECT_NE(runs.state().value->first().id, shown);

    // A failure is held with the value before it.
    service.failSummary = true;
    summary.refresh();
    ASSERT_TRUE(test::pumpUntil([&] { return !summary.state().isLoading; }));
    EXPECT_EQ(summary.state().error, QStringLiteral("Down"));
}

TEST_F(WendoMonitorProvidersTest, ARunsDetailIsFetchedPerRunAndDroppedWhenUnwatched)
{
    {
        QObject watcher;
        auto& detail = state.read(wendoRunDetailProvider(QStringLiteral("r1")));
        QObject::connect(&detail, &StateNotifierBase::changed, &watcher, [] {});
        ASSERT_TRUE(test::pumpUntil([&] { return detail.state().value.has_value(); }));
    }
    test::drainEvents();
    EXPECT_FALSE(state.contains(wendoRunDetailProvider(QStringLiteral("r1"))));
    auto& again = state.read(wendoRunDetailProvider(QStringLiteral("r1")));
    ASSERT_TRUE(test::pumpUntil([&] { return again.state().value.has_value(); }));
    EXPECT_EQ(service.detailAsks, (QStringList{QStringLiteral("r1"), QStringLiteral("r1")}));
}

TEST_F(WendoMonitorProvidersTest, LeavingTheAccountDropsDataWindowFilterAndOpenedRunWithoutFetching)
{
    auto& summary = state.read(wendoSummaryProvider);
    auto& usage = state.read(wendoUserUsageProvider);
    state.read(wendoWindowProvider).setState(90);
    state.read(wendoStatusFilterProvider).setState(QStringLiteral("failed"));
    state.read(wendoExpandedRunProvider).setState(QStringLiteral("r9"));
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().value && summary.state().value->total == 90; }));
    ASSERT_TRUE(test::pumpUntil([&] { return usage.state().value.has_value(); }));
    const qsizetype asked = service.summaryDays.size();

    // The sign-out and the account switch both run this slot.
    test::waitForTask(AccountSlots::instance().run(AccountSlot::AiSettingsClear, AccountSlotContext{}));
    EXPECT_FALSE(summary.state().value);
    EXPECT_FALSE(usage.state().value);
    EXPECT_EQ(state.read(wendoWindowProvider).state(), 7);
    EXPECT_FALSE(state.read(wendoStatusFilterProvider).state());
    EXPECT_FALSE(state.read(wendoExpandedRunProvider).state());
    test::drainEvents();
    EXPECT_EQ(service.summaryDays.size(), asked) << "nothing is fetched for nobody";

    // The next screen to ask loads the new account's figures.
    summary.ensureLoaded();
    ASSERT_TRUE(test::pumpUntil([&] { return summary.state().value.has_value(); }));
    EXPECT_EQ(summary.state().value->total, 7);
}

// A saved cap or limit has its list loaded again; a refused one throws and loads nothing.
TEST_F(WendoMonitorProvidersTest, SavedCapsReloadTheirListAndRefusedOnesThrow)
{
    state.read(wendoUserUsageProvider);
    state.read(wendoGlobalLimitProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return service.usageAsks == 1 && service.globalAsks == 1; }));

    test::waitForTask(setWendoUserCap(state, QStringLiteral("u-1"), 250.5));
    test::waitForTask(setWendoGlobalLimit(state, 900));
    EXPECT_EQ(service.capsSaved, (QList<QPair<QString, double>>{{QStringLiteral("u-1"), 250.5}}));
    EXPECT_EQ(service.limitsSaved, QList<qint64>{900});
    EXPECT_TRUE(test::pumpUntil([&] { return service.usageAsks == 2 && service.globalAsks == 2; }));

    service.failSaves = true;
    EXPECT_THROW(test::waitForTask(setWendoUserCap(state, QStringLiteral("u-2"), 1)), std::runtime_error);
    EXPECT_THROW(test::waitForTask(setWendoGlobalLimit(state, 1)), std::runtime_error);
    test::drainEvents();
    EXPECT_EQ(service.usageAsks, 2);
    EXPECT_EQ(service.globalAsks, 2);
}

TEST_F(WendoMonitorProvidersTest, AGoneContainerLeavesNoHookBehind)
{
    {
        StateContainer other;
        WendoMonitorAccountReset reset(other, &slots);
        EXPECT_TRUE(slots.has(AccountSlot::AiSettingsClear));
    }
    EXPECT_FALSE(slots.has(AccountSlot::AiSettingsClear));
}

} // namespace
} // namespace tolvik
