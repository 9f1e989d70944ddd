#include "models/dashboard/currency_history.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

CurrencyTransaction historyTestLine(const char* id, const char* currency, qint64 amount, const char* reason,
                                    std::optional<QString> taskId, qint64 atSeconds,
                                    std::optional<QString> taskTitle = std::nullopt)
{
    CurrencyTransaction line;
    line.id = QString::fromLatin1(id);
    line.currency = QString::fromLatin1(currency);
    line.amount = amount;
    line.reason = QString::fromLatin1(reason);
    line.taskId = std::move(taskId);
    line.taskTitle = std::move(taskTitle);
    line.createdAt = Instant::fromSeconds(1772000000 + atSeconds);
    return line;
}

TEST(CurrencyHistoryTest, ATasksTransactionsGatherOnOneCardWithOneSummedAmountPerCurrency)
{
    const QString t1 = QStringLiteral("t1");
    const QList<CurrencyTransaction> lines{
        historyTestLine("a", "knowledge", 5, "task_completion", t1, 100, QStringLiteral("Ship it")),
        historyTestLine("b", "time", -3, "tracked_time_settlement", t1, 50),
        historyTestLine("c", "knowledge", 7, "task_output_reward", t1, 400),
        historyTestLine("d", "credits", 20, "initial_credit_grant", std::nullopt, 200),
        historyTestLine("e", "knowledge", 2, "task_completion", std::nullopt, 300), // no task id: its own card
    };
    const QList<CurrencyHistoryGroup> groups = groupCurrencyTransactions(lines);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].title, QStringLiteral("Completed a task")) << "titled by its reason text";
    EXPECT_FALSE(groups[0].isTaskGroup);
    EXPECT_EQ(currencyReasonGlyph(groups[0].reason), currencyReasonGlyph(QStringLiteral("anything else")));
    EXPECT_EQ(groups[1].title, QStringLiteral("Welcome bonus"));
    const CurrencyHistoryGroup& task = groups[2];
    EXPECT_TRUE(task.isTaskGroup);
    EXPECT_EQ(task.taskId, t1);
    EXPECT_EQ(task.title, QStringLiteral("Ship it"));
    EXPECT_EQ(task.time, lines[0].createdAt) << "the opening transaction's time, not the newest";
    EXPECT_EQ(task.amounts, (CurrencyAmounts{{QStringLiteral("knowledge"), 12}, {QStringLiteral("time"), -3}}));
    EXPECT_EQ(currencyTaskChipKeys(task.amounts), (QStringList{QStringLiteral("time"), QStringLiteral("knowledge")}));
}

TEST(CurrencyHistoryTest, ATokenOnlyCardShowsTheTokenAndNoRowOfZeroChips)
{
    CurrencyAmounts amounts{{QStringLiteral("knowledge"), 0}, {QStringLiteral("gov:acorn"), 4}};
    EXPECT_EQ(currencyTaskChipKeys(amounts), QStringList{QStringLiteral("gov:acorn")});
    amounts.set(QStringLiteral("credits"), 2);
    EXPECT_EQ(currencyTaskChipKeys(amounts), (QStringList{QStringLiteral("credits"), QStringLiteral("gov:acorn")}));
    EXPECT_TRUE(currencyTaskChipKeys(CurrencyAmounts{{QStringLiteral("time"), 0}}).isEmpty());
}

TEST(CurrencyHistoryTest, BalancesShowTheSixFixedCurrenciesThenTheTokensHeld)
{
    const CurrencyAmounts balances{{QStringLiteral("gov:acorn"), 3}, {QStringLiteral("credits"), 9},
                                   {QStringLiteral("stray"), 1}};
    EXPECT_EQ(currencyBalanceKeys(balances),
              (QStringList{QStringLiteral("time"), QStringLiteral("knowledge"), QStringLiteral("gratification"),
                           QStringLiteral("credits"), QStringLiteral("tokens"), QStringLiteral("influence"),
                           QStringLiteral("gov:acorn")}));
}

TEST(CurrencyHistoryTest, ChipTextsRatingsDescriptionsAndSources)
{
    EXPECT_EQ(currencyChipText(5, QStringLiteral("Knowledge")), QStringLiteral("+5 Knowledge"));
    EXPECT_EQ(currencyChipText(0, QStringLiteral("Time")), QStringLiteral("+0 Time"));
    EXPECT_EQ(currencyChipText(-3, QStringLiteral("Time")), QStringLiteral("-3 Time"));
    EXPECT_EQ(currencyRatingLabel(3), QStringLiteral("Average"));
    for (qint64 hidden : {0, 6, -1})
        EXPECT_FALSE(currencyRatingShown(hidden)) << hidden;
    EXPECT_FALSE(currencyRatingShown(std::nullopt));
    EXPECT_TRUE(currencyRatingShown(1));
    EXPECT_TRUE(currencyRatingShown(5));
    EXPECT_TRUE(currencyDescription(QStringLiteral("gov:acorn")).isEmpty());
    EXPECT_EQ(currencyDescription(QStringLiteral("time")),
              QStringLiteral("Daily budget spent on quests; encourages prioritization."));
    const QList<CurrencyTransaction> lines{
        historyTestLine("a", "gov:acorn", 2, "gov_mint", std::nullopt, 1),
        historyTestLine("b", "knowledge", 1, "message_reward", std::nullopt, 2),
        historyTestLine("c", "gov:acorn", 1, "gov_mint", std::nullopt, 3),
        historyTestLine("d", "gov:acorn", -1, "gov_transfer", std::nullopt, 4),
    };
    EXPECT_EQ(currencySources(lines, QStringLiteral("gov:acorn")),
              (QStringList{QStringLiteral("Tokens minted"), QStringLiteral("Token sent")}));
}

} // namespace
} // namespace tolvik
