#include "models/embeds/embed_changes.h"

#include "core/chat/embed_room_table.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

QStringList embedChangeKeys(const EmbedChanges& changes)
{
    QStringList keys;
    for (auto it = changes.values().begin(); it != changes.values().end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

} // namespace

TEST(EmbedChanges, SendsOnlyWhatWasGivenAndNoneAsNull)
{
    EXPECT_TRUE(EmbedChanges(EmbedChangeArgs{}).isEmpty());
    EXPECT_TRUE(EmbedChanges(EmbedChangeArgs{.removeAvatar = false}).isEmpty());

    const EmbedChanges cleared(EmbedChangeArgs{.assistantName = std::nullopt, .monthlyCapInr = std::nullopt});
    EXPECT_FALSE(cleared.isEmpty());
    EXPECT_EQ(cleared.values(), (Json{{"assistant_name", nullptr}, {"monthly_cap_inr", nullptr}}));

    const EmbedChanges avatar(EmbedChangeArgs{.removeAvatar = true});
    EXPECT_EQ(avatar.values(), (Json{{"avatar_url", nullptr}}));

    const std::optional<QString> noLabel;
    const EmbedChanges values(EmbedChangeArgs{.name = QStringLiteral("Help"), .status = EmbedStatus::disabled,
                               .accentColor = "#112233", .teamLabel = noLabel, .personDailyAnswers = 12});
    EXPECT_EQ(toJsonString(values.values()),
              QStringLiteral(R"({"name":"Help","status":"disabled","accent_color":"#112233","team_label":null,)"
                             R"("person_daily_answers":12})"));
}

TEST(EmbedChanges, ListsAreCopiedWhenMade)
{
    QStringList origins{QStringLiteral("https://a.example")};
    QStringList questions{QStringLiteral("Price?")};
    const EmbedChanges changes(EmbedChangeArgs{.allowedOrigins = origins, .suggestedQuestions = questions});
    origins.append(QStringLiteral("https://b.example"));
    questions.clear();
    EXPECT_EQ(changes.values(), (Json{{"allowed_origins", Json::array({"https://a.example"})},
                                      {"suggested_questions", Json::array({"Price?"})}}));
    EXPECT_EQ(EmbedChanges(EmbedChangeArgs{.suggestedQuestions = std::nullopt}).values(), (Json{{"suggested_questions", nullptr}}));
}

TEST(EmbedChanges, KeysFollowTheEmbedsOrderWhateverTheGivenOrder)
{
    // Designated initialisers fix the order of the arguments, so the JSON form
    // (whose keys an outside caller orders freely) shows the reordering.
    const EmbedChanges fromJson(Json{{"avatar_url", nullptr}, {"person_daily_answers", 3},
                                     {"room_table", Json::object()}, {"welcome_message", "Hi"}, {"name", "N"},
                                     {"id", "forged"}});
    EXPECT_EQ(embedChangeKeys(fromJson),
              (QStringList{"name", "welcome_message", "room_table", "person_daily_answers", "avatar_url"}));

    const EmbedChanges all(EmbedChangeArgs{.name = "N", .status = EmbedStatus::active, .allowedOrigins = QStringList{},
                            .assistantName = "A", .accentColor = "C", .welcomeMessage = "W",
                            .suggestedQuestions = QStringList{}, .teamLabel = "T",
                            .roomTable = EmbedRoomTable::fromJson(Json::object()), .productName = "P",
                            .mcpConnectionId = "M", .mailAddressId = "E", .monthlyCapInr = 1.5,
                            .personMonthlyCapInr = 2.5, .personDailyAnswers = 3, .removeAvatar = true});
    EXPECT_EQ(embedChangeKeys(all),
              (QStringList{"name", "status", "allowed_origins", "assistant_name", "accent_color", "welcome_message",
                           "suggested_questions", "team_label", "room_table", "product_name", "mcp_connection_id",
                           "mail_address_id", "monthly_cap_inr", "person_monthly_cap_inr", "person_daily_answers",
                           "avatar_url"}));
}

} // namespace tolvik
