// The goals endpoints' bodies (goal rows, details, pages, strategy history, saved filters). No JSON
// makes a reader throw; a metric's percentage stays within 0 to 100; a page keeps at most its objects.
#include "support/fuzz_support.h"

#include "models/goals/goal_detail.h"
#include "models/goals/goal_format.h"
#include "models/goals/goal_list_query.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    const tolvik::Json& value = *json;
    const tolvik::Goal goal = tolvik::Goal::fromJson(value);
    if (goal.expectedProgress && (*goal.expectedProgress < 0 || *goal.expectedProgress > 1))
        tolvik::fuzz::fail("an expected progress outside 0 to 1", goal.id());
    if (goal.planning.metric) {
        const int percent = tolvik::metricPercent(*goal.planning.metric);
        if (percent < 0 || percent > 100)
            tolvik::fuzz::fail("a metric percentage outside 0 to 100", QString::number(percent));
        (void)tolvik::metricParts(*goal.planning.metric);
    }
    (void)tolvik::shownHealth(goal);
    (void)tolvik::lifecycleStage(goal);
    (void)tolvik::GoalDetail::fromJson(value);
    const tolvik::GoalPage page = tolvik::GoalPage::fromJson(value);
    const tolvik::Json* items = value.is_object() && value.contains("items") ? &value["items"] : nullptr;
    const qsizetype listed = items && items->is_array() ? qsizetype(items->size()) : 0;
    if (page.items.size() > listed)
        tolvik::fuzz::fail("a page with more goals than its list", QString::number(page.items.size()));
    (void)tolvik::StrategyHistoryPage::fromJson(value);
    (void)tolvik::GoalsFilters::tryParse(value);
    (void)tolvik::parseGroupCounts(value);
    return 0;
}
