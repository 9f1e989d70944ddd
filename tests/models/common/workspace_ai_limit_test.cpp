#include "models/common/record_json.h"
#include "models/teams/workspace_settings_records.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(WorkspaceAiLimitRecord, AnIdAndAnIntegerSpendAreAllAMinimalRecordNeeds)
{
    const WorkspaceAiLimit record = WorkspaceAiLimit::fromJson(Json{{"id", "w1"}, {"spent_inr", 12}});
    EXPECT_EQ(record.workspaceId, QStringLiteral("w1"));
    EXPECT_DOUBLE_EQ(record.spentInr, 12.0);
    EXPECT_FALSE(record.capInr);
    EXPECT_FALSE(record.ceilingInr);
    EXPECT_FALSE(record.limitInr);
    EXPECT_FALSE(record.ceilingBinds);
    EXPECT_FALSE(record.tripped);
    EXPECT_FALSE(record.breakdown);
    EXPECT_EQ(record.month, QString());

    // "workspace_id" wins over "id"; both absent leave it empty.
    EXPECT_EQ(WorkspaceAiLimit::fromJson(Json{{"workspace_id", "w2"}, {"id", "w1"}}).workspaceId, QStringLiteral("w2"));
    EXPECT_EQ(WorkspaceAiLimit::fromJson(Json::object()).workspaceId, QString());
}

TEST(WorkspaceAiLimitRecord, FlagsAreTrueOnlyForJsonTrueWhileMistypedValuesFailTheRecord)
{
    for (const Json& flag : {Json("true"), Json(1), Json(nullptr)}) {
        const WorkspaceAiLimit record = WorkspaceAiLimit::fromJson(Json{{"id", "w1"}, {"tripped", flag}, {"ceiling_binds", flag}});
        EXPECT_FALSE(record.tripped) << flag.dump();
        EXPECT_FALSE(record.ceilingBinds) << flag.dump();
    }
    EXPECT_TRUE(WorkspaceAiLimit::fromJson(Json{{"tripped", true}}).tripped);

    const Json wrong[] = {
        Json{{"id", "w1"}, {"spent_inr", "12"}},
        Json{{"id", "w1"}, {"cap_inr", "5000"}},
        Json{{"id", 7}},
        Json{{"id", "w1"}, {"name", 3}},
        Json{{"id", "w1"}, {"breakdown", {{"other_people_inr", "9"}}}},
        Json{{"id", "w1"}, {"breakdown", {{"people", Json::array({Json{{"name", false}}})}}}},
    };
    for (const Json& json : wrong)
        EXPECT_THROW(WorkspaceAiLimit::fromJson(json), RecordFormatError) << json.dump();
}

TEST(WorkspaceAiLimitRecord, TheBreakdownSkipsWhatIsNotALineAndWritesBackEveryKey)
{
    const Json json{{"workspace_id", "w1"},
                    {"month", "2026-12"},
                    {"spent_inr", 10.5},
                    {"breakdown",
                     {{"teams", Json::array({Json{{"id", "g1"}, {"name", "Design"}, {"spent_inr", 4}}, "junk", 3})},
                      {"people", "not a list"},
                      {"embeds", Json::array({Json{{"spent_inr", 1.5}}})}}}};
    const WorkspaceAiLimit record = WorkspaceAiLimit::fromJson(json);
    ASSERT_TRUE(record.breakdown);
    ASSERT_EQ(record.breakdown->teams.size(), 1);
    EXPECT_EQ(record.breakdown->teams[0], (AiSpendLine{QStringLiteral("g1"), QStringLiteral("Design"), 4.0}));
    EXPECT_TRUE(record.breakdown->people.isEmpty());
    EXPECT_DOUBLE_EQ(record.breakdown->otherPeopleInr, 0);
    ASSERT_EQ(record.breakdown->embeds.size(), 1);
    EXPECT_EQ(record.breakdown->embeds[0].id, QString());
    EXPECT_FALSE(record.breakdown->embeds[0].name);

    // A breakdown that is not an object is none.
    EXPECT_FALSE(WorkspaceAiLimit::fromJson(Json{{"breakdown", Json::array()}}).breakdown);

    const Json written = record.toJson();
    const char* keys[] = {"workspace_id", "month", "spent_inr", "cap_inr", "ceiling_inr", "limit_inr",
                          "ceiling_binds", "tripped", "breakdown", "name"};
    for (const char* key : keys)
        EXPECT_TRUE(written.contains(key)) << key;
    EXPECT_TRUE(written["cap_inr"].is_null());
    EXPECT_TRUE(written["name"].is_null());
    EXPECT_EQ(written["breakdown"]["teams"][0]["name"], "Design");
    EXPECT_TRUE(written["breakdown"]["embeds"][0]["name"].is_null());
    EXPECT_EQ(WorkspaceAiLimit::fromJson(written), record);
    EXPECT_TRUE(WorkspaceAiLimit::fromJson(Json{{"id", "w1"}}).toJson()["breakdown"].is_null());
}

