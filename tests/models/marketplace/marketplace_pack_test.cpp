#include "models/common/record_json.h"
#include "models/marketplace/marketplace_pack.h"
#include "support/fakes/fake_clock.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kPackReadAt = *parseIsoStrict(u"2026-03-01T12:00:00Z");

MarketplacePack readPack(Json fields)
{
    fields["id"] = "p1";
    return MarketplacePack::fromJson(fields, kPackReadAt);
}

// A pack or page read without a time of its own takes the app's clock, so a pinned clock pins it.
TEST(MarketplacePack, AMissingTimeIsTheClocksNow)
{
    test::FakeClock clock(kPackReadAt);
    const MarketplacePack pack = MarketplacePack::fromJson(Json{{"id", "p1"}});
    EXPECT_EQ(pack.createdAt, kPackReadAt);
    EXPECT_EQ(pack.updatedAt, kPackReadAt);
    const MarketplacePage page = MarketplacePage::fromJson(Json{{"packs", Json::array({Json{{"id", "p2"}}})}});
    ASSERT_EQ(page.packs.size(), 1);
    EXPECT_EQ(page.packs.first().createdAt, kPackReadAt);
}

TEST(MarketplacePack, MissingValuesTakeTheMarketplaceDefaults)
{
    const MarketplacePack pack = readPack(Json::object());
    EXPECT_EQ(pack.packType, PackType::prompt) << "no pack_type reads as a prompt";
    EXPECT_EQ(pack.authorName, QStringLiteral("Brisko"));
    EXPECT_EQ(pack.category, QStringLiteral("general"));
    EXPECT_EQ(pack.priceCurrency, QStringLiteral("knowledge"));
    EXPECT_EQ(pack.version, QStringLiteral("1.0.0"));
    EXPECT_TRUE(pack.isActive);
    EXPECT_EQ(pack.packData, Json::object());
    EXPECT_FALSE(pack.iconUrl);
    EXPECT_FALSE(pack.hasPurchase);
    EXPECT_EQ(pack.createdAt, kPackReadAt);
    EXPECT_TRUE(pack.createdAtGuessed);
    // Null is as good as missing.
    const MarketplacePack nulls = readPack(Json{{"pack_type", nullptr}, {"author_name", nullptr}, {"pack_data", nullptr},
                                                {"price_amount", nullptr}, {"is_active", nullptr}});
    EXPECT_EQ(nulls.packType, PackType::prompt);
    EXPECT_EQ(nulls.authorName, QStringLiteral("Brisko"));
    EXPECT_EQ(nulls.packData, Json::object());
}

