#include "models/common/record_json.h"
#include "models/wallet/money_format.h"
#include "models/wallet/currency_keys.h"
#include "models/wallet/wallet_records.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json walletRecordRow(Json extra = Json::object())
{
    Json row{{"id", "tx1"}, {"currency", "credits"}, {"amount", 5}, {"created_at", "2026-03-01T10:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

TEST(WalletSnapshot, FixedKeysComeFirstThenTokensAndPendingStandsApart)
{
    const WalletSnapshot wallet = WalletSnapshot::fromJson(Json{
        {"balances", Json::array({Json{{"currency", "gov:acme"}, {"balance", 7}, {"pending", 0}},
                                  Json{{"currency", "credits"}, {"balance", 12.9}, {"pending", -3}},
                                  Json{{"currency", "knowledge"}, {"pending", 5}}, "junk",
                                  Json{{"currency", 4}, {"balance", 1}}})},
        {"exchange_rates", Json::array({Json{{"from_currency", "knowledge"}, {"to_currency", "credits"}}, // incomplete
                                        Json{{"from_currency", "credits"}, {"to_currency", "tokens"},
                                             {"from_amount", 10}, {"to_amount", 1}}})}});
    QStringList expected = CurrencyKeys::all();
    expected.append(QStringLiteral("gov:acme"));
    EXPECT_EQ(wallet.balances.keys(), expected);
    EXPECT_EQ(wallet.balances.value(QStringLiteral("credits")), 12);
    EXPECT_EQ(wallet.balances.value(QStringLiteral("knowledge")), 0) << "a pending amount is no balance";
    EXPECT_EQ(wallet.pending, (CurrencyAmounts{{QStringLiteral("knowledge"), 5}}));
    EXPECT_TRUE(wallet.welcomeClaimed) << "absent reads as claimed";
    EXPECT_FALSE(wallet.canAward);
    // The incomplete rate is skipped, not the wallet.
    ASSERT_EQ(wallet.exchangeRates.size(), 1);
    EXPECT_EQ(wallet.rate(QStringLiteral("credits"), QStringLiteral("tokens"))->fromAmount, 10);
    EXPECT_FALSE(wallet.rate(QStringLiteral("tokens"), QStringLiteral("credits"))) << "no inverse lookup";

    const Json written = wallet.toJson();
    ASSERT_EQ(written["balances"].size(), 7u);
    EXPECT_EQ(written["balances"][6], (Json{{"currency", "gov:acme"}, {"balance", 7}, {"pending", 0}}));
    EXPECT_EQ(written["balances"][1], (Json{{"currency", "knowledge"}, {"balance", 0}, {"pending", 5}}));
    EXPECT_EQ(WalletSnapshot::fromJson(written), wallet) << "the cached form reads back the same";

    const WalletSnapshot empty;
    EXPECT_TRUE(empty.balances.isEmpty());
    EXPECT_TRUE(empty.welcomeClaimed);
    EXPECT_THROW(WalletSnapshot::fromJson(Json::array()), RecordFormatError);
}

TEST(WalletSnapshot, TokensDecideWhereATransferIsBookedAndCopiesChangeOnlyWhatIsGiven)
{
    const WalletSnapshot wallet = WalletSnapshot::fromJson(Json{
        {"tokens", Json::array({Json{{"token_key", "gov:a"}, {"team_id", "t1"}}, Json{{"token_key", "gov:b"}}})},
        {"can_award", true},
        {"welcome_claimed", false}});
    EXPECT_EQ(wallet.transferTeamId(QStringLiteral("gov:a"), QStringLiteral("here")), QStringLiteral("t1"));
    EXPECT_EQ(wallet.transferTeamId(QStringLiteral("gov:b"), QStringLiteral("here")), QStringLiteral("here"));
    EXPECT_EQ(wallet.transferTeamId(QStringLiteral("credits"), std::nullopt), std::nullopt);
    EXPECT_EQ(wallet.tokenOf(QStringLiteral("t1"))->tokenKey, QStringLiteral("gov:a"));

    const WalletSnapshot claimed = wallet.copyWith({}, {}, true);
    EXPECT_TRUE(claimed.welcomeClaimed);
    EXPECT_EQ(claimed.tokens, wallet.tokens);
    EXPECT_TRUE(claimed.canAward);
}

TEST(CurrencyTransaction, ReadsEveryKeyAndWritesItBack)
{
    const CurrencyTransaction row = CurrencyTransaction::fromJson(walletRecordRow(Json{
        {"reason", "tracked_time_settlement"}, {"task_title", "Fix"}, {"counterparty_name", "  "},
        {"actor_name", " Ana "}, {"hourly_rate", 40}, {"minutes", 125.7}, {"multiplier", 1.5}}));
    EXPECT_EQ(row.amount, 5);
    EXPECT_FALSE(row.counterpartyName) << "a blank name reads as none";
    EXPECT_EQ(row.actorName, QStringLiteral(" Ana ")) << "a name is kept as sent";
    EXPECT_EQ(row.minutes, 125);
    EXPECT_EQ(row.hourlyRate, 40.0);
    const Json written = row.toJson();
    EXPECT_EQ(written.size(), 21u);
    EXPECT_TRUE(written["undo_blocked"].is_null());
    EXPECT_EQ(CurrencyTransaction::fromJson(written), row);

    const char* required[] = {"id", "currency", "amount", "created_at"};
    for (const char* key : required) {
        Json broken = walletRecordRow();
        broken.erase(key);
        EXPECT_THROW(CurrencyTransaction::fromJson(broken), RecordFormatError) << key;
    }
    EXPECT_THROW(CurrencyTransaction::fromJson(walletRecordRow(Json{{"created_at", "yesterday"}})), RecordFormatError);
    EXPECT_THROW(CurrencyTransaction::fromJson(walletRecordRow(Json{{"amount", "5"}})), RecordFormatError);
}

TEST(CurrencyTransaction, ReasonTableWordsEachRow)
{
    const QString title41 = QString(41, QLatin1Char('a'));
    const QString title40 = QString(40, QLatin1Char('b'));
    struct Case
    {
        Json extra;
        QString shown;
    };
    const Case cases[] = {
        {Json::object(), QStringLiteral("Transaction")},
        {Json{{"reason", "streak_bonus"}}, QStringLiteral("Streak bonus")},
        {Json{{"reason", "exchange_out"}, {"task_title", "x"}}, QStringLiteral("Exchanged out")},
        {Json{{"reason", "initial_credit_grant"}}, QStringLiteral("Welcome bonus")},
        {Json{{"reason", "task_completion"}, {"task_title", title41}}, QStringLiteral("Completed: ") + title41.left(40) + QStringLiteral("...")},
        {Json{{"reason", "task_completion"}, {"task_title", title40}}, QStringLiteral("Completed: ") + title40},
        {Json{{"reason", "task_completion"}, {"task_title", ""}}, QStringLiteral("Completed a task")},
        {Json{{"reason", "transfer"}, {"amount", -3}, {"counterparty_name", "   "}}, QStringLiteral("Sent")},
        {Json{{"reason", "transfer"}, {"amount", 0}}, QStringLiteral("Received")},
        {Json{{"reason", "token_transfer_in"}, {"counterparty_name", "Bo"}}, QStringLiteral("Received from Bo")},
        {Json{{"reason", "gov_transfer"}, {"amount", -1}, {"counterparty_name", "Bo"}}, QStringLiteral("Sent to Bo")},
        {Json{{"reason", "gov_transfer"}}, QStringLiteral("Token received")},
        {Json{{"reason", "award"}, {"actor_name", "Ana"}, {"task_title", "Fix"}}, QStringLiteral("Award from Ana")},
        {Json{{"reason", "award"}, {"task_title", "Fix"}}, QStringLiteral("Award for Fix")},
        {Json{{"reason", "award"}}, QStringLiteral("Award")},
        {Json{{"reason", "manual"}, {"task_title", QString(36, QLatin1Char('m'))}},
         QStringLiteral("Manual: ") + QString(35, QLatin1Char('m')) + QStringLiteral("...")},
        {Json{{"reason", "manual"}}, QStringLiteral("Manual adjustment")},
        {Json{{"reason", "message_reward"}}, QStringLiteral("A useful message")},
        {Json{{"reason", "link_share_reward"}, {"task_title", "Doc"}}, QStringLiteral("Shared link: Doc")},
        {Json{{"reason", "tracked_time_settlement"}}, QStringLiteral("Tracked time")},
        {Json{{"reason", "bounty_reward"}, {"task_title", "Bug"}}, QStringLiteral("Bounty: Bug")},
        // Compared exactly: a capitalised reason takes the unknown-reason rule, not the award's.
        {Json{{"reason", "Award"}, {"actor_name", "Ana"}}, QStringLiteral("Award")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrencyTransaction::fromJson(walletRecordRow(c.extra)).reasonDisplay(), c.shown) << c.extra.dump();
}

TEST(CurrencyTransaction, TaskLinksUndoAndSettlementDetail)
{
    const auto read = [](Json extra) { return CurrencyTransaction::fromJson(walletRecordRow(std::move(extra))); };
    EXPECT_TRUE(read(Json{{"reason", "parent_mission_completion"}}).isTaskRelated());
    EXPECT_TRUE(read(Json{{"reason", "manual"}, {"task_id", "t1"}}).isTaskRelated());
    EXPECT_FALSE(read(Json{{"reason", "manual"}, {"task_id", ""}, {"task_title", "x"}}).isTaskRelated());

    const CurrencyTransaction award = read(Json{{"reason", "award"}, {"undo_blocked", "spent"}});
    EXPECT_TRUE(award.isUndoableAward());
    EXPECT_EQ(award.undoBlockedReason(), QStringLiteral("spent"));
    const CurrencyTransaction undone = award.copyWith(std::optional<QString>(QStringLiteral("tx2")));
    EXPECT_FALSE(undone.isUndoableAward());
    EXPECT_EQ(undone.undoBlockedReason(), QStringLiteral("already_undone"));
    EXPECT_EQ(undone.undoBlocked, QStringLiteral("spent"));
    EXPECT_FALSE(read(Json{{"reason", "transfer"}, {"undo_blocked", "spent"}}).undoBlockedReason());

    const Json settlement{{"reason", "tracked_time_settlement"}, {"minutes", 125}, {"hourly_rate", 40}};
    const QString base = QStringLiteral("2h 5m at ") + formatRate(40);
    EXPECT_EQ(read(settlement).settlementDetail(), base);
    Json once = settlement;
    once["multiplier"] = 1;
    EXPECT_EQ(read(once).settlementDetail(), base);
    Json more = settlement;
    more["multiplier"] = 1.5;
    EXPECT_EQ(read(more).settlementDetail(), base + QStringLiteral(" × 1.5"));
    more["multiplier"] = 2.004;
    EXPECT_EQ(read(more).settlementDetail(), base + QStringLiteral(" × 2"));
    EXPECT_FALSE(read(Json{{"reason", "tracked_time_settlement"}, {"minutes", 125}, {"note", "n"}}).settlementDetail());
}

TEST(WalletActivityPage, ABadRowIsSkippedAndTheRestKept)
{
    const WalletActivityPage page = WalletActivityPage::fromJson(Json{
        {"items", Json::array({walletRecordRow(), Json{{"id", "broken"}}, "junk",
                               walletRecordRow(Json{{"id", "tx3"}, {"created_at", "not a time"}}),
                               walletRecordRow(Json{{"id", "tx4"}})})},
        {"next_cursor", "c2"}});
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[1].id, QStringLiteral("tx4"));
    EXPECT_EQ(page.nextCursor, QStringLiteral("c2"));
    EXPECT_EQ(WalletActivityPage::fromJson(page.toJson()), page);
    EXPECT_TRUE(WalletActivityPage::fromJson(Json::object()).items.isEmpty());
}

TEST(WalletWriteResults, RequiredMembersAreChecked)
{
    const ExchangeResult exchange = ExchangeResult::fromJson(
        Json{{"spent", 10}, {"spent_currency", "credits"}, {"received", 1.0}, {"received_currency", "tokens"}});
    EXPECT_TRUE(exchange.balances.isEmpty());
    EXPECT_FALSE(exchange.replayed);
    EXPECT_EQ(exchange.received, 1);

    const Json transfer{{"debit_id", "d"}, {"credit_id", "c"}, {"currency", "credits"}, {"amount", 3},
                        {"balance_after", 7}, {"replayed", true}};
    EXPECT_EQ(TransferResult::fromJson(transfer), (TransferResult{7, true}));
    Json noDebit = transfer;
    noDebit.erase("debit_id");
    EXPECT_THROW(TransferResult::fromJson(noDebit), RecordFormatError);

    const Json award{{"transaction_id", "t"}, {"recipient_user_id", "u"}, {"currency", "credits"}, {"amount", 2}};
    EXPECT_EQ(AwardResult::fromJson(award).amount, 2);
    Json badReplay = award;
    badReplay["replayed"] = "yes";
    EXPECT_THROW(AwardResult::fromJson(badReplay), RecordFormatError);
}

} // namespace
} // namespace tolvik
