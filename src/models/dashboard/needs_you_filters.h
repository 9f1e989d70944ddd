#pragma once

#include "models/dashboard/attention_item.h"

#include <optional>

namespace tolvik {

// How the "Needs you" list is narrowed and grouped: one synced preference.
struct NeedsYouFilters
{
    std::optional<NeedsYouGroup> group; // none: not grouped
    std::optional<AttentionKind> kind;  // none: every kind

    NeedsYouFilters withGroup(std::optional<NeedsYouGroup> next) const { return {next, kind}; }
    NeedsYouFilters withKind(std::optional<AttentionKind> next) const { return {group, next}; }
    // How many of the two fields are set (the filter button's badge).
    int activeCount() const { return (group ? 1 : 0) + (kind ? 1 : 0); }

    // Only the set fields are written, so the default is {}.
    Json toJson() const;
    // None for a value that is not an object; an unknown "group" or "kind" reads as unset.
    static std::optional<NeedsYouFilters> tryParse(const Json& value);
    bool operator==(const NeedsYouFilters&) const = default;
};

// One choice the filter controls offer: its value, name and optional detail ("3 open").
template<typename T>
struct NeedsYouFilterOption
{
    T value;
    QString label;
    QString detail;
};

// Project, then goal.
QList<NeedsYouFilterOption<NeedsYouGroup>> needsYouGroupOptions();
// The six kinds in order, each with its open count from `counts` (0 when absent).
QList<NeedsYouFilterOption<AttentionKind>> needsYouKindOptions(const AttentionCounts& counts);
// "Filters", or "Filters, 2 on".
QString needsYouFiltersTooltip(const NeedsYouFilters& filters);

} // namespace tolvik
