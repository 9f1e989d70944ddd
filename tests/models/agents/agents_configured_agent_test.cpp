#include "models/agents/configured_agent.h"
#include "models/agents/skill_import.h"
#include "models/common/record_json.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json configuredAgentJson(const char* text)
{
    return Json::parse(text);
}

TEST(SkillTagFor, ShapesFreeTextIntoATag)
{
    const struct
    {
        QString text;
        QString tag;
    } cases[] = {
        {QStringLiteral("  Customer Support  "), QStringLiteral("customer-support")},
        {QStringLiteral("Über große Daten!"), QStringLiteral("über-große-daten")},
        {QStringLiteral("--a   b--"), QStringLiteral("a-b")},
        {QStringLiteral("a - b"), QStringLiteral("a-b")},
        {QStringLiteral("!!!"), QString()},
        {QStringLiteral("a ! b"), QStringLiteral("a-b")},
        {QStringLiteral("Data\u00A0Science\tTeam"), QStringLiteral("data-science-team")},
        {QStringLiteral("日本語 タグ ٣"), QStringLiteral("日本語-タグ-٣")},
        // A letter outside the basic plane is kept whole; a symbol there is dropped.
        {QStringLiteral("x\U0001D400y \U0001F600"), QStringLiteral("x\U0001D400y")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skillTagFor(c.text), c.tag) << c.text.toStdString();
}

TEST(SkillTagFor, CutsAtSixtyUnitsWithoutLeavingADashOrHalfACharacter)
{
    const QString seventy(70, QLatin1Char('k'));
    EXPECT_EQ(skillTagFor(seventy), QString(60, QLatin1Char('k')));

    // The 60th unit is the "-" between the words: the cut drops it.
    const QString word(59, QLatin1Char('w'));
    EXPECT_EQ(skillTagFor(word + QStringLiteral(" more")), word);

    // A letter of two units straddling the cut is not split in half.
    const QString cut = skillTagFor(word + QStringLiteral("\U0001D400"));
    EXPECT_EQ(cut, word);
    EXPECT_FALSE(cut.back().isSurrogate());
}

TEST(ConfiguredAgentListItem, SkipsUnlistedItemsAndReadsEachKey)
{
    EXPECT_FALSE(ConfiguredAgent::fromListItem(configuredAgentJson(R"({"actor_id":""})")));
    EXPECT_FALSE(ConfiguredAgent::fromListItem(configuredAgentJson(R"({"display_name":"x"})")));
    EXPECT_FALSE(ConfiguredAgent::fromListItem(configuredAgentJson(R"({"actor_id":7})")));
    EXPECT_FALSE(ConfiguredAgent::fromListItem(configuredAgentJson(R"({"actor_id":"a1","is_default":true})")));
    EXPECT_TRUE(ConfiguredAgent::fromListItem(configuredAgentJson(R"({"actor_id":"a1","is_default":"true"})")));

    const auto personal = ConfiguredAgent::fromListItem(configuredAgentJson(R"({"actor_id":"a1","team_id":"t1"})"));
    ASSERT_TRUE(personal);
    EXPECT_EQ(personal->kind, ConfiguredAgentKind::personal);
    EXPECT_EQ(personal->workspaceId, std::nullopt);
    EXPECT_FALSE(personal->briefCanEdit);
    EXPECT_FALSE(personal->canEdit);
    EXPECT_EQ(personal->name, QString());

    const auto numberTeam =
        ConfiguredAgent::fromListItem(configuredAgentJson(R"({"actor_id":"a2","kind":"workspace","team_id":5})"));
    ASSERT_TRUE(numberTeam);
    EXPECT_EQ(numberTeam->kind, ConfiguredAgentKind::workspace);
    EXPECT_EQ(numberTeam->workspaceId, std::nullopt);

    const auto full = ConfiguredAgent::fromListItem(configuredAgentJson(R"({
        "actor_id":"a3","kind":"workspace","team_id":"t9","display_name":"Scout",
        "brief_document_id":"d1","brief_title":"Scout brief","brief":"Find leads","brief_content_sha256":"h1",
        "brief_trashed":true,"brief_can_edit":true,"can_edit":"yes",
        "seat_team_ids":["g1",2,"g2"],"skill_tags":"sales","model":""})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->workspaceId, QStringLiteral("t9"));
    EXPECT_EQ(full->name, QStringLiteral("Scout"));
    EXPECT_EQ(full->brief.documentId, QStringLiteral("d1"));
    EXPECT_EQ(full->brief.title, QStringLiteral("Scout brief"));
    EXPECT_EQ(full->brief.content, QStringLiteral("Find leads"));
    EXPECT_EQ(full->brief.contentSha256, QStringLiteral("h1"));
    EXPECT_TRUE(full->brief.trashed);
    EXPECT_TRUE(full->briefCanEdit);
    EXPECT_FALSE(full->canEdit);
    EXPECT_EQ(full->seatTeamIds, (QStringList{QStringLiteral("g1"), QStringLiteral("g2")}));
    EXPECT_TRUE(full->skillTags.isEmpty());
    EXPECT_EQ(full->model, std::nullopt);
}

