#include "models/contacts/commendation.h"
#include "models/contacts/player_profile.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

TEST(PlayerProfileTest, ThePersonProfileReplyReadsCountsSkillsTeamsAndVisibility)
{
    const PlayerProfile profile = PlayerProfile::fromPersonProfile(Json::parse(R"({
        "id": "u-ana", "display_name": "Ana", "avatar_url": null,
        "stats": {"average_rating": 4.26, "commendation_count": 2.9, "quests_completed": 7},
        "skills": ["rust", 3, "go"],
        "shared_teams": [{"id": "t1", "name": "Platform"}, "not a team", {"id": "t2", "name": "Guild", "role": "admin",
                         "team_type": "company", "member_count": 4.7}]
    })"));
    EXPECT_EQ(profile.userId(), QStringLiteral("u-ana"));
    EXPECT_DOUBLE_EQ(profile.avgRating(), 4.26);
    EXPECT_EQ(profile.commendationCount(), 2);
    EXPECT_EQ(profile.taskCount(), 7);
    ASSERT_EQ(profile.humanSkills().size(), 2);
    EXPECT_EQ(profile.humanSkills().at(0), (PlayerSkill{QStringLiteral("rust"), 0, PlayerType::human}));
    EXPECT_EQ(profile.humanSkills().at(1).skillName, QStringLiteral("go"));
    EXPECT_TRUE(profile.aiSkills().isEmpty());
    ASSERT_EQ(profile.teams().size(), 2);
    EXPECT_EQ(profile.teams().at(0).teamType, QStringLiteral("other"));
    EXPECT_EQ(profile.teams().at(0).role, QStringLiteral("member"));
    EXPECT_EQ(profile.teams().at(1).memberCount, 4);
    EXPECT_EQ(profile.verificationTier(), VerificationTier::unverified);
    EXPECT_FALSE(profile.isBasic());

    // Without stats every count is 0; only the exact word gives the basic view.
    struct Case
    {
        Json visibility;
        bool basic;
    };
    for (const Case& c : {Case{Json(), false}, Case{Json("basic"), true}, Case{Json("BASIC"), false},
                          Case{Json("full"), false}}) {
        Json reply{{"id", "u1"}};
        if (!c.visibility.is_null())
            reply["visibility"] = c.visibility;
        const PlayerProfile read = PlayerProfile::fromPersonProfile(reply);
        EXPECT_EQ(read.isBasic(), c.basic) << c.visibility.dump();
        EXPECT_EQ(read.taskCount(), 0);
        EXPECT_DOUBLE_EQ(read.avgRating(), 0);
    }
}

TEST(PlayerProfileTest, MalformedRepliesFailToParse)
{
    for (const char* reply : {R"({"display_name": "no id"})", R"({"id": 7})", R"({"id": "u1", "display_name": 3})",
                              R"({"id": "u1", "shared_teams": [{"id": "t1"}]})",
                              R"({"id": "u1", "shared_teams": [{"id": "t1", "name": "T", "role": 2}]})"}) {
        EXPECT_THROW(PlayerProfile::fromPersonProfile(Json::parse(reply)), std::invalid_argument) << reply;
    }
    EXPECT_THROW(PlayerProfile::fromRpcResponse(Json::parse(R"({"user_id": "u1", "human_skills": [{"skill_xp": 1}]})")),
                 std::invalid_argument);
    EXPECT_THROW(PlayerProfile::fromRpcResponse(Json::parse(R"({"user_id": "u1", "teams": ["t"]})")),
                 std::invalid_argument);
}

