#include "models/common/record_json.h"
#include "models/companion/wendo_companion.h"
#include "models/marketplace/marketplace_pack.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

WendoCompanionState companionWith(const Json& skinData, std::optional<QString> packId = QStringLiteral("pack-1"))
{
    WendoCompanionState state;
    state.id = state.userId = QStringLiteral("u1");
    state.equippedSkinPackId = std::move(packId);
    state.equippedSkinData = skinData;
    return state;
}

TEST(CompanionRecords, StagesFollowTheXpAndAMissingXpIsABaby)
{
    const std::pair<qint64, EvolutionStage> cases[] = {
        {0, EvolutionStage::baby},   {99, EvolutionStage::baby}, {100, EvolutionStage::kid},
        {499, EvolutionStage::kid},  {500, EvolutionStage::adult}, {12000, EvolutionStage::adult},
    };
    for (const auto& [xp, stage] : cases) {
        SCOPED_TRACE(xp);
        EXPECT_EQ(evolutionStageForXp(xp), stage);
    }
    const WendoCompanionState noXp = WendoCompanionState::fromApi(Json::object(), QStringLiteral("u1"));
    EXPECT_EQ(noXp.totalXp, 0);
    EXPECT_EQ(noXp.stage(), EvolutionStage::baby);
    EXPECT_EQ(WendoCompanionState::fromApi(Json{{"total_xp", 150.9}}, QStringLiteral("u1")).totalXp, 150);
}

TEST(CompanionRecords, NamesAndTheBackendForm)
{
    const WendoCompanionState plain = WendoCompanionState::fromApi(Json{{"total_xp", 3}}, QStringLiteral("u1"));
    EXPECT_EQ(plain.displayName(), QStringLiteral("Wendo"));
    EXPECT_EQ(plain.id, QStringLiteral("u1"));
    EXPECT_EQ(plain.userId, QStringLiteral("u1"));
    EXPECT_FALSE(plain.equippedSkinPackId);

    const Json reply{{"total_xp", 620},
                     {"custom_name", "Pip"},
                     {"equipped_skin", {{"pack_id", "p9"}, {"name", "Ember"}, {"pack_data", {{"stages", Json::object()}}}}}};
    const WendoCompanionState named = WendoCompanionState::fromApi(reply, QStringLiteral("u2"));
    EXPECT_EQ(named.displayName(), QStringLiteral("Pip"));
    EXPECT_EQ(named.equippedSkinPackId, QStringLiteral("p9"));
    EXPECT_EQ(named.equippedSkinName, QStringLiteral("Ember"));
    ASSERT_TRUE(named.equippedSkinData);

    // The cache form carries all seven keys and reads back equal.
    const Json cached = named.toJson();
    EXPECT_EQ(cached.size(), 7u);
    EXPECT_TRUE(cached.contains("equipped_skin_data"));
    EXPECT_EQ(WendoCompanionState::fromJson(cached), named);
    EXPECT_TRUE(plain.toJson()["custom_name"].is_null());

    // A skin that is not an object leaves all three skin fields absent.
    const WendoCompanionState flat
        = WendoCompanionState::fromApi(Json{{"equipped_skin", "ember"}}, QStringLiteral("u1"));
    EXPECT_FALSE(flat.equippedSkinPackId || flat.equippedSkinName || flat.equippedSkinData);
}

TEST(CompanionRecords, UnreadableRepliesFailTheRead)
{
    const Json bad[] = {
        Json{{"total_xp", "many"}},
        Json{{"custom_name", 4}},
        Json{{"equipped_skin", {{"pack_id", 1}}}},
        Json{{"equipped_skin", {{"name", false}}}},
        Json::array(),
    };
    for (const Json& reply : bad) {
        SCOPED_TRACE(reply.dump());
        EXPECT_THROW(WendoCompanionState::fromApi(reply, QStringLiteral("u1")), RecordFormatError);
    }
    EXPECT_THROW(WendoCompanionState::fromJson(Json{{"id", "1"}}), RecordFormatError) << "no user id";
    EXPECT_THROW(WendoCompanionState::fromJson(Json{{"id", 1}, {"user_id", "u"}}), RecordFormatError);
}

