#include "models/wallet/reward_effect_edits.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

RewardEffect effect(const char* currency, RewardEffectType type, double value,
                    RewardTarget target = RewardTarget::self)
{
    return {QString::fromLatin1(currency), type, value, target};
}

TEST(RewardEffectEdits, AValueAtItsDefaultFollowsTheKindAndCurrencyAndATypedOneStays)
{
    const QList<RewardEffect> fresh = withAddedRewardEffect({});
    ASSERT_EQ(fresh, QList<RewardEffect>{effect("knowledge", RewardEffectType::absolute, 25)});

    RewardEffectUpdate toMultiplier;
    toMultiplier.effect = RewardEffectType::multiplier;
    EXPECT_EQ(withRewardEffectUpdate(fresh, 0, toMultiplier).first().value, 0.1);

    RewardEffectUpdate toTime;
    toTime.currency = QStringLiteral("time");
    EXPECT_EQ(withRewardEffectUpdate(fresh, 0, toTime).first().value, 20);

    RewardEffectUpdate typed;
    typed.amount = 30;
    const QList<RewardEffect> thirty = withRewardEffectUpdate(fresh, 0, typed);
    EXPECT_EQ(withRewardEffectUpdate(thirty, 0, toMultiplier).first(), effect("knowledge", RewardEffectType::multiplier, 30));
    EXPECT_EQ(withRewardEffectUpdate(thirty, 5, toMultiplier), thirty) << "an index outside the list changes nothing";
}

TEST(RewardEffectEdits, TheBestPracticeSwitchRemovesOnlyTheFirst)
{
    const RewardEffect flat = effect("time", RewardEffectType::absolute, 20);
    const RewardEffect strongPractice = effect("credits", RewardEffectType::multiplier, 0.5, RewardTarget::parent);
    EXPECT_TRUE(isBestPractice(strongPractice)) << "whatever its value";
    EXPECT_FALSE(isBestPractice(effect("credits", RewardEffectType::multiplier, 0.1)));

    EXPECT_EQ(withBestPracticeToggled({flat}), (QList<RewardEffect>{flat, bestPracticeEffect()}));
    EXPECT_EQ(withBestPracticeToggled({strongPractice, flat, bestPracticeEffect()}),
              (QList<RewardEffect>{flat, bestPracticeEffect()}));
}

TEST(RewardEffectEdits, ChipValues)
{
    EXPECT_EQ(formatEffectValue(effect("knowledge", RewardEffectType::absolute, 25)), QStringLiteral("+25"));
    EXPECT_EQ(formatEffectValue(effect("credits", RewardEffectType::multiplier, 0.1)), QStringLiteral("+0.1×"));
    EXPECT_EQ(formatEffectValue(effect("time", RewardEffectType::absolute, -2)), QStringLiteral("-2"));
    EXPECT_EQ(formatEffectValue(effect("time", RewardEffectType::absolute, 0)), QStringLiteral("+0"));
    EXPECT_EQ(formatEffectValue(effect("time", RewardEffectType::absolute, 1.5)), QStringLiteral("+1.5"));
}

TEST(RewardEffectEdits, AddCurrencyTakesCreditsFirstThenTheFixedOrder)
{
    RewardConfig config;
    EXPECT_EQ(nextFreeRewardCurrency(config), QStringLiteral("credits"));
    config.insert(QStringLiteral("credits"), defaultRewardRange());
    EXPECT_EQ(nextFreeRewardCurrency(config), QStringLiteral("time"));
    for (const QString& key : rewardCurrencyKeys())
        config.insert(key, defaultRewardRange());
    EXPECT_FALSE(nextFreeRewardCurrency(config));
    EXPECT_EQ(defaultRewardRange(), (CurrencyMultiplierConfig{0.8, 1.1}));
}

TEST(RewardEffectEdits, NumberEntries)
{
    using Kind = RewardNumberEntry::Kind;
    EXPECT_EQ(RewardNumberEntry::read(QStringLiteral("  ")).kind, Kind::empty);
    EXPECT_EQ(RewardNumberEntry::read(QStringLiteral(" -2.5 ")).kind, Kind::number);
    EXPECT_EQ(RewardNumberEntry::read(QStringLiteral(" -2.5 ")).value, -2.5);
    EXPECT_EQ(RewardNumberEntry::read(QStringLiteral("abc")).kind, Kind::invalid);
    EXPECT_EQ(RewardNumberEntry::read(QStringLiteral("inf")).kind, Kind::invalid);
    EXPECT_EQ(RewardNumberEntry::read(QStringLiteral("1e999")).kind, Kind::invalid);
}

} // namespace
} // namespace tolvik
