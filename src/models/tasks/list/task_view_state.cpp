#include "models/tasks/list/task_view_state.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>

namespace tolvik {
namespace {

struct TaskViewEnumName
{
    const char* wire;
    const char* display;
};

constexpr std::array<TaskViewEnumName, 4> kTaskViewModeNames = {
    {{"list", "List"}, {"tabs", "Split"}, {"kanban", "Board"}, {"graph", "Graph"}}};
constexpr std::array<TaskViewEnumName, 6> kTaskGroupByNames = {{{"status", "Status"},
                                                                {"priority", "Priority"},
                                                                {"project", "Project"},
                                                                {"team", "Team"},
                                                                {"assignee", "Assignee"},
                                                                {"none", "None"}}};

template<typename E, std::size_t N>
E taskViewEnumFromWire(const std::array<TaskViewEnumName, N>& names, QStringView wire, E fallback)
{
    for (std::size_t i = 0; i < N; ++i)
        if (wire == QLatin1String(names[i].wire))
            return static_cast<E>(i);
    return fallback;
}

TaskFilters taskViewFiltersFromJson(const Json& value)
{
    const Json* filters = JsonRead::object(value, "filters");
    if (!filters)
        return {};
    try {
        return TaskFilters::fromJson(*filters);
    } catch (const std::exception&) {
        // A reader that gives up on one value must not lose the whole state.
        return {};
    }
}

} // namespace

QString wireValue(TaskViewMode mode)
{
    return QString::fromLatin1(kTaskViewModeNames[static_cast<std::size_t>(mode)].wire);
}

QString wireValue(TaskGroupBy groupBy)
{
    return QString::fromLatin1(kTaskGroupByNames[static_cast<std::size_t>(groupBy)].wire);
}

QString displayName(TaskViewMode mode)
{
    return QString::fromLatin1(kTaskViewModeNames[static_cast<std::size_t>(mode)].display);
}

QString displayName(TaskGroupBy groupBy)
{
    return QString::fromLatin1(kTaskGroupByNames[static_cast<std::size_t>(groupBy)].display);
}

TaskViewMode taskViewModeFromString(QStringView wire)
{
    return taskViewEnumFromWire(kTaskViewModeNames, wire, TaskViewMode::list);
}

TaskGroupBy taskGroupByFromString(QStringView wire)
{
    return taskViewEnumFromWire(kTaskGroupByNames, wire, TaskGroupBy::status);
}

QSet<QString> defaultCollapsedTaskGroupKeys()
{
    return {QStringLiteral("done"), QStringLiteral("cancelled")};
}

size_t qHash(const TaskViewState& state, size_t seed)
{
    // qHashRange over a set would depend on its order; the unordered form does not.
    return qHashMulti(seed, state.filters, int(state.groupBy), int(state.subgroupBy), int(state.viewMode),
                      state.filtersOpen,
                      qHashRangeCommutative(state.collapsedGroupKeys.cbegin(), state.collapsedGroupKeys.cend()));
}

TaskViewState taskViewStateFromJson(const Json& value)
{
    TaskViewState state;
    if (!value.is_object())
        return state;

    if (const auto groupBy = JsonRead::text(value, "groupBy"))
        state.groupBy = taskGroupByFromString(*groupBy);
    if (state.groupBy == TaskGroupBy::project)
        state.groupBy = TaskGroupBy::none;

    if (const auto subgroupBy = JsonRead::text(value, "subgroupBy"))
        state.subgroupBy = taskGroupByFromString(*subgroupBy);
    if (state.groupBy == TaskGroupBy::none || state.subgroupBy == TaskGroupBy::project
        || state.subgroupBy == state.groupBy)
        state.subgroupBy = TaskGroupBy::none;

    state.filters = taskViewFiltersFromJson(value);

    if (const auto viewMode = JsonRead::text(value, "viewMode"))
        state.viewMode = taskViewModeFromString(*viewMode);
    state.filtersOpen = JsonRead::boolean(value, "filtersOpen").value_or(false);

    const auto keys = value.find("collapsedGroupKeys");
    if (keys != value.end() && keys->is_array()) {
        state.collapsedGroupKeys.clear();
        for (const QString& key : JsonRead::stringList(*keys))
            state.collapsedGroupKeys.insert(key);
    }
    return state;
}

Json mergeTaskViewState(const Json& stored, const TaskViewState& state)
{
    Json filters = Json::object();
    if (const Json* storedFilters = JsonRead::object(stored, "filters"))
        filters = *storedFilters;
    const Json written = state.filters.toJson();
    for (const auto& [key, item] : written.items())
        filters[key] = item;
    filters.erase("assigneeUserId");

    Json result = stored.is_object() ? stored : Json::object();
    result["filters"] = std::move(filters);
    result["groupBy"] = wireValue(state.groupBy);
    result["subgroupBy"] = wireValue(state.subgroupBy);
    result["viewMode"] = wireValue(state.viewMode);
    result["filtersOpen"] = state.filtersOpen;
    // Sorted, so the same state always writes the same value and syncs nothing new.
    QStringList keys(state.collapsedGroupKeys.cbegin(), state.collapsedGroupKeys.cend());
    std::sort(keys.begin(), keys.end());
    Json collapsed = Json::array();
    for (const QString& key : std::as_const(keys))
        collapsed.push_back(key);
    result["collapsedGroupKeys"] = std::move(collapsed);
    return result;
}

const SyncedPreference<Json>& taskViewStatePreference()
{
    static const SyncedPreference<Json> preference(QStringLiteral("tasks.view-state"), Json::object(), &parseJsonObject);
    return preference;
}

Json withTaskListCollapsed(const Json& stored, bool collapsed)
{
    Json result = stored.is_object() ? stored : Json::object();
    result["listCollapsed"] = collapsed;
    return result;
}

bool taskListCollapsedFromJson(const Json& value)
{
    return JsonRead::boolean(value, "listCollapsed").value_or(false);
}

} // namespace tolvik