TEST(CompanionRecords, ColoursWithOrWithoutAlpha)
{
    EXPECT_EQ(colorFromHex(QStringLiteral("#6366F1")), argb(0xFF6366F1u));
    EXPECT_EQ(colorFromHex(QStringLiteral("6366f1")), argb(0xFF6366F1u));
    EXPECT_EQ(colorFromHex(QStringLiteral("#336366F1")), argb(0x336366F1u));
    EXPECT_THROW(colorFromHex(QStringLiteral("#zz00zz")), RecordFormatError);
}

TEST(CompanionRecords, AnEmptyStageReadsTheDefaults)
{
    const WendoSkinStage stage = WendoSkinStage::fromJson(Json::object());
    EXPECT_TRUE(stage.emoji.isEmpty());
    EXPECT_EQ(stage.primaryColor, argb(0xFF6366F1u));
    EXPECT_EQ(stage.backgroundGradient, (QList<QColor>{argb(0xFF6366F1u), argb(0xFF8B5CF6u)}));
    EXPECT_FALSE(stage.glowColor);
    EXPECT_TRUE(stage.accessories.isEmpty());
    EXPECT_DOUBLE_EQ(stage.scale, 1.0);
}

TEST(CompanionRecords, WhichSkinIsWorn)
{
    const WendoSkin& fallback = WendoSkin::defaultSkin();
    const Json real{{"stages", {{"kid", {{"emoji", "🦊"}}}}}};
    EXPECT_EQ(companionWith(real, std::nullopt).equippedSkin(), fallback) << "skin data without a pack id";
    WendoCompanionState noData = companionWith(real);
    noData.equippedSkinData.reset();
    EXPECT_EQ(noData.equippedSkin(), fallback);
    EXPECT_EQ(companionWith(Json{{"stages", Json::object()}}).equippedSkin(), fallback);
    EXPECT_EQ(companionWith(Json{{"stages", Json::array({1})}}).equippedSkin(), fallback);
    EXPECT_EQ(companionWith(Json{{"stages", {{"baby", {{"primary_color", "not a colour"}}}}}}).equippedSkin(), fallback)
        << "unreadable skin data falls back too";
    EXPECT_EQ(companionWith(real).equippedSkin().stageFor(EvolutionStage::kid).emoji, QStringLiteral("🦊"));

    // The default skin's three looks.
    const WendoSkinStage& baby = fallback.stageFor(EvolutionStage::baby);
    const WendoSkinStage& kid = fallback.stageFor(EvolutionStage::kid);
    const WendoSkinStage& adult = fallback.stageFor(EvolutionStage::adult);
    EXPECT_DOUBLE_EQ(baby.scale, 0.85);
    EXPECT_EQ(baby.glowColor, argb(0x336366F1u));
    EXPECT_TRUE(baby.accessories.isEmpty());
    EXPECT_EQ(kid.backgroundGradient.size(), 3);
    EXPECT_EQ(kid.accessories, QStringList{QStringLiteral("sparkle_eyes")});
    EXPECT_DOUBLE_EQ(adult.scale, 1.15);
    EXPECT_EQ(adult.backgroundGradient.first(), argb(0xFF4F46E5u));
    EXPECT_EQ(adult.accessories, (QStringList{QStringLiteral("sparkle_eyes"), QStringLiteral("star_crown")}));
}

