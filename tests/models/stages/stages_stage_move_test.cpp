#include "models/stages/stage_move.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(StageMoveTest, KeepsOnlyElementsWithAllFourTexts)
{
    const Json answer = Json::parse(R"([
        {"task_id": "t1", "title": "Ship", "group": "release", "from_stage": "draft", "to_stage": "review"},
        {"task_id": "t2", "title": 7, "group": "release", "from_stage": "review", "to_stage": "done"},
        {"task_id": "t3", "group": "", "from_stage": "a", "to_stage": "b"},
        {"task_id": "t4", "group": "g", "from_stage": "a"},
        {"task_id": 5, "group": "g", "from_stage": "a", "to_stage": "b"},
        {"task_id": "t7", "group": "g", "from_stage": null, "to_stage": "b"},
        {"task_id": "t8", "group": "g", "from_stage": "", "to_stage": "b"},
        "t6",
        null
    ])");
    const QList<StageMove> moves = StageMove::parseList(answer);
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[0], (StageMove{"t1", "Ship", "release", "draft", "review"}));
    // A title that is not text reads as empty; the move still counts.
    EXPECT_EQ(moves[1], (StageMove{"t2", "", "release", "review", "done"}));
}

TEST(StageMoveTest, ANonListIsEmpty)
{
    // A whole move as an object, not in a list, is no list either.
    for (const char* text : {"null", "{}", R"({"task_id": "t1", "group": "g", "from_stage": "a", "to_stage": "b"})",
                             "\"moves\"", "3"})
        EXPECT_TRUE(StageMove::parseList(Json::parse(text)).isEmpty()) << text;
}

} // namespace
} // namespace tolvik
