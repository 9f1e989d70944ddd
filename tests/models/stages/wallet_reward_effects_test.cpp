#include "models/stages/blocker.h"
#include "models/wallet/reward_config.h"
#include "models/wallet/reward_effect.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvik {
namespace {

TEST(RewardEffects, InvalidEntriesAreDroppedAndTargetsDefaultToSelf)
{
    const QList<RewardEffect> effects = RewardEffect::parseList(Json::array({
        Json{{"currency", "time"}, {"effect", "multiplier"}, {"value", 1.5}, {"target", "parent"}},
        Json{{"currency", "knowledge"}, {"effect", "absolute"}, {"value", 3}, {"target", "grandparent"}},
        Json{{"currency", "gold"}, {"effect", "absolute"}, {"value", 3}},
        Json{{"currency", "time"}, {"effect", "double"}, {"value", 3}},
        Json{{"currency", "time"}, {"effect", "absolute"}, {"value", "3"}},
        Json{{"currency", "time"}, {"effect", "absolute"}, {"value", std::numeric_limits<double>::infinity()}},
        "junk",
    }));
    ASSERT_EQ(effects.size(), 2);
    EXPECT_EQ(effects[0], (RewardEffect{QStringLiteral("time"), RewardEffectType::multiplier, 1.5, RewardTarget::parent}));
    EXPECT_EQ(effects[1].target, RewardTarget::self);
    EXPECT_EQ(effects[1].value, 3.0);
    EXPECT_EQ(effects[0].toJson(), (Json{{"currency", "time"}, {"effect", "multiplier"}, {"value", 1.5}, {"target", "parent"}}));
    EXPECT_TRUE(RewardEffect::parseList(Json{{"currency", "time"}}).isEmpty());
}

TEST(RewardEffects, TokensAreRefusedTargetsAreExactAndValuesAreReals)
{
    const QList<RewardEffect> effects = RewardEffect::parseList(Json::array({
        Json{{"currency", "credits"}, {"effect", "absolute"}, {"value", 2}, {"target", "PARENT"}},
        Json{{"currency", "gov:x"}, {"effect", "absolute"}, {"value", 2}},
    }));
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(effects[0].target, RewardTarget::self) << "only lower-case parent names the parent";
    const Json written = effects[0].toJson();
    EXPECT_TRUE(written["value"].is_number_float()) << written.dump();
    EXPECT_EQ(written.dump(), R"({"currency":"credits","effect":"absolute","value":2.0,"target":"self"})");
    EXPECT_NE(effects[0], (RewardEffect{QStringLiteral("credits"), RewardEffectType::absolute, 2, RewardTarget::parent}));

    const RewardConfig config = parseRewardConfig(
        Json{{"knowledge", Json{{"start", 0.8}, {"max", "3"}}}, {"time", Json{{"max", 2}}}, {"gov:x", Json{{"start", 1}}}});
    ASSERT_EQ(config.size(), 1);
    EXPECT_EQ(config.value(QStringLiteral("knowledge")), (CurrencyMultiplierConfig{0.8, std::nullopt}));
}

TEST(RewardEffects, ConfigKeepsKnownCurrenciesWithAFiniteStart)
{
    const RewardConfig config = parseRewardConfig(Json{{"time", Json{{"start", 1}, {"max", 3.5}}},
                                                       {"credits", Json{{"start", 0.5}, {"max", "lots"}}},
                                                       {"gold", Json{{"start", 1}}},
                                                       {"tokens", Json{{"max", 2}}},
                                                       {"influence", 4}});
    ASSERT_EQ(config.size(), 2);
    EXPECT_EQ(config.value(QStringLiteral("time")), (CurrencyMultiplierConfig{1, 3.5}));
    EXPECT_EQ(config.value(QStringLiteral("credits")), (CurrencyMultiplierConfig{0.5, std::nullopt}));
    EXPECT_EQ(parseRewardConfig(rewardConfigToJson(config)), config);
    EXPECT_EQ(rewardConfigToJson(config)["credits"], (Json{{"start", 0.5}, {"max", nullptr}}));
    EXPECT_TRUE(parseRewardConfig(Json::array()).isEmpty());
}

TEST(Blockers, ListKeepsReadableBlockersAndWritesWhatItReads)
{
    const QList<Blocker> blockers = Blocker::listFrom(Json::array({
        Json{{"id", "b1"},
             {"task_id", "t"},
             {"reason", "  waiting on design  "},
             {"waits_on_task", true},
             {"can_edit", "yes"},
             {"reminders_sent", 2},
             {"created_at", "2026-01-01T00:00:00Z"},
             {"refs", Json::array({Json{{"kind", "task"}, {"id", "t2"}, {"title", "Design"}}})}},
        Json{{"id", ""}, {"task_id", "t"}},
        Json{{"id", "b3"}},
        5,
    }));
    ASSERT_EQ(blockers.size(), 1);
    const Blocker& blocker = blockers.first();
    EXPECT_EQ(blocker.reason, QStringLiteral("waiting on design"));
    EXPECT_TRUE(blocker.waitsOnTask);
    EXPECT_FALSE(blocker.canEdit) << "only the boolean true";
    EXPECT_EQ(blocker.remindersSent, 2);
    ASSERT_EQ(blocker.refs.size(), 1);
    EXPECT_EQ(Blocker::tryParse(blocker.toJson()), blocker);
    EXPECT_TRUE(Blocker::listFrom(Json{{"id", "b1"}}).isEmpty());
}

} // namespace
} // namespace tolvik
