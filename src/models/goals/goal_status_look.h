#pragma once

#include "models/goals/goal.h"
#include "models/goals/goal_format.h"
#include "models/tasks/records/task_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// What a status colour means; the widgets resolve it in the theme.
enum class GoalStatusHue { success, warning, destructive, muted, task };

// How one goal's status shows in a glance: glyph, hue and label.
struct GoalStatusLook
{
    char32_t icon = 0;
    GoalStatusHue hue = GoalStatusHue::muted;
    QString label;
    std::optional<TaskStatus> taskStatus; // projects only: the glyph is the task status icon
    std::optional<GoalShownHealth> shown; // only when the look comes from health
    bool operator==(const GoalStatusLook&) const = default;
};

namespace goal_glyph {
inline constexpr char32_t circle = 0xE076;
inline constexpr char32_t halfCircle = 0xE4B0;
inline constexpr char32_t check = 0xE226;
inline constexpr char32_t cross = 0xE084;
inline constexpr char32_t pause = 0xE07F;
inline constexpr char32_t trend = 0xE345;
inline constexpr char32_t alert = 0xE077;
} // namespace goal_glyph

// The first rule that applies: draft, lifecycle (proposed, declined, missed; every stage of a
// strategy), project task status, shown health, "No reading yet".
GoalStatusLook goalStatusLook(const Goal& goal);

// "Nothing beneath it yet", or "2 of 4 done" counting the dropped out.
QString progressSummary(const GoalProgress& progress);
// The summary, " dropped" count and "at least", joined with " · ".
QString progressSummaryLine(const GoalProgress& progress, bool truncated);

struct GoalStageGroup
{
    QString groupKey;
    QString groupName;
    QList<GoalStageCount> stages;
    bool operator==(const GoalStageGroup&) const = default;
};

// Groups in order of first appearance, named by their last count; open stages before terminal ones.
QList<GoalStageGroup> stageCountsByGroup(const GoalProgress& progress);

// The people a goal's readings name (stated health first, then the metric): who confirmed, and
// who set it unless it was inferred; no empties, no repeats.
QStringList goalPersonIds(const Goal& goal);

} // namespace tolvik
