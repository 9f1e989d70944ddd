#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvik {

namespace {

Json teamsModelTeamJson()
{
    return Json{{"id", "w1"},
                {"name", "Acme"},
                {"team_type", "company"},
                {"created_by", "u1"},
                {"created_at", "2024-05-01T10:00:00Z"},
                {"updated_at", "2024-05-02T11:30:00.123456+02:00"}};
}

Json teamsModelMemberJson()
{
    return Json{{"id", "m1"}, {"team_id", "w1"}, {"user_id", "u2"}, {"joined_at", "2024-05-01T10:00:00Z"}};
}

Team teamsModelTeamWith(const char* key, const Json& value)
{
    Json json = teamsModelTeamJson();
    json[key] = value;
    return Team::fromJson(json);
}

} // namespace

TEST(TeamModelTest, ReadsTypesCreditsModulesAndDefaultsByTheExactRules)
{
    EXPECT_EQ(teamsModelTeamWith("team_type", "Company").teamType, TeamType::other);
    Json noType = teamsModelTeamJson();
    noType.erase("team_type");
    const Team defaults = Team::fromJson(noType);
    EXPECT_EQ(defaults.teamType, TeamType::other);
    EXPECT_EQ(defaults.serverCredits, 0);
    EXPECT_EQ(defaults.serverStatus, QStringLiteral("unconfigured"));
    EXPECT_TRUE(defaults.isActive);
    EXPECT_TRUE(defaults.shareHistoryWithNewMembers);
    EXPECT_TRUE(defaults.modules.isEmpty());

    EXPECT_EQ(teamsModelTeamWith("server_credits", 12.9).serverCredits, 12);
    EXPECT_EQ(teamsModelTeamWith("modules", Json::array({"tasks", 3, nullptr, "docs"})).modules,
              (QStringList{QStringLiteral("tasks"), QStringLiteral("docs")}));
    EXPECT_TRUE(teamsModelTeamWith("modules", "tasks").modules.isEmpty());
}

TEST(TeamModelTest, WorkspaceFlagFollowsTheParentKeyOnlyWhenTheFlagIsMissing)
{
    EXPECT_EQ(teamsModelTeamWith("parent_team_id", nullptr).isWorkspace, std::optional<bool>(true));
    EXPECT_EQ(teamsModelTeamWith("parent_team_id", "t1").isWorkspace, std::optional<bool>(false));
    EXPECT_EQ(Team::fromJson(teamsModelTeamJson()).isWorkspace, std::nullopt);
    Json explicitFalse = teamsModelTeamJson();
    explicitFalse["parent_team_id"] = nullptr;
    explicitFalse["is_workspace"] = false;
    EXPECT_EQ(Team::fromJson(explicitFalse).isWorkspace, std::optional<bool>(false));
}

TEST(TeamModelTest, WrongTypesAndMissingRequiredValuesFailTheRecord)
{
    const std::vector<std::pair<const char*, Json>> cases = {
        {"name", 5},           {"description", 3},        {"is_active", "yes"},
        {"server_credits", "12"}, {"created_at", "yesterday"}, {"created_by", nullptr},
    };
    for (const auto& [key, value] : cases)
        EXPECT_THROW(teamsModelTeamWith(key, value), TeamFormatError) << key;
    Json noId = teamsModelTeamJson();
    noId.erase("id");
    EXPECT_THROW(Team::fromJson(noId), TeamFormatError);
}

TEST(TeamModelTest, JsonRoundTripKeepsTheRecordAndAnUnsetWorkspaceFlag)
{
    Json json = teamsModelTeamJson();
    json["modules"] = Json::array({"tasks"});
    json["server_credits"] = 7;
    json["created_at"] = "2024-05-01T10:00:00"; // local time, written back without a zone
    const Team team = Team::fromJson(json);
    const Json written = team.toJson();
    EXPECT_TRUE(written.contains("is_workspace"));
    EXPECT_TRUE(written["is_workspace"].is_null());
    EXPECT_FALSE(written.contains("parent_team_id"));
    EXPECT_EQ(written["created_at"], "2024-05-01T10:00:00");
    EXPECT_EQ(written["updated_at"], "2024-05-02T09:30:00.123456Z");
    const Team back = Team::fromJson(written);
    EXPECT_EQ(back, team);
    EXPECT_EQ(back.createdAt, team.createdAt);
    EXPECT_EQ(back.isWorkspace, std::nullopt);

    const Team group = teamsModelTeamWith("parent_team_id", "w0");
    EXPECT_EQ(Team::fromJson(group.toJson()).parentTeamId, std::optional<QString>(QStringLiteral("w0")));
}

