#include "models/wallet/currency_keys.h"
#include "models/wallet/currency_theme.h"
#include "models/wallet/reward_effect_edits.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

GovernanceToken currencyThemeToken(const char* key, const char* color, const char* name = "Acorn",
                                   const char* symbol = "AC")
{
    GovernanceToken token;
    token.tokenKey = QString::fromLatin1(key);
    token.name = QString::fromLatin1(name);
    token.symbol = QString::fromLatin1(symbol);
    token.color = QString::fromLatin1(color);
    return token;
}

TEST(CurrencyKeys, SixFixedKeysInOrderAndTokensByTheirExactPrefix)
{
    EXPECT_EQ(CurrencyKeys::all(), (QStringList{QStringLiteral("time"), QStringLiteral("knowledge"),
                                                QStringLiteral("gratification"), QStringLiteral("credits"),
                                                QStringLiteral("tokens"), QStringLiteral("influence")}));
    EXPECT_EQ(&rewardCurrencyKeys(), &CurrencyKeys::all()) << "one list";
    EXPECT_TRUE(CurrencyKeys::isGovernanceToken(u"gov:acme"));
    EXPECT_TRUE(CurrencyKeys::isGovernanceToken(u"gov:"));
    EXPECT_FALSE(CurrencyKeys::isGovernanceToken(u"GOV:x"));
    EXPECT_FALSE(CurrencyKeys::isGovernanceToken(u"credits"));
}

TEST(CurrencyTheme, FixedCurrenciesReadFromTheirTable)
{
    struct Row
    {
        const char* key;
        const char* symbol;
        const char* name;
        const char* mark;
        char32_t icon;
    };
    const Row rows[] = {
        {"time", "T", "Time", "⏳", 0xE087},
        {"knowledge", "K", "Knowledge", "🧠", 0xE05F},
        {"gratification", "G", "Gratification", "✨", 0xE18A},
        {"credits", "C", "Credits", "💎", 0xE242},
        {"tokens", "Tokens", "Tokens", "🪙", 0xE0F3},
        {"influence", "I", "Influence", "🔥", 0xE46E},
    };
    for (const Row& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(CurrencyTheme::display(key), (CurrencyDisplay{QString::fromUtf8(row.symbol), QString::fromUtf8(row.name)}));
        EXPECT_EQ(CurrencyTheme::mark(key), QString::fromUtf8(row.mark)) << row.key;
        const CurrencyThemeData dark = CurrencyTheme::get(key, Brightness::Dark);
        const CurrencyThemeData light = CurrencyTheme::get(key, Brightness::Light);
        EXPECT_EQ(dark.icon, row.icon) << row.key;
        EXPECT_EQ(light.icon, row.icon) << row.key;
        EXPECT_NE(dark.color, light.color) << row.key << ": the appearances differ in colour only";
    }
}

TEST(CurrencyTheme, ACountedNameFollowsItsCount)
{
    struct Case
    {
        const char* key;
        qint64 count;
        const char* name;
    };
    const Case cases[] = {
        {"tokens", 1, "Token"},     {"tokens", 10, "Tokens"},   {"tokens", 0, "Tokens"},
        {"credits", 1, "Credit"},   {"credits", 2, "Credits"},  {"knowledge", 1, "Knowledge"},
        {"time", 1, "Time"},        {"stars", 1, "stars"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrencyTheme::countedName(QString::fromLatin1(c.key), c.count), QString::fromLatin1(c.name))
            << c.key << " " << c.count;
    // A token's name is its owner's word, whatever the count.
    const CurrencyTokenTable table({currencyThemeToken("gov:acme", "#00FF00", "Acorns", "AC")});
    EXPECT_EQ(CurrencyTheme::countedName(QStringLiteral("gov:acme"), 1, table), QStringLiteral("Acorns"));
}

TEST(CurrencyTheme, ATokenIsShownFromTheTableItWasSetIn)
{
    const QString acme = QStringLiteral("gov:acme");
    // Before any wallet: the fallback, the key as itself, a label when one is given.
    const CurrencyTokenTable none;
    EXPECT_EQ(CurrencyTheme::get(acme, Brightness::Light, none).icon, char32_t(0xE097));
    EXPECT_EQ(CurrencyTheme::get(acme, Brightness::Light, none).color.rgba(), 0xFFAF52DEu);
    EXPECT_EQ(CurrencyTheme::display(acme, none), (CurrencyDisplay{acme, acme}));
    EXPECT_EQ(CurrencyTheme::name(acme, {{acme, QStringLiteral("Acorn")}}, none), QStringLiteral("Acorn"));
    EXPECT_EQ(CurrencyTheme::name(acme, {{acme, QStringLiteral("   ")}}, none), acme);
    EXPECT_EQ(CurrencyTheme::name(acme, {}, none), acme);

    struct ColorCase
    {
        const char* text;
        QRgb argb;
    };
    const ColorCase colors[] = {
        {"#00FF00", 0xFF00FF00}, {"80FF0000", 0x80FF0000}, {"#12345", 0xFFAF52DE},
        {"#GG0000", 0xFFAF52DE}, {"#7B1FA2", 0xFF7B1FA2}, {"", 0xFFAF52DE},
    };
    for (const ColorCase& c : colors) {
        const CurrencyTokenTable table({currencyThemeToken("gov:acme", c.text)});
        const CurrencyThemeData look = CurrencyTheme::get(acme, Brightness::Dark, table);
        EXPECT_EQ(look.icon, char32_t(0xE3AD)) << c.text;
        EXPECT_EQ(look.color.rgba(), c.argb) << c.text;
    }

    // A later token of the same key replaces the earlier one; a token has no mark.
    const CurrencyTokenTable table(
        {currencyThemeToken("gov:acme", "#00FF00"), currencyThemeToken("gov:acme", "#00FF00", "Acorn II", "A2")});
    EXPECT_EQ(table.tokens().size(), 1);
    EXPECT_EQ(CurrencyTheme::display(acme, table), (CurrencyDisplay{QStringLiteral("A2"), QStringLiteral("Acorn II")}));
    EXPECT_EQ(CurrencyTheme::name(acme, {{acme, QStringLiteral("Label")}}, table), QStringLiteral("Acorn II"));
    EXPECT_EQ(CurrencyTheme::mark(acme), QString());
    EXPECT_EQ(CurrencyTheme::display(QStringLiteral("stars"), table),
              (CurrencyDisplay{QStringLiteral("stars"), QStringLiteral("stars")}));

    // A capitalised prefix is no token key, even when a token was stored under it.
    const CurrencyTokenTable capital({currencyThemeToken("GOV:x", "#00FF00")});
    EXPECT_EQ(CurrencyTheme::get(QStringLiteral("GOV:x"), Brightness::Light, capital).icon, char32_t(0xE097));
}

} // namespace
} // namespace tolvik
