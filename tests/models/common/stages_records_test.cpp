#include "models/common/record_json.h"
#include "models/stages/gate_state.h"
#include "models/stages/stage_board_page.h"
#include "models/stages/stage_group.h"
#include "models/stages/stage_history.h"
#include "models/stages/subject_stage.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(StageRecordsRead, AGroupKeepsOnlyStagesWithAKeyAndFallsBackToKeys)
{
    const StageGroup group = StageGroup::fromJson(Json::parse(R"({
        "key": "release", "name": "",
        "applies_to": ["task", 7, null],
        "stages": ["plan", 3, {"name": "no key"}, {"key": ""}, {"key": 5, "name": "n"},
                   {"key": "build"}, {"key": "ship", "name": "Ship it"}, {"key": "qa", "name": 4}],
        "terminal_stages": ["ship", "dropped", 1],
        "is_system": "true"})"));
    EXPECT_EQ(group.name, QStringLiteral("release")) << "an empty name is the key";
    EXPECT_TRUE(group.id.isEmpty());
    EXPECT_TRUE(group.teamId.isEmpty());
    EXPECT_EQ(group.appliesTo, QStringList{"task"});
    EXPECT_TRUE(group.appliesToTasks());
    EXPECT_EQ(group.stages, (QList<StageDefinition>{{"build", "build"}, {"ship", "Ship it"}, {"qa", "qa"}}));
    EXPECT_EQ(group.terminalStages, (QStringList{"ship", "dropped"}));
    EXPECT_FALSE(group.isSystem);
    EXPECT_EQ(group.stageName("ship"), QStringLiteral("Ship it"));
    EXPECT_EQ(group.stageName("gone"), QStringLiteral("gone"));
    EXPECT_TRUE(group.isTerminal("dropped")) << "a terminal key need not be a stage";
    EXPECT_FALSE(group.isTerminal("build"));

    // Anything but an object is an empty group, never a failure.
    for (const char* text : {"null", "[]", "\"release\"", "4"})
        EXPECT_EQ(StageGroup::fromJson(Json::parse(text)), StageGroup{}) << text;
    EXPECT_EQ(StageGroup::fromJson(Json{{"key", "k"}}).name, QStringLiteral("k"));
}

TEST(StageRecordsRead, FlagsAreTrueOnlyForTheBooleanTrue)
{
    for (const char* text : {R"({"is_terminal": 1})", R"({"is_terminal": "true"})", R"({"is_terminal": null})", "{}"})
        EXPECT_FALSE(SubjectStage::fromJson(Json::parse(text)).isTerminal) << text;
    EXPECT_TRUE(SubjectStage::fromJson(Json{{"is_terminal", true}}).isTerminal);
    EXPECT_FALSE(StageGroup::fromJson(Json{{"is_system", 1}}).isSystem);
    EXPECT_TRUE(StageGroup::fromJson(Json{{"is_system", true}}).isSystem);
    EXPECT_FALSE(StageBoardItem::fromJson(Json{{"is_terminal", "yes"}}).isTerminal);
}

TEST(StageRecordsRead, APlaceWithABrokenGroupOrTimeStillReads)
{
    const SubjectStage broken =
        SubjectStage::fromJson(Json{{"group", Json::array({1})}, {"stage", "x"}, {"entered_at", "yesterday"},
                                    {"reached_stages", Json::array({"a", 2})}});
    EXPECT_TRUE(broken.group.key.isEmpty());
    EXPECT_TRUE(broken.group.stages.isEmpty());
    EXPECT_EQ(broken.stage, QStringLiteral("x"));
    EXPECT_FALSE(broken.enteredAt);
    EXPECT_EQ(broken.reachedStages, QStringList{"a"});
    EXPECT_TRUE(SubjectStage::fromJson(Json::object()).group.key.isEmpty());
    EXPECT_EQ(subjectStagesFromJson(Json::parse(R"([{"stage": "a"}, "b", 3])")).size(), 1);
    EXPECT_TRUE(subjectStagesFromJson(Json::object()).isEmpty());
}

