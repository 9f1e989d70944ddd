#include "widgets/goals/goal_row.h"

#include "utils/json/json.h"
#include "widgets/goals/goal_progress_bar.h"
#include "widgets/goals/goal_status_views.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

Goal goalRowTestGoal(Json map)
{
    map["id"] = map.value("id", "g1");
    map["title"] = map.value("title", "Grow revenue");
    return Goal::fromJson(map);
}

GoalRowInputs goalRowTestInputs(Goal goal, int width = 900)
{
    GoalRowInputs inputs;
    inputs.goal = std::move(goal);
    inputs.windowWidth = width;
    return inputs;
}

} // namespace

TEST(GoalRow, TapsOpenItExceptAPlaceholderAndTheFoldTogglesInstead)
{
    GoalRow row;
    row.resize(600, 80);
    row.show();
    QSignalSpy opened(&row, &GoalRow::openRequested);
    QSignalSpy folded(&row, &GoalRow::foldToggled);
    GoalRowInputs inputs = goalRowTestInputs(goalRowTestGoal({{"planning_role", "goal"}}));
    inputs.fold = GoalRowFold{2, false};
    row.setInputs(inputs);
    EXPECT_TRUE(row.metaText().endsWith(QStringLiteral("2 strategies")));
    ASSERT_TRUE(row.foldToggle()->isVisibleTo(&row));
    EXPECT_EQ(row.foldToggle()->accessibleName(), QStringLiteral("Expand strategies of Grow revenue"));
    QTest::mouseClick(row.foldToggle(), Qt::LeftButton);
    EXPECT_EQ(folded.size(), 1);
    EXPECT_TRUE(opened.isEmpty()) << "the fold is its own button";
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 20));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("g1"));

    inputs.fold = GoalRowFold{1, true};
    row.setInputs(inputs);
    EXPECT_TRUE(row.metaText().endsWith(QStringLiteral("1 strategy")));
    EXPECT_EQ(row.foldToggle()->accessibleName(), QStringLiteral("Collapse strategies of Grow revenue"));
    inputs.fold = GoalRowFold{0, false};
    row.setInputs(inputs);
    EXPECT_FALSE(row.foldToggle()->isVisibleTo(&row));
    EXPECT_TRUE(row.foldSlot()->isVisibleTo(&row)) << "an empty slot keeps rows lined up";

    Goal draft = goalRowTestGoal({{"id", "draft-1"}, {"draft", true}});
    draft.task.edit().title.clear();
    GoalRowInputs placeholder = goalRowTestInputs(draft);
    placeholder.placeholder = true;
    row.setInputs(placeholder);
    EXPECT_EQ(row.titleText(), QStringLiteral("Untitled goal"));
    EXPECT_FALSE(row.isTappable());
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(opened.size(), 1) << "a draft placeholder takes no tap";
    EXPECT_NE(row.cursor().shape(), Qt::PointingHandCursor);
}

TEST(GoalRow, BlockedLineMeasureAndWidths)
{
    GoalRow row;
    const Json blocker = {{"id", "b1"}, {"task_id", "t1"}, {"reason", "Waiting on legal"}};
    row.setInputs(goalRowTestInputs(goalRowTestGoal({{"blocked_count", 1}, {"top_blocker", blocker}})));
    EXPECT_EQ(row.blockedLine()->reasonText(), QStringLiteral("Waiting on legal"));
    EXPECT_TRUE(row.blockedLine()->moreText().isEmpty());
    row.setInputs(goalRowTestInputs(goalRowTestGoal({{"blocked_count", 3}, {"top_blocker", blocker}})));
    EXPECT_EQ(row.blockedLine()->moreText(), QStringLiteral("· +2"));
    row.setInputs(goalRowTestInputs(goalRowTestGoal({{"blocked_count", 3}})));
    EXPECT_TRUE(row.blockedLine()->reasonText().isEmpty()) << "no top blocker, no line";

    const Goal metric = goalRowTestGoal(
        {{"planning_role", "goal"}, {"metric", {{"name", "Deals"}, {"current", 4}, {"target", 10}}}});
    struct Case
    {
        int width;
        bool beside;
        bool limited;
    };
    for (const Case c : {Case{600, false, false}, Case{700, true, false}, Case{800, true, true}}) {
        row.setInputs(goalRowTestInputs(metric, c.width));
        EXPECT_EQ(row.measureBeside(), c.beside) << c.width;
        EXPECT_EQ(row.metaLimited(), c.limited) << c.width;
    }
    EXPECT_EQ(row.measureText(), QStringLiteral("4 / 10\nNeeds evidence"));
}

TEST(GoalStatusViews, TextShowsProvenanceOnlyForAReadingWithASource)
{
    const TextStyle style = AppleTypography::captionStyle();
    const Goal stated = goalRowTestGoal(
        {{"planning_role", "goal"},
         {"planning", {{"stated_health", {{"health", "risk"}, {"at", "2025-01-02T10:00:00Z"}, {"by", "u1"}}}}}});
    const GoalStatusLook look = goalStatusLook(stated);
    GoalStatusText withSource(look, QStringLiteral("stated by Ada"), QStringLiteral("Updated 2d ago"), style);
    EXPECT_EQ(withSource.label()->text(), QStringLiteral("At risk"));
    ASSERT_TRUE(withSource.note());
    EXPECT_EQ(withSource.note()->accessibleName(), QStringLiteral("stated by Ada. Updated 2d ago"));

    const GoalStatusLook paused = goalStatusLook(goalRowTestGoal({{"planning_role", "goal"}, {"health", "paused"}}));
    GoalStatusText plain(paused, std::nullopt, std::nullopt, style);
    EXPECT_FALSE(plain.note()) << "no source: only the label";

    GoalProgress progress;
    progress.total = 4;
    progress.done = 1;
    GoalProgressBar bar(progress, true);
    EXPECT_EQ(bar.percentLabel()->text(), QStringLiteral("—"));
    EXPECT_EQ(bar.summaryLabel()->text(), QStringLiteral("1 of 4 done · at least"));
}

} // namespace tolvik