TEST(PlayerProfileTest, TheFlatFormRoundTripsAndEqualityIgnoresNameAndAvatar)
{
    const PlayerProfile fetched = PlayerProfile::fromPersonProfile(Json::parse(R"({
        "id": "u-ana", "display_name": "Ana", "avatar_url": "https://x/a.png", "visibility": "basic",
        "stats": {"average_rating": 4, "commendation_count": 1, "quests_completed": 3},
        "skills": ["rust"], "shared_teams": [{"id": "t1", "name": "Platform", "avatar_url": "https://x/t.png"}]
    })"));
    const Json flat = fetched.toJson();
    std::vector<std::string> keys;
    for (auto it = flat.begin(); it != flat.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "display_name", "avatar_url", "human_skills", "ai_skills",
                                              "commendation_count", "avg_rating", "task_count", "verification_tier",
                                              "teams", "visibility"}));
    EXPECT_TRUE(flat["avg_rating"].is_number_float());
    EXPECT_EQ(flat["visibility"], "basic");
    EXPECT_EQ(flat["human_skills"][0]["player_type"], "human");

    const PlayerProfile back = PlayerProfile::fromRpcResponse(flat);
    EXPECT_EQ(back, fetched);
    EXPECT_EQ(back.displayName(), fetched.displayName());
    EXPECT_EQ(back.avatarUrl(), fetched.avatarUrl());
    EXPECT_EQ(back.teams().at(0).avatarUrl, QStringLiteral("https://x/t.png"));
    // The cached object comes back exactly as stored, unknown keys included.
    Json stored = flat;
    stored["later_field"] = {1, 2};
    EXPECT_EQ(PlayerProfile::fromRpcResponse(stored).toJson(), stored);

    Json renamed = flat;
    renamed["display_name"] = "Someone else";
    renamed["avatar_url"] = nullptr;
    EXPECT_EQ(PlayerProfile::fromRpcResponse(renamed), fetched);
    Json rated = flat;
    rated["avg_rating"] = 3.5;
    EXPECT_FALSE(PlayerProfile::fromRpcResponse(rated) == fetched);

    // The flat form reads skills by the list they are in, not by "player_type".
    const PlayerProfile typed = PlayerProfile::fromRpcResponse(Json::parse(R"({"user_id": "u1",
        "ai_skills": [{"skill_name": "triage", "skill_xp": 12.8, "player_type": "human"}]})"));
    ASSERT_EQ(typed.aiSkills().size(), 1);
    EXPECT_EQ(typed.aiSkills().at(0), (PlayerSkill{QStringLiteral("triage"), 12, PlayerType::ai}));
}

TEST(PlayerProfileTest, VerificationTiersReadTheirWireWordsOnly)
{
    EXPECT_EQ(verificationTierFromString(QStringLiteral("trusted")), VerificationTier::trusted);
    EXPECT_EQ(verificationTierFromString(QStringLiteral("verified")), VerificationTier::verified);
    EXPECT_EQ(verificationTierFromString(QStringLiteral("Trusted")), VerificationTier::unverified);
    EXPECT_EQ(verificationTierFromString(std::nullopt), VerificationTier::unverified);
    EXPECT_EQ(verificationTierLabel(VerificationTier::basic), QStringLiteral("Basic"));
    const PlayerProfile profile
        = PlayerProfile::fromRpcResponse(Json{{"user_id", "u1"}, {"verification_tier", "trusted"}});
    EXPECT_EQ(profile.verificationTier(), VerificationTier::trusted);
}

TEST(CommendationTest, ReadsAndWritesItsFieldsAndComparesByItsOwnList)
{
    const Commendation read = Commendation::fromJson(Json::parse(R"({"id": "c1", "target_user_id": "u1",
        "author_user_id": "u2", "rating": 4.9, "review_text": "Great", "created_at": "2025-03-02T10:00:00Z",
        "author_display_name": "Bo"})"));
    EXPECT_EQ(read.rating, 4);
    EXPECT_EQ(read.createdAt, *parseIsoStrict(u"2025-03-02T10:00:00Z"));
    const Json written = read.toJson();
    EXPECT_EQ(written["created_at"], "2025-03-02T10:00:00.000Z");
    EXPECT_EQ(Commendation::fromJson(written), read);

    Commendation renamed = read;
    renamed.authorDisplayName = QStringLiteral("Other");
    renamed.contextType = QStringLiteral("task");
    EXPECT_EQ(renamed, read);
    Commendation rerated = read;
    rerated.rating = 2;
    EXPECT_FALSE(rerated == read);

    for (const char* bad : {R"({"target_user_id": "u1", "created_at": "2025-03-02T10:00:00Z"})",
                            R"({"id": "c1", "target_user_id": "u1", "created_at": "yesterday"})",
                            R"({"id": "c1", "target_user_id": "u1", "created_at": "2025-03-02T10:00:00Z", "review_text": 5})"}) {
        EXPECT_THROW(Commendation::fromJson(Json::parse(bad)), std::invalid_argument) << bad;
    }
}

} // namespace
} // namespace tolvik