TEST(CompanionRecords, PackDataFillsMissingStagesWithTheFirstLook)
{
    const WendoSkin adultOnly = WendoSkin::fromPackData(Json{{"stages", {{"adult", {{"emoji", "🐉"}}}}}});
    for (const EvolutionStage stage : {EvolutionStage::baby, EvolutionStage::kid, EvolutionStage::adult})
        EXPECT_EQ(adultOnly.stageFor(stage).emoji, QStringLiteral("🐉"));
    EXPECT_EQ(adultOnly.stages().size(), 3u);

    // An unknown key counts as baby and comes first.
    const WendoSkin unknownFirst = WendoSkin::fromPackData(
        Json{{"stages", {{"egg", {{"emoji", "A"}}}, {"kid", {{"emoji", "B"}}}}}, {"rarity", "mythic"}});
    EXPECT_EQ(unknownFirst.stageFor(EvolutionStage::baby).emoji, QStringLiteral("A"));
    EXPECT_EQ(unknownFirst.stageFor(EvolutionStage::kid).emoji, QStringLiteral("B"));
    EXPECT_EQ(unknownFirst.stageFor(EvolutionStage::adult).emoji, QStringLiteral("A"));

    const WendoSkin kidFirst
        = WendoSkin::fromPackData(Json{{"stages", {{"kid", {{"emoji", "B"}}}, {"egg", {{"emoji", "A"}}}}}});
    EXPECT_EQ(kidFirst.stageFor(EvolutionStage::baby).emoji, QStringLiteral("A"));
    EXPECT_EQ(kidFirst.stageFor(EvolutionStage::adult).emoji, QStringLiteral("B"));

    // A later entry for a stage replaces the earlier one in its place.
    const WendoSkin twice = WendoSkin::fromPackData(Json::parse(
        R"({"stages": {"kid": {"emoji": "1"}, "adult": {"emoji": "2"}, "egg": {"emoji": "3"}}})"));
    EXPECT_EQ(twice.stages().front().first, EvolutionStage::kid);
    EXPECT_EQ(twice.stageFor(EvolutionStage::kid).emoji, QStringLiteral("1"));
    EXPECT_EQ(twice.stageFor(EvolutionStage::baby).emoji, QStringLiteral("3"));
    const WendoSkin babyTwice = WendoSkin::fromPackData(
        Json{{"stages", {{"baby", {{"emoji", "1"}}}, {"kid", {{"emoji", "2"}}}, {"hatchling", {{"emoji", "3"}}}}}});
    EXPECT_EQ(babyTwice.stages().front().first, EvolutionStage::baby) << "the replaced look keeps its place";
    EXPECT_EQ(babyTwice.stageFor(EvolutionStage::baby).emoji, QStringLiteral("3"));
    EXPECT_EQ(babyTwice.stageFor(EvolutionStage::adult).emoji, QStringLiteral("3"));
}

TEST(CompanionRecords, PacksReadBackTheirFullForm)
{
    const Json wire{{"id", "p1"},
                    {"pack_type", "avatar_skin"},
                    {"name", "Ember"},
                    {"tags", {"fire"}},
                    {"price_amount", 30},
                    {"price_currency", "credits"},
                    {"average_rating", 4.5},
                    {"pack_data", {{"stages", Json::object()}}},
                    {"purchase", {{"is_active", true}, {"download_status", "done"}}}};
    const MarketplacePack pack = MarketplacePack::fromJson(wire);
    EXPECT_EQ(pack.packType, PackType::avatarSkin);
    const Json full = pack.toJson();
    EXPECT_EQ(full.size(), 20u);
    EXPECT_EQ(MarketplacePack::fromJson(full), pack);
    EXPECT_EQ(MarketplacePack::fromJson(Json{{"id", "p2"}, {"pack_type", "theme"}}).packType, PackType::theme);

    const MarketplacePage page = MarketplacePage::fromJson(Json{{"packs", {wire, 3, "x"}}, {"next_cursor", "c2"}});
    EXPECT_EQ(page.packs.size(), 1);
    EXPECT_EQ(page.nextCursor, QStringLiteral("c2"));
}

} // namespace
} // namespace tolvik
