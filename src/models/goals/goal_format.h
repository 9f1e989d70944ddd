#pragma once

#include "models/goals/goal.h"
#include "utils/time/instant.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

// The words and numbers the goal screens show; pure, no state.

// A person id to a display name, or none.
using GoalNameLookup = std::function<std::optional<QString>(const QString&)>;

// The health a goal shows and the stated health it comes from (none when worked out).
struct GoalShownHealth
{
    GoalHealth health = GoalHealth::ok;
    std::optional<GoalStatedHealth> stated;
    bool operator==(const GoalShownHealth&) const = default;
};

// The stage of the goal's lifecycle group ("goal_lifecycle", "strategy_lifecycle",
// "project_lifecycle"); none for milestones and items without a role.
std::optional<QString> lifecycleStage(const Goal& goal);
bool isProposal(const Goal& goal);

// A stated health overrides a worked-out ok, risk, off or stalled, never done, paused or upcoming.
std::optional<GoalShownHealth> shownHealth(const Goal& goal);
std::optional<QString> healthSource(const GoalShownHealth& shown, const GoalNameLookup& nameOf);
QString provenanceSource(const GoalProvenance& provenance, const GoalNameLookup& nameOf);

// "Updated " and the later readable moment relative to `now`; none when neither reads.
std::optional<QString> updatedAgo(const std::optional<QString>& first, const std::optional<QString>& second,
                                  Instant now);

// The value and target texts: ("12", "/ 20 customers"), ("4.5%", "/ ≤ 3%").
std::pair<QString, QString> metricParts(const GoalMetric& metric);
// How far the metric has come, 0 to 100.
int metricPercent(const GoalMetric& metric);
// "Checked Mar 7", or none without a checked moment.
std::optional<QString> checkedLabel(const GoalMetric& metric);

// The first assignee with a non-empty user name.
std::optional<QString> ownerName(const Task& task);

// The first character of the trimmed name in upper case (a whole code point), else "?".
QString avatarInitial(const QString& name);

} // namespace tolvik
