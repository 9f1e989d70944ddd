#include "models/onboarding/onboarding_state.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json onboardingMinimal()
{
    return Json{{"user_id", "u-1"}, {"onboarding_started_at", "2024-05-01T10:00:00Z"}};
}

TEST(OnboardingStateTest, AbsentAndNullFieldsReadTheirDefaults)
{
    for (const Json& extra : {Json::object(),
                              Json{{"current_day", nullptr}, {"home_type", nullptr}, {"features_unlocked", nullptr},
                                   {"permissions_granted", nullptr}, {"daily_interactions", nullptr}}}) {
        Json json = onboardingMinimal();
        json.update(extra);
        const OnboardingState state = OnboardingState::fromJson(json);
        EXPECT_EQ(state.userId, QStringLiteral("u-1"));
        EXPECT_EQ(state.onboardingStartedAt, *parseIsoStrict(u"2024-05-01T10:00:00Z"));
        EXPECT_EQ(state.currentDay, 0);
        EXPECT_FALSE(state.isCompleted);
        EXPECT_EQ(state.companionName, std::nullopt);
        EXPECT_EQ(state.eggHatchedAt, std::nullopt);
        EXPECT_TRUE(state.permissionsGranted.isEmpty());
        EXPECT_EQ(state.featuresUnlocked, QStringList{QStringLiteral("chat")});
        EXPECT_EQ(state.dailyInteractionsJson(), Json::object());
        EXPECT_EQ(state.knowledgeEarned, 0);
        EXPECT_EQ(state.dataSourcesConnected, 0);
        EXPECT_EQ(state.homeType, QStringLiteral("local"));
        EXPECT_EQ(state.skippedAt, std::nullopt);
    }
}

TEST(OnboardingStateTest, LenientFieldsReadOnlyWhatTheyTrust)
{
    Json json = onboardingMinimal();
    json["permissions_granted"] = Json{{"screen", "yes"}, {"meetings", true}, {"nudges", 1}, {"mic", false}};
    json["features_unlocked"] = Json::array({1, "tasks", 2.5});
    const OnboardingState state = OnboardingState::fromJson(json);
    EXPECT_FALSE(state.permissionsGranted.value(QStringLiteral("screen"), true));
    EXPECT_TRUE(state.permissionsGranted.value(QStringLiteral("meetings")));
    EXPECT_FALSE(state.permissionsGranted.value(QStringLiteral("nudges"), true));
    EXPECT_EQ(state.permissionsGranted.size(), 4);
    EXPECT_EQ(state.featuresUnlocked, (QStringList{QStringLiteral("1"), QStringLiteral("tasks"), QStringLiteral("2.5")}));

    // Anything but an object grants nothing; anything but a list keeps "chat".
    json["permissions_granted"] = Json::array({"screen"});
    json["features_unlocked"] = "tasks";
    const OnboardingState odd = OnboardingState::fromJson(json);
    EXPECT_TRUE(odd.permissionsGranted.isEmpty());
    EXPECT_EQ(odd.featuresUnlocked, QStringList{QStringLiteral("chat")});
}

TEST(OnboardingStateTest, MissingOrMistypedFieldsFail)
{
    const std::pair<const char*, Json> cases[] = {
        {"user_id", nullptr},
        {"user_id", 7},
        {"onboarding_started_at", nullptr},
        {"onboarding_started_at", "yesterday"},
        {"current_day", "2"},
        {"current_day", 1.5},
        {"is_completed", 1},
        {"companion_name", 3},
        {"egg_hatched_at", 12},
        {"daily_interactions", Json::array()},
        {"knowledge_earned", true},
        {"home_type", 1},
        {"skipped_at", "not a time"},
    };
    for (const auto& [key, value] : cases) {
        Json json = onboardingMinimal();
        if (value.is_null())
            json.erase(key);
        else
            json[key] = value;
        EXPECT_THROW(OnboardingState::fromJson(json), RecordFormatError) << key << " " << value.dump();
    }
    EXPECT_THROW(OnboardingState::fromJson(Json::array()), RecordFormatError);
}

TEST(OnboardingStateTest, WritingAndReadingBackGivesAnEqualRecord)
{
    Json json = onboardingMinimal();
    json.update(Json{{"current_day", 3},
                     {"is_completed", true},
                     {"companion_name", "Pip"},
                     {"egg_hatched_at", "2024-05-02T08:30:00.123456Z"},
                     {"permissions_granted", {{"screen", true}, {"meetings", false}}},
                     {"features_unlocked", {"chat", "tasks"}},
                     {"daily_interactions", {{"1", {{"chats", 4}}}}},
                     {"knowledge_earned", 12},
                     {"data_sources_connected", 2},
                     {"home_type", "local"},
                     {"skipped_at", nullptr}});
    const OnboardingState state = OnboardingState::fromJson(json);
    const Json written = state.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "onboarding_started_at", "current_day", "is_completed",
                                              "companion_name", "egg_hatched_at", "permissions_granted",
                                              "features_unlocked", "daily_interactions", "knowledge_earned",
                                              "data_sources_connected", "home_type", "skipped_at"}));
    EXPECT_TRUE(written["skipped_at"].is_null());
    EXPECT_EQ(OnboardingState::fromJson(written), state);
    OnboardingState renamed = state;
    renamed.companionName = QStringLiteral("Bo");
    EXPECT_FALSE(renamed == state);
}

TEST(OnboardingStateTest, AnAnswerWithoutAStateObjectHoldsNone)
{
    EXPECT_EQ(onboardingStateOfAnswerObject(Json{{"state", nullptr}}), std::nullopt);
    EXPECT_EQ(onboardingStateOfAnswerObject(Json::object()), std::nullopt);
    EXPECT_EQ(onboardingStateOfAnswerObject(Json{{"state", "ready"}}), std::nullopt);
    const auto read = onboardingStateOfAnswerObject(Json{{"state", onboardingMinimal()}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userId, QStringLiteral("u-1"));
}

} // namespace
} // namespace tolvik
