#include "screens/dashboard/currency_dashboard_screen.h"

#include "database/wallet/snapshot_cache.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "utils/json/json.h"
#include "widgets/dashboard/currency_history_cards.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

namespace tolvik {
namespace {

// A wallet and ledger read as the cached ones; nothing is written.
class CurrencyScreenTestCache final : public SnapshotCache
{
public:
    Json wallet = Json::object();
    Json activity = Json{{"items", Json::array()}, {"next_cursor", nullptr}};
    QCoro::Task<std::optional<Json>> read(QString key) override
    {
        if (key.startsWith(u"wallet:"))
            co_return wallet;
        if (key == QLatin1String("activity:mine"))
            co_return activity;
        co_return std::nullopt;
    }
    QCoro::Task<void> save(QString, Json) override { co_return; }
};

Json currencyTestLine(const char* id, const char* currency, qint64 amount, const char* reason, Json taskId,
                      const char* at, Json title = nullptr)
{
    return Json{{"id", id},           {"currency", currency}, {"amount", amount}, {"reason", reason},
                {"task_id", taskId}, {"task_title", title},  {"created_at", at}};
}

Json currencyTestBalance(const char* currency, qint64 balance)
{
    return Json{{"currency", currency}, {"balance", balance}};
}

class CurrencyDashboardScreenTest : public ::testing::Test
{
protected:
    CurrencyDashboardScreenTest() { window.signIn(ada); }
    ~CurrencyDashboardScreenTest() override
    {
        delete screen;
        scope.reset();
    }

    void open(int width = 1000)
    {
        CurrencyScreenTestCache* fixture = &cache;
        scope = std::make_unique<StateContainer>(
            window.state(),
            std::vector<ProviderOverride>{
                currencyTokensProvider.inScope(),
                currencyProvider.overrideWith([fixture](StateContainer& c) {
                    CurrencyNotifier::Deps deps;
                    deps.cache = fixture;
                    deps.userId = QStringLiteral("u-ada");
                    deps.tokens = &c.read(currencyTokensProvider);
                    return std::make_unique<CurrencyNotifier>(std::move(deps));
                }),
                currencyBalancesProvider.inScope(),
                currencyTransactionsProvider.inScope(),
            });
        shown.window.resize(width, 700);
        CurrencyDashboardScreen::Hooks hooks;
        hooks.replace = [this](const QString& to) { replaced << to; };
        screen = new CurrencyDashboardScreen(*scope, hooks, &shown.window);
        screen->resize(width, 700);
        screen->show();
        ASSERT_TRUE(test::pumpUntil([&] { return screen->balanceStrip() != nullptr && !screen->groups().isEmpty(); }));
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }
    QStringList chipTexts(const QList<CurrencyAmountChip*>& chips) const
    {
        QStringList texts;
        for (CurrencyAmountChip* chip : chips)
            texts << chip->text();
        return texts;
    }