TEST(ConfiguredAgentChange, ReadsAReplyWithItsOwnDefaults)
{
    const ConfiguredAgentChange empty = ConfiguredAgentChange::fromOutput(Json(), QStringLiteral("t1"));
    EXPECT_TRUE(empty.agent.briefCanEdit);
    EXPECT_TRUE(empty.agent.canEdit);
    EXPECT_TRUE(empty.briefIncluded);
    EXPECT_FALSE(empty.moreRooms);
    EXPECT_EQ(empty.agent.workspaceId, std::nullopt); // personal by default

    const ConfiguredAgentChange change = ConfiguredAgentChange::fromOutput(
        configuredAgentJson(R"({"actor_id":"a1","kind":"workspace","display_name":"Scout","model":"",
            "more_rooms":"true","brief_included":false,"team_id":"other"})"),
        QStringLiteral("t1"));
    EXPECT_EQ(change.agent.workspaceId, QStringLiteral("t1"));
    EXPECT_EQ(change.agent.model, std::nullopt);
    EXPECT_FALSE(change.moreRooms);
    EXPECT_FALSE(change.briefIncluded);
    EXPECT_TRUE(ConfiguredAgentChange::fromOutput(configuredAgentJson(R"({"more_rooms":true})"), {}).moreRooms);
}

TEST(ConfiguredAgentCache, RoundTripsAndFailsOnlyOnMistypedTexts)
{
    ConfiguredAgent agent;
    agent.actorId = QStringLiteral("a1");
    agent.name = QStringLiteral("Scout");
    agent.kind = ConfiguredAgentKind::workspace;
    agent.brief.documentId = QStringLiteral("d1");
    agent.brief.content = QStringLiteral("Find leads");
    agent.briefCanEdit = false;
    agent.seatTeamIds = {QStringLiteral("g1")};
    agent.workspaceId = QStringLiteral("t1");
    agent.model = QStringLiteral("m1");
    agent.skillTags = {QStringLiteral("sales")};
    const Json json = agent.toJson();
    EXPECT_EQ(json.dump(),
              R"({"actor_id":"a1","name":"Scout","kind":"workspace","brief":{"document_id":"d1","title":null,)"
              R"("content":"Find leads","content_sha256":null,"trashed":false},"brief_can_edit":false,)"
              R"("seat_team_ids":["g1"],"workspace_id":"t1","can_edit":false,"model":"m1","skill_tags":["sales"]})");
    EXPECT_EQ(ConfiguredAgent::fromJson(json), agent);

    const ConfiguredAgent sparse = ConfiguredAgent::fromJson(configuredAgentJson(R"({"brief":"text","model":3})"));
    EXPECT_TRUE(sparse.briefCanEdit);
    EXPECT_TRUE(sparse.canEdit);
    EXPECT_EQ(sparse.brief.content, QString(QLatin1String("")));
    EXPECT_EQ(sparse.brief.documentId, std::nullopt);
    EXPECT_EQ(sparse.model, std::nullopt);

    for (const char* bad : {R"({"actor_id":1})", R"({"name":true})", R"({"workspace_id":[]})",
                            R"({"brief":{"content":5}})"})
        EXPECT_THROW(ConfiguredAgent::fromJson(configuredAgentJson(bad)), RecordFormatError) << bad;
}