TEST(TeamModelTest, DerivedChecks)
{
    Json personal = teamsModelTeamJson();
    personal["team_type"] = "personal";
    EXPECT_TRUE(Team::fromJson(personal).isPersonalHomeOf(QStringLiteral("u1")));
    EXPECT_FALSE(Team::fromJson(personal).isPersonalHomeOf(QStringLiteral("u2")));
    EXPECT_FALSE(Team::fromJson(teamsModelTeamJson()).isPersonalHomeOf(QStringLiteral("u1")));
    EXPECT_EQ(teamsModelTeamWith("ai_model_provider", " Gemini ").aiModelProviderChoice(), std::nullopt);
    EXPECT_EQ(teamsModelTeamWith("ai_model_provider", "OpenAI").aiModelProviderChoice(),
              std::optional<QString>(QStringLiteral("openai")));
    // Fields outside equality do not make two records differ.
    EXPECT_EQ(teamsModelTeamWith("machine_region", "fra"), Team::fromJson(teamsModelTeamJson()));
}

TEST(TeamMemberModelTest, RolesArchetypesAndProfileFallback)
{
    for (const Json& role : {Json("Owner"), Json("boss"), Json(nullptr)}) {
        Json json = teamsModelMemberJson();
        json["role"] = role;
        EXPECT_EQ(TeamMember::fromJson(json).role, TeamMemberRole::member);
    }
    Json json = teamsModelMemberJson();
    json["role"] = "guest";
    json["role_archetype"] = "Builder";
    json["profiles"] = Json{{"display_name", "Ada"}, {"avatar_url", "https://a/x.png"}, {"skills", {"developer"}}};
    json["display_name"] = nullptr;
    const TeamMember member = TeamMember::fromJson(json);
    EXPECT_EQ(member.role, TeamMemberRole::guest);
    EXPECT_EQ(member.roleArchetype, std::nullopt);
    EXPECT_EQ(member.displayName, std::optional<QString>(QStringLiteral("Ada")));
    EXPECT_EQ(member.skills, QStringList{QStringLiteral("developer")});
    EXPECT_EQ(member.contactMode, QStringLiteral("agent_only"));

    json["display_name"] = "Ada L.";
    EXPECT_EQ(TeamMember::fromJson(json).displayName, std::optional<QString>(QStringLiteral("Ada L.")));

    Json badTags = teamsModelMemberJson();
    badTags["tags"] = Json::array({"a", 1});
    EXPECT_THROW(TeamMember::fromJson(badTags), TeamFormatError);
    Json badProfile = teamsModelMemberJson();
    badProfile["profiles"] = "Ada";
    EXPECT_THROW(TeamMember::fromJson(badProfile), TeamFormatError);
    Json fractionalScore = teamsModelMemberJson();
    fractionalScore["contribution_score"] = 2.5;
    EXPECT_THROW(TeamMember::fromJson(fractionalScore), TeamFormatError);
    // A score past what the member holds is refused, not wrapped round to a negative one.
    Json hugeScore = teamsModelMemberJson();
    hugeScore["contribution_score"] = std::numeric_limits<quint64>::max();
    EXPECT_THROW(TeamMember::fromJson(hugeScore), TeamFormatError);
    Json largestScore = teamsModelMemberJson();
    largestScore["contribution_score"] = std::numeric_limits<qint64>::max();
    EXPECT_EQ(TeamMember::fromJson(largestScore).contributionScore, std::numeric_limits<qint64>::max());

    const TeamMember roundTrip = TeamMember::fromJson(TeamMember::fromJson(json).toJson());
    EXPECT_EQ(roundTrip, TeamMember::fromJson(json));
}

TEST(TeamMemberModelTest, HistoryVisibleFrom)
{
    for (const Json& none : {Json(" -INFINITY "), Json(""), Json("soon"), Json(5), Json(nullptr)})
        EXPECT_EQ(parseHistoryVisibleFrom(none), std::nullopt) << none.dump();
    EXPECT_EQ(parseHistoryVisibleFrom(Json("2024-05-01T10:00:00+02:00")),
              parseIsoStrict(u"2024-05-01T08:00:00Z"));
}

} // namespace tolvik