    test::TestProcessContext process;
    test::TestWindow window{process};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::SnackWindow shown{1000, 700};
    CurrencyScreenTestCache cache;
    std::unique_ptr<StateContainer> scope;
    QPointer<CurrencyDashboardScreen> screen;
    QStringList replaced;
};

TEST_F(CurrencyDashboardScreenTest, ZeroBalancesDoNotHideTheHistoryAndATasksLinesShareOneCard)
{
    cache.wallet = Json{{"balances", Json::array({currencyTestBalance("knowledge", 0), currencyTestBalance("time", 0)})}};
    cache.activity["items"] = Json::array({
        currencyTestLine("a", "knowledge", 5, "task_completion", "t1", "2026-03-02T10:00:00Z", "Ship it"),
        currencyTestLine("b", "knowledge", 7, "task_output_reward", "t1", "2026-03-02T11:00:00Z"),
        currencyTestLine("c", "knowledge", 2, "task_completion", nullptr, "2026-03-03T09:00:00Z"),
    });
    open();
    EXPECT_FALSE(screen->showsEmptyHistory()) << "every balance is 0, yet there are transactions";
    ASSERT_EQ(screen->taskCards().size(), 1);
    EXPECT_EQ(chipTexts(screen->taskCards()[0]->chips()), QStringList{QStringLiteral("+12 Knowledge")});
    ASSERT_EQ(screen->activityCards().size(), 1);
    EXPECT_EQ(screen->activityCards()[0]->title(), QStringLiteral("Completed a task"));
}

TEST_F(CurrencyDashboardScreenTest, ATokenOnlyCardShowsTheTokenAndARatingOutOfRangeHidesFacesAndFeedback)
{
    TaskData rated;
    rated.id = QStringLiteral("t-rated");
    rated.title = QStringLiteral("Rated");
    rated.gratificationRating = 3;
    rated.completionFeedback = QStringLiteral("  Fun one  ");
    TaskData unrated = rated;
    unrated.id = QStringLiteral("t-zero");
    unrated.gratificationRating = 0;
    store().put({Task(rated), Task(unrated)});
    cache.wallet = Json{{"balances", Json::array({currencyTestBalance("knowledge", 3), currencyTestBalance("gov:acorn", 4)})}};
    cache.activity["items"] = Json::array({
        currencyTestLine("a", "gov:acorn", 4, "task_completion", "t-zero", "2026-03-02T10:00:00Z", "Token task"),
        currencyTestLine("b", "knowledge", 3, "task_completion", "t-rated", "2026-03-01T10:00:00Z", "Rated"),
    });
    open();
    ASSERT_EQ(screen->taskCards().size(), 2);
    CurrencyTaskCard* tokenCard = screen->taskCards()[0];
    EXPECT_EQ(chipTexts(tokenCard->chips()), QStringList{QStringLiteral("+4 gov:acorn")}) << "no row of +0 chips";
    EXPECT_EQ(tokenCard->ratingRow(), nullptr) << "a rating of 0 hides the faces";
    EXPECT_TRUE(tokenCard->feedbackText().isEmpty()) << "and the feedback, though the task has some";
    CurrencyTaskCard* ratedCard = screen->taskCards()[1];
    ASSERT_NE(ratedCard->ratingRow(), nullptr);
    EXPECT_EQ(ratedCard->ratingLabel(), QStringLiteral("Average"));
    EXPECT_EQ(ratedCard->ratingRow()->findChildren<QWidget*>(QStringLiteral("currencyFaceLit")).size(), 3);
    EXPECT_EQ(ratedCard->feedbackText(), QStringLiteral("Fun one"));

    QTest::mouseClick(tokenCard, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(replaced, QStringList{QStringLiteral("/tasks/t-zero")});
    ASSERT_TRUE(store().state().selectedTask.has_value());
    EXPECT_EQ((*store().state().selectedTask)->id, QStringLiteral("t-zero"));
}

TEST_F(CurrencyDashboardScreenTest, CompactBalancesNameTheirCurrencyOnlyInTheTooltipAndOpenTheirSheet)
{
    cache.wallet = Json{{"balances", Json::array({currencyTestBalance("time", 2), currencyTestBalance("gov:acorn", 4)})}};
    cache.activity["items"] = Json::array({currencyTestLine("a", "gov:acorn", 4, "gov_mint", nullptr, "2026-03-02T10:00:00Z")});
    open(600);
    ASSERT_TRUE(screen->compact());
    const QList<CurrencyAmountChip*> chips = screen->balanceStrip()->chips();
    ASSERT_EQ(chips.size(), 7) << "the six fixed currencies, then the token";
    EXPECT_EQ(chips[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(chips[0]->toolTip(), QStringLiteral("Time: 2"));
    EXPECT_EQ(chips[6]->key(), QStringLiteral("gov:acorn"));
    screen->showCurrencyDetailSheet(QStringLiteral("gov:acorn"), 4);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->detailSheet() != nullptr; }));
    EXPECT_EQ(screen->detailSheet()->amountText(), QStringLiteral("You have: 4"));
    EXPECT_TRUE(screen->detailSheet()->description().isEmpty());
    EXPECT_EQ(screen->detailSheet()->sources(), QStringList{QStringLiteral("Tokens minted")});
}

} // namespace
} // namespace tolvik