TEST(StageRecordsRead, GatesHistoryAndBoardPagesReadLeniently)
{
    const GateState gates = GateState::fromJson(Json::parse(R"({"verdict": "hold", "holding": ["hold", 1],
        "gates": [{"gate_key": "hold", "kind": "action", "state": "vetoed"}, {"gate_key": "x", "state": "VETOED"}, 4]})"));
    EXPECT_EQ(gates.verdict, QStringLiteral("hold"));
    EXPECT_EQ(gates.holding, QStringList{"hold"});
    ASSERT_EQ(gates.gates.size(), 2);
    EXPECT_TRUE(gates.gates[0].isVetoed());
    EXPECT_FALSE(gates.gates[1].isVetoed()) << "the word is matched exactly";
    EXPECT_TRUE(GateState::fromJson(Json{{"gates", Json{{"gate_key", "a"}}}}).gates.isEmpty());

    const StageHistoryPage history = StageHistoryPage::fromJson(Json::parse(R"({"items": [
        {"id": "h1", "group_id": "g", "from_stage": null, "to_stage": "plan", "changed_at": "2026-01-05T09:00:00Z"},
        "junk", {"id": "h2", "from_stage": 3, "reason": "moved"}], "next_cursor": "20"})"));
    ASSERT_EQ(history.items.size(), 2);
    EXPECT_FALSE(history.items[0].fromStage);
    EXPECT_EQ(history.items[0].changedAt, parseIsoStrict(u"2026-01-05T09:00:00Z"));
    EXPECT_FALSE(history.items[1].fromStage);
    EXPECT_EQ(history.items[1].reason, QStringLiteral("moved"));
    EXPECT_EQ(history.nextCursor, QStringLiteral("20"));
    EXPECT_FALSE(StageHistoryPage::fromJson(Json{{"items", "x"}, {"next_cursor", nullptr}}).nextCursor);

    const StageBoardPage board = StageBoardPage::fromJson(
        Json::parse(R"({"items": [{"subject_type": "task", "subject_id": "t1", "stage": "plan", "is_terminal": true}, 1]})"));
    EXPECT_EQ(board.items, (QList<StageBoardItem>{{"task", "t1", "plan", true}}));
    EXPECT_FALSE(board.nextCursor);

    // A cursor that is neither a text nor null is a broken answer, not the last page.
    for (const char* text : {R"({"next_cursor": 20})", R"({"next_cursor": {}})", R"({"next_cursor": false})"}) {
        EXPECT_THROW(StageHistoryPage::fromJson(Json::parse(text)), RecordFormatError) << text;
        EXPECT_THROW(StageBoardPage::fromJson(Json::parse(text)), RecordFormatError) << text;
    }
}

TEST(StageRecordsWrite, WrittenRecordsReadBackEqualWithEveryKey)
{
    StageGroup group;
    group.id = "g1";
    group.teamId = "w1";
    group.key = "release";
    group.name = "Release";
    group.appliesTo = {"task"};
    group.stages = {{"plan", "Plan"}, {"ship", "Ship"}};
    group.terminalStages = {"ship"};
    group.isSystem = true;
    EXPECT_EQ(StageGroup::fromJson(group.toJson()), group);
    EXPECT_EQ(StageGroup{}.toJson().size(), 8u) << "every key, also when empty";

    const Instant entered = Instant::fromMicros(1767603600123456);
    const SubjectStage place{group, "plan", entered, false, {"plan"}};
    EXPECT_EQ(SubjectStage::fromJson(place.toJson()), place) << "microseconds included";
    const SubjectStage unentered{group, "ship", std::nullopt, true, {"plan", "ship"}};
    EXPECT_TRUE(unentered.toJson()["entered_at"].is_null());
    EXPECT_EQ(SubjectStage::fromJson(unentered.toJson()), unentered);

    GateState gates{"pass", {"hold"}, {GateView{"hold", "action", "waived", entered}, GateView{"b", "", "", std::nullopt}}};
    EXPECT_EQ(GateState::fromJson(gates.toJson()), gates);
    const StageHistoryItem item{"h1", "g1", std::nullopt, "plan", entered, QStringLiteral("because")};
    EXPECT_EQ(StageHistoryItem::fromJson(item.toJson()), item);
    EXPECT_EQ(item.toJson().size(), 6u);
}

} // namespace
} // namespace tolvik