TEST(WorkspaceAiLimitRecord, ALimitPreviewPutsTheCapOnTheNewLimitOrBackOnTheCeiling)
{
    WorkspaceAiLimit base = WorkspaceAiLimit::fromJson(Json{{"id", "w1"}, {"spent_inr", 80}, {"ceiling_inr", 5000}});
    const WorkspaceAiLimit limited = base.withLimit(2000.0);
    EXPECT_EQ(limited.limitInr, 2000.0);
    EXPECT_EQ(limited.capInr, 2000.0);
    EXPECT_FALSE(limited.ceilingBinds);
    EXPECT_EQ(limited.ceilingInr, 5000.0);

    const WorkspaceAiLimit cleared = limited.withLimit(std::nullopt);
    EXPECT_FALSE(cleared.limitInr);
    EXPECT_EQ(cleared.capInr, 5000.0);
    EXPECT_TRUE(cleared.ceilingBinds);
    EXPECT_DOUBLE_EQ(cleared.spentInr, 80);

    // No comparison with the ceiling: the server decides.
    EXPECT_EQ(base.withLimit(9000.0).capInr, 9000.0);
}

TEST(WorkspaceAiLimitRecord, ACeilingHoldsTheOwnLimitUnderIt)
{
    WorkspaceAiLimit base = WorkspaceAiLimit::fromJson(Json{{"id", "w1"}, {"limit_inr", 4000}, {"cap_inr", 4000}});
    const WorkspaceAiLimit lowered = base.withCeiling(3000.0);
    EXPECT_EQ(lowered.limitInr, 3000.0);
    EXPECT_EQ(lowered.capInr, 3000.0);
    EXPECT_FALSE(lowered.ceilingBinds);

    const WorkspaceAiLimit removed = base.withCeiling(std::nullopt);
    EXPECT_FALSE(removed.capInr);
    EXPECT_FALSE(removed.limitInr);
    EXPECT_FALSE(removed.ceilingBinds);
}

TEST(WorkspaceAiLimitRecord, TheBreakdownOfTheRecordBeforeFillsOnlyAMissingOne)
{
    const WorkspaceAiLimit shown = WorkspaceAiLimit::fromJson(
        Json{{"id", "w1"}, {"breakdown", {{"teams", Json::array({Json{{"id", "g1"}, {"spent_inr", 4}}})}}}});
    const WorkspaceAiLimit bare = WorkspaceAiLimit::fromJson(Json{{"id", "w1"}, {"limit_inr", 10}});
    const WorkspaceAiLimit own = WorkspaceAiLimit::fromJson(
        Json{{"id", "w1"}, {"breakdown", {{"people", Json::array({Json{{"id", "p1"}, {"spent_inr", 2}}})}}}});

    EXPECT_EQ(bare.withBreakdownOf(shown).breakdown, shown.breakdown);
    EXPECT_EQ(bare.withBreakdownOf(shown).limitInr, 10.0);
    EXPECT_EQ(own.withBreakdownOf(shown), own);
    EXPECT_EQ(bare.withBreakdownOf(std::nullopt), bare);
    EXPECT_EQ(bare.withBreakdownOf(bare), bare);
}

} // namespace tolvik