TEST(MarketplacePack, PackTypesReadByWireValueAndUnknownOnesAreOther)
{
    const struct
    {
        const char* wire;
        PackType type;
        const char* display;
        const char* printed;
    } cases[] = {
        {"prompt", PackType::prompt, "Prompt", "PackType.prompt"},
        {"training_data", PackType::trainingData, "Training Data", "PackType.trainingData"},
        {"mcp_server", PackType::mcpServer, "MCP Server", "PackType.mcpServer"},
        {"avatar_skin", PackType::avatarSkin, "Avatar Skin", "PackType.avatarSkin"},
        {"theme", PackType::theme, "Theme", "PackType.theme"},
        {"tool", PackType::tool, "Tool", "PackType.tool"},
        {"other", PackType::other, "Other", "PackType.other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readPack(Json{{"pack_type", c.wire}}).packType, c.type) << c.wire;
        EXPECT_EQ(packTypeValue(c.type), QLatin1String(c.wire));
        EXPECT_EQ(packTypeDisplayName(c.type), QLatin1String(c.display));
        EXPECT_EQ(packTypeDebugName(c.type), QLatin1String(c.printed));
    }
    for (const char* unknown : {"sticker", "", "Avatar_Skin"})
        EXPECT_EQ(readPack(Json{{"pack_type", unknown}}).packType, PackType::other) << unknown;
}

TEST(MarketplacePack, PurchaseStateIsTrueOnlyForAnObjectAndAJsonTrue)
{
    const MarketplacePack yes = readPack(Json{{"purchase", {{"is_active", "yes"}}}});
    EXPECT_TRUE(yes.hasPurchase);
    EXPECT_FALSE(yes.purchaseActive) << "\"yes\" is not the JSON value true";
    EXPECT_FALSE(yes.downloadStatus);

    const MarketplacePack none = readPack(Json{{"purchase", nullptr}});
    EXPECT_FALSE(none.hasPurchase);
    EXPECT_TRUE(none.toJson().at("purchase").is_null());
    EXPECT_FALSE(readPack(Json{{"purchase", true}}).hasPurchase) << "a flag is not a purchase";

    const MarketplacePack active = readPack(Json{{"purchase", {{"is_active", true}, {"download_status", "ready"}}}});
    EXPECT_TRUE(active.purchaseActive);
    EXPECT_EQ(active.downloadStatus, QStringLiteral("ready"));
}

TEST(MarketplacePack, TagsAreTakenInTheirTextFormOnlyFromAList)
{
    EXPECT_TRUE(readPack(Json{{"tags", "x"}}).tags.isEmpty());
    EXPECT_TRUE(readPack(Json{{"tags", {{"a", 1}}}}).tags.isEmpty()) << "an object is no list";
    EXPECT_EQ(readPack(Json{{"tags", Json::array({1, "a"})}}).tags, (QStringList{QStringLiteral("1"), QStringLiteral("a")}));
}

TEST(MarketplacePack, NumbersTruncateAndAWholeRatingIsReal)
{
    const MarketplacePack pack = readPack(Json{{"price_amount", 12.9}, {"download_count", -3.7}, {"average_rating", 4}});
    EXPECT_EQ(pack.priceAmount, 12);
    EXPECT_EQ(pack.downloadCount, -3);
    EXPECT_DOUBLE_EQ(pack.averageRating, 4.0);
    EXPECT_TRUE(pack.toJson().at("average_rating").is_number_float());
}

TEST(MarketplacePack, AWrongTypedValueMakesThePackUnreadable)
{
    const Json wrong[] = {
        Json{{"name", 3}},           Json{{"pack_type", 1}},          Json{{"price_amount", "30"}},
        Json{{"is_active", "true"}}, Json{{"pack_data", Json::array()}}, Json{{"average_rating", "4.5"}},
        Json{{"icon_url", false}},
    };
    for (const Json& fields : wrong)
        EXPECT_THROW(readPack(fields), RecordFormatError) << fields.dump();
    EXPECT_THROW(MarketplacePack::fromJson(Json{{"id", 7}}, kPackReadAt), RecordFormatError);
    EXPECT_THROW(MarketplacePack::fromJson(Json::array(), kPackReadAt), RecordFormatError);
}

TEST(MarketplacePack, AnUnreadableTimeIsTheReadingTimeAndIsNeverWrittenBack)
{
    const MarketplacePack pack = readPack(Json{{"created_at", "last tuesday"}, {"updated_at", "2026-02-01T08:30:00Z"}});
    EXPECT_EQ(pack.createdAt, kPackReadAt);
    EXPECT_TRUE(pack.createdAtGuessed);
    EXPECT_EQ(pack.updatedAt, *parseIsoStrict(u"2026-02-01T08:30:00Z"));
    const Json written = pack.toJson();
    EXPECT_TRUE(written.at("created_at").is_null()) << "the invented time is not the backend's";
    EXPECT_EQ(written.at("updated_at"), "2026-02-01T08:30:00.000Z");
    // A number reads in its text form, which is no date either.
    EXPECT_TRUE(readPack(Json{{"created_at", 20260101}}).createdAtGuessed);
}

TEST(MarketplacePack, WrittenAndReadBackIsTheSamePackWithItsFields)
{
    const MarketplacePack first = readPack(Json{{"pack_type", "avatar_skin"},
                                                {"name", "Ember"},
                                                {"description", "Warm"},
                                                {"icon_url", "https://example.com/e.png"},
                                                {"tags", {"fire", "red"}},
                                                {"price_currency", "credits"},
                                                {"price_amount", 30},
                                                {"version", "2.1.0"},
                                                {"is_active", false},
                                                {"download_count", 12},
                                                {"average_rating", 4.5},
                                                {"rating_count", 2},
                                                {"pack_data", {{"stages", {{"baby", {{"emoji", "x"}}}}}}},
                                                {"created_at", "2026-01-05T10:00:00Z"},
                                                {"purchase", {{"is_active", true}, {"download_status", "done"}}}});
    const Json written = first.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "pack_type", "name", "description", "long_description", "icon_url",
                                              "author_name", "category", "tags", "price_currency", "price_amount",
                                              "version", "is_active", "download_count", "average_rating", "rating_count",
                                              "pack_data", "created_at", "updated_at", "purchase"}));
    EXPECT_EQ(written.at("purchase"), (Json{{"is_active", true}, {"download_status", "done"}}));
    const MarketplacePack again = MarketplacePack::fromJson(written, kPackReadAt);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again.toJson(), written) << "every field keeps its value";
}

