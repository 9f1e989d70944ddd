#include "models/wallet/money_format.h"
#include "utils/json/json.h"
#include "widgets/wallet/currency_label.h"
#include "widgets/wallet/ledger_row.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace tolvik {
namespace {

CurrencyTransaction ledgerRowTestRow(Json extra)
{
    Json row{{"id", "tx"}, {"currency", "credits"}, {"amount", 5}, {"created_at", "2031-03-01T10:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row[it.key()] = it.value();
    return CurrencyTransaction::fromJson(row);
}

CurrencyTokenTable ledgerRowTestTokens()
{
    GovernanceToken acorn;
    acorn.tokenKey = QStringLiteral("gov:acorn");
    acorn.name = QStringLiteral("Acorn");
    return CurrencyTokenTable({acorn});
}

TEST(LedgerRow, ShowsTheSentenceDetailAndSignedAmount)
{
    struct Case
    {
        Json row;
        QString title;
        std::optional<QString> detail;
        QString amount;
    };
    const Case cases[] = {
        {Json{{"reason", "transfer"}, {"amount", -12}, {"counterparty_name", "Bo"}, {"note", "Lunch"}},
         QStringLiteral("Sent to Bo"), QStringLiteral("Lunch"), QStringLiteral("-12 Credits")},
        {Json{{"reason", "transfer"}, {"amount", 0}, {"note", ""}}, QStringLiteral("Received"), std::nullopt,
         QStringLiteral("+0 Credits")},
        {Json{{"reason", "tracked_time_settlement"}, {"minutes", 45}, {"hourly_rate", 40}, {"note", "n"},
              {"currency", "time"}},
         QStringLiteral("Tracked time"), QStringLiteral("45m at ") + formatRate(40), QStringLiteral("+5 Time")},
        {Json{{"reason", "award"}, {"currency", "gov:acorn"}}, QStringLiteral("Award"), std::nullopt,
         QStringLiteral("+5 Acorn")},
        {Json{{"reason", "award"}, {"currency", "gov:other"}}, QStringLiteral("Award"), std::nullopt,
         QStringLiteral("+5 gov:other")},
    };
    for (const Case& c : cases) {
        LedgerRow row(ledgerRowTestRow(c.row), ledgerRowTestTokens());
        EXPECT_EQ(row.titleText(), c.title) << c.row.dump();
        EXPECT_EQ(row.detailText(), c.detail) << c.row.dump();
        EXPECT_EQ(row.amountText(), c.amount) << c.row.dump();
        EXPECT_FALSE(row.isReversed());
    }
}

TEST(LedgerRow, AGivenTitleReversalAndTrailingControl)
{
    auto* undo = new QPushButton(QStringLiteral("Undo"));
    LedgerRow row(ledgerRowTestRow(Json{{"reason", "award"}, {"reversed_by_id", "tx2"}}), {}, QStringLiteral("For Bo"), undo);
    EXPECT_EQ(row.titleText(), QStringLiteral("For Bo"));
    EXPECT_TRUE(row.isReversed());
    EXPECT_EQ(undo->parentWidget(), &row);
    row.resize(400, row.sizeHint().height());
    row.show();
    EXPECT_EQ(undo->geometry().right(), row.width() - 1) << "the trailing control ends the row";
    EXPECT_GT(row.sizeHint().height(), LedgerRow(ledgerRowTestRow(Json{{"reason", "award"}})).sizeHint().height())
        << "an undone row has a line more";

    row.setTransaction(ledgerRowTestRow(Json{{"reason", "award"}}));
    EXPECT_FALSE(row.isReversed());
}

TEST(CurrencyLabel, NamesTheCurrencyFromTheTokensItWasGiven)
{
    CurrencyLabel label(QStringLiteral("gov:acorn"));
    EXPECT_EQ(label.text(), QStringLiteral("gov:acorn"));
    label.setTokens(ledgerRowTestTokens());
    EXPECT_EQ(label.text(), QStringLiteral("Acorn"));
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Acorn"));
    label.setCurrency(QStringLiteral("tokens"));
    EXPECT_EQ(label.text(), QStringLiteral("Tokens"));
    EXPECT_GT(label.sizeHint().width(), label.minimumSizeHint().width());
}

} // namespace
} // namespace tolvik
