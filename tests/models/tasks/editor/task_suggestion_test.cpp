#include "models/tasks/editor/task_suggestion.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskSuggestion, ATitleAloneFillsTheRestWithDefaults)
{
    const TaskSuggestion s = TaskSuggestion::fromJson(Json{{"title", "Write the brief"}});
    EXPECT_EQ(s.title, QStringLiteral("Write the brief"));
    EXPECT_TRUE(s.suggestionId.isEmpty());
    EXPECT_TRUE(s.description.isEmpty());
    EXPECT_TRUE(s.rationale.isEmpty());
    EXPECT_EQ(s.origin, TaskSuggestionOrigin::model);
    EXPECT_FALSE(s.sourceTemplateId);
    EXPECT_FALSE(s.sourceTemplateStepId);
    EXPECT_TRUE(s.rewardEffects.isEmpty());
}

TEST(TaskSuggestion, OnlyTheExactWordTemplateIsATemplateOrigin)
{
    for (const char* origin : {"model", "TEMPLATE", "other"})
        EXPECT_EQ(TaskSuggestion::fromJson(Json{{"origin", origin}}).origin, TaskSuggestionOrigin::model) << origin;
    EXPECT_EQ(TaskSuggestion::fromJson(Json{{"origin", "template"}}).origin, TaskSuggestionOrigin::template_);
}

TEST(TaskSuggestion, ATextKeyOfAnotherKindFailsTheRead)
{
    EXPECT_THROW(TaskSuggestion::fromJson(Json{{"title", 3}}), RecordFormatError);
    EXPECT_THROW(TaskSuggestion::fromJson(Json::array()), RecordFormatError);
}

TEST(TaskSuggestion, EqualityComparesEffectsButTheHashLeavesThemOut)
{
    const Json json{{"suggestion_id", "s1"},
                    {"title", "T"},
                    {"source_template_id", "tpl"},
                    {"reward_effects", Json::array({Json{{"currency", "time"}, {"effect", "absolute"}, {"value", 20}}})}};
    const TaskSuggestion a = TaskSuggestion::fromJson(json);
    const TaskSuggestion b = TaskSuggestion::fromJson(json);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    ASSERT_EQ(a.rewardEffects.size(), 1);
    TaskSuggestion c = a;
    c.rewardEffects[0].value = 21;
    EXPECT_NE(a, c);
    EXPECT_EQ(qHash(a), qHash(c));
}

} // namespace
} // namespace tolvik