TEST(MarketplacePack, PacksTheCompanionCacheStoredEarlierStillRead)
{
    // The form the cache wrote before: nulls for absent texts, the wire type as it came.
    const Json cached{{"id", "p1"},           {"pack_type", "avatar_skin"}, {"name", "Ember"},
                      {"description", nullptr}, {"long_description", nullptr}, {"icon_url", nullptr},
                      {"author_name", nullptr}, {"category", nullptr},       {"tags", Json::array()},
                      {"price_currency", nullptr}, {"price_amount", 0},      {"version", nullptr},
                      {"is_active", true},      {"download_count", 0},       {"average_rating", 0.0},
                      {"rating_count", 0},      {"pack_data", nullptr},      {"created_at", nullptr},
                      {"updated_at", nullptr},  {"purchase", {{"is_active", nullptr}, {"download_status", nullptr}}}};
    const MarketplacePack pack = MarketplacePack::fromJson(cached, kPackReadAt);
    EXPECT_EQ(pack.packType, PackType::avatarSkin);
    EXPECT_TRUE(pack.hasPurchase);
    EXPECT_FALSE(pack.purchaseActive);
    EXPECT_EQ(pack.version, QStringLiteral("1.0.0"));
}

TEST(MarketplacePage, OneBadPackIsSkippedAndTheRestKept)
{
    const Json page{{"packs", Json::array({Json{{"id", "a"}}, Json{{"id", "b"}, {"price_amount", "lots"}}, 5,
                                           Json{{"id", "c"}, {"pack_type", "theme"}}})},
                    {"next_cursor", "n2"}};
    const MarketplacePage read = MarketplacePage::fromJson(page);
    ASSERT_EQ(read.packs.size(), 2);
    EXPECT_EQ(read.packs[0].id, QStringLiteral("a"));
    EXPECT_EQ(read.packs[1].id, QStringLiteral("c"));
    EXPECT_EQ(read.nextCursor, QStringLiteral("n2"));
    const Json written = read.toJson();
    EXPECT_EQ(written.at("packs").size(), 2u);
    EXPECT_EQ(written.at("next_cursor"), "n2");

    EXPECT_TRUE(MarketplacePage::fromJson(Json{{"packs", nullptr}}).packs.isEmpty());
    EXPECT_TRUE(MarketplacePage::fromJson(Json::object()).toJson().at("next_cursor").is_null());
    EXPECT_THROW(MarketplacePage::fromJson(Json{{"packs", "many"}}), RecordFormatError);
    EXPECT_THROW(MarketplacePage::fromJson(Json::array()), RecordFormatError);
}

} // namespace
} // namespace tolvik