TEST(ConfiguredAgentPatch, AppliesSendsAndMergesFieldByField)
{
    ConfiguredAgent agent;
    agent.actorId = QStringLiteral("a1");
    agent.name = QStringLiteral("Scout");
    agent.model = QStringLiteral("m1");

    ConfiguredAgentPatch backToDefault;
    backToDefault.model = QString();
    EXPECT_EQ(agent.applying(backToDefault).model, std::nullopt);
    ConfiguredAgentPatch rename;
    rename.displayName = QString();
    const ConfiguredAgent renamed = agent.applying(rename);
    EXPECT_EQ(renamed.name, QString());
    EXPECT_EQ(renamed.model, QStringLiteral("m1"));
    EXPECT_EQ(agent.applying(ConfiguredAgentPatch::empty()), agent);

    EXPECT_TRUE(ConfiguredAgentPatch::empty().isEmpty());
    EXPECT_EQ(ConfiguredAgentPatch::empty().toBody().dump(), "{}");
    EXPECT_EQ(backToDefault.toBody().dump(), R"({"model":""})");
    ConfiguredAgentPatch all;
    all.displayName = QStringLiteral("A");
    all.seatTeamIds = QStringList{};
    all.model = QStringLiteral("X");
    all.skillTags = QStringList{QStringLiteral("t")};
    EXPECT_EQ(all.toBody().dump(), R"({"display_name":"A","seat_team_ids":[],"model":"X","skill_tags":["t"]})");

    ConfiguredAgentPatch first;
    first.displayName = QStringLiteral("A");
    first.model = QStringLiteral("X");
    const ConfiguredAgentPatch merged = first.merge(backToDefault);
    EXPECT_EQ(merged.displayName, QStringLiteral("A"));
    EXPECT_EQ(merged.model, QString());
    EXPECT_EQ(first.merge(std::nullopt), first);
}

TEST(SkillImportResult, ReadsDefaultsAndRefusesMistypedKeys)
{
    const SkillImportResult result = SkillImportResult::fromJson(configuredAgentJson(R"({
        "tag":"sales","imported":1,"skipped":0.0,"commit":"abc","effect":"Imported 1 skill.",
        "skills":[{"path":"pitch","key":"pitch","files":[{"path":"pitch/SKILL.md"},{"path":"pitch/a.py","chars":12.9},3],
                   "skipped_files":[{"path":"pitch/big.bin","reason":"too_large"}]}, "junk"],
        "agent":{"id":"a1","skill_tags":["sales",1],"brief_written":true}})"));
    EXPECT_EQ(result.commit, QStringLiteral("abc"));
    EXPECT_EQ(result.effect, QStringLiteral("Imported 1 skill."));
    ASSERT_EQ(result.skills.size(), 1);
    const SkillImportItem& skill = result.skills[0];
    EXPECT_EQ(skill.status, QStringLiteral("skipped"));
    EXPECT_EQ(skill.reason, std::nullopt);
    EXPECT_FALSE(skill.descriptionShortened);
    EXPECT_EQ(skill.files, (QList<SkillImportFile>{{0, QStringLiteral("pitch/SKILL.md")}, {12, QStringLiteral("pitch/a.py")}}));
    EXPECT_EQ(skill.skippedFiles,
              (QList<SkillImportSkippedFile>{{QStringLiteral("pitch/big.bin"), QStringLiteral("too_large")}}));
    ASSERT_TRUE(result.agent);
    EXPECT_EQ(result.agent->skillTags, QStringList{QStringLiteral("sales")});
    EXPECT_EQ(result.agent->brief, std::nullopt);
    EXPECT_TRUE(result.agent->briefWritten);

    EXPECT_FALSE(SkillImportResult::fromJson(configuredAgentJson(R"({"agent":{"id":7}})")).agent);
    EXPECT_TRUE(SkillImportResult::fromJson(Json::object()).skills.isEmpty());
    for (const char* bad : {R"({"skills":{}})", R"({"effect":1})", R"({"commit":[]})", R"({"tag":2})",
                            R"({"imported":"1"})", R"({"skipped":true})", R"({"agent":{"id":"a","brief":3}})",
                            R"({"skills":[{"status":1}]})", R"({"skills":[{"files":{}}]})",
                            R"({"skills":[{"files":[{"chars":"9"}]}]})", R"({"skills":[{"reason":false}]})"})
        EXPECT_THROW(SkillImportResult::fromJson(configuredAgentJson(bad)), RecordFormatError) << bad;
    EXPECT_NO_THROW(SkillImportItem::fromJson(configuredAgentJson(R"({"description_shortened":"yes"})")));
}

} // namespace
} // namespace tolvik
