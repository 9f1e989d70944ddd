#include "models/chat/agents/ai_message_content.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(AIMessageContent, ReadsTypesChoicesAndPlan)
{
    EXPECT_EQ(AIMessageContent::fromJson(Json{{"type", "planProposal"}}).type(), UIMessageType::planProposal);
    EXPECT_EQ(AIMessageContent::fromJson(Json{{"type", "plan_proposal"}}).type(), UIMessageType::text);
    EXPECT_EQ(AIMessageContent::fromJson(Json::object()).type(), UIMessageType::text);

    const auto content = AIMessageContent::fromJson(Json{
        {"type", "choiceSelection"},
        {"text", "Pick"},
        {"choices", "[\"a\",2,\"b\"]"},
        {"inputKey", "k"},
        {"plan", {{"title", "P"}, {"steps", Json::array({{{"title", "S"}, {"priority", ""}}, "x"})}}},
    });
    EXPECT_EQ(content.choices(), QStringList({"a", "b"}));
    EXPECT_EQ(content.inputKey(), QStringLiteral("k"));
    ASSERT_TRUE(content.plan());
    ASSERT_EQ(content.plan()->steps.size(), 1);
    EXPECT_EQ(content.plan()->steps[0].priority(), QStringLiteral("Medium"));
    EXPECT_EQ(content.plan()->steps[0].status(), QStringLiteral("pending"));
    EXPECT_EQ(content.plan()->timeline, QString());
}

TEST(AIMessageContent, WritesOnlyWhatIsSet)
{
    const AIMessageContent bare(UIMessageType::text, QStringLiteral("hi"));
    EXPECT_EQ(toJsonString(bare.toJson()), QStringLiteral(R"({"type":"text","text":"hi"})"));

    const Json written = AIMessageContent::fromJson(Json{{"type", "planProposal"},
                                                         {"choices", Json::array({"x"})},
                                                         {"plan", {{"steps", Json::array({Json::object()})}}}})
                             .toJson();
    EXPECT_EQ(toJsonString(written),
              QStringLiteral(R"({"type":"planProposal","text":"","choices":["x"],"plan":{"title":"","timeline":"",)"
                             R"("steps":[{"title":"","duration":"","priority":"Medium","description":"","status":"pending"}]}})"));
    const auto back = AIMessageContent::fromJson(written);
    EXPECT_EQ(back.toJson(), written);
    EXPECT_NE(back, AIMessageContent::fromJson(written)); // compared by identity
}

} // namespace tolvik
