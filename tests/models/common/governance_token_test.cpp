#include "models/common/record_json.h"
#include "models/wallet/currency_theme.h"
#include "models/wallet/governance_token.h"
#include "models/wallet/wallet_records.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(GovernanceTokenRecord, ReadingDefaults)
{
    const GovernanceToken token = GovernanceToken::fromJson(
        Json{{"token_key", "gov:acme"}, {"team_id", "t1"}, {"circulating", 12.7}, {"is_tradeable", nullptr}});
    EXPECT_EQ(token.color, QStringLiteral("#7B1FA2"));
    EXPECT_EQ(token.circulating, 12);
    EXPECT_TRUE(token.isTradeable);
    EXPECT_TRUE(token.name.isEmpty());
    EXPECT_FALSE(token.description);
    EXPECT_TRUE(GovernanceToken::fromJson(Json{{"token_key", "k"}}).isTradeable) << "absent reads true too";
    EXPECT_FALSE(GovernanceToken::fromJson(Json{{"token_key", "k"}, {"is_tradeable", false}}).isTradeable);
}

TEST(GovernanceTokenRecord, WrongTypesAndAMissingKeyFail)
{
    const Json bad[] = {
        Json{{"name", "Acme"}},
        Json{{"token_key", 5}},
        Json{{"token_key", "k"}, {"color", 7}},
        Json{{"token_key", "k"}, {"circulating", "12"}},
        Json{{"token_key", "k"}, {"is_tradeable", "yes"}},
    };
    for (const Json& reply : bad) {
        SCOPED_TRACE(reply.dump());
        EXPECT_THROW(GovernanceToken::fromJson(reply), RecordFormatError);
    }
}

TEST(GovernanceTokenRecord, WritesAllNineKeysInOrder)
{
    GovernanceToken token;
    token.tokenKey = QStringLiteral("gov:acme");
    token.name = QStringLiteral("Acme");
    const Json json = token.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"team_id", "token_key", "name", "symbol", "description", "icon_url",
                                              "color", "circulating", "is_tradeable"}));
    EXPECT_TRUE(json["team_id"].is_null());
    EXPECT_EQ(GovernanceToken::fromJson(json), token);
}

TEST(GovernanceTokenRecord, WalletLooksTokensUpByWorkspaceAndNamesThem)
{
    const WalletSnapshot wallet = WalletSnapshot::fromJson(
        Json{{"tokens",
              {Json{{"token_key", "gov:a"}, {"team_id", "t1"}, {"name", "Acorn"}, {"symbol", "AC"}},
               Json{{"name", "unreadable"}}, Json{{"token_key", "gov:b"}, {"team_id", "t2"}}}}});
    ASSERT_EQ(wallet.tokens.size(), 2);
    EXPECT_EQ(wallet.tokenOf(QStringLiteral("t2"))->tokenKey, QStringLiteral("gov:b"));
    EXPECT_FALSE(wallet.tokenOf(std::nullopt));
    EXPECT_FALSE(wallet.tokenOf(QStringLiteral("t3")));

    const CurrencyTokenTable names(wallet.tokens);
    EXPECT_EQ(CurrencyTheme::name(QStringLiteral("credits"), {}, names), QStringLiteral("Credits"));
    EXPECT_EQ(CurrencyTheme::name(QStringLiteral("gov:a"), {}, names), QStringLiteral("Acorn"));
    EXPECT_EQ(CurrencyTheme::name(QStringLiteral("stars"), {}, names), QStringLiteral("stars"));
    EXPECT_EQ(CurrencyTheme::name(QStringLiteral("stars"), {{QStringLiteral("stars"), QStringLiteral("Stars")}}, names),
              QStringLiteral("Stars"));
    EXPECT_EQ(CurrencyTheme::name(QStringLiteral("stars"), {{QStringLiteral("stars"), QStringLiteral("  ")}}, names),
              QStringLiteral("stars"));
}

} // namespace
} // namespace tolvik
