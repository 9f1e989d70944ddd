// The shapes of a goal row that the goal routes and the demo seed share: its lifecycle stage and its
// team's groups.
#include "goal_rows.h"

#include "goal_routes.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

QString goalRoutesLifecycleGroup(const QString& role)
{
    return role == QLatin1String("milestone") ? QString() : role + QStringLiteral("_lifecycle");
}

void goalRoutesSetStage(Json& row, const QString& stage, bool terminal)
{
    const QString group = goalRoutesLifecycleGroup(jsonString(row, "planning_role"));
    if (group.isEmpty())
        return;
    Json places = Json::array();
    if (row.contains("stages") && row["stages"].is_array()) {
        for (const Json& place : row["stages"]) {
            if (!place.is_object() || jsonString(place, "group_key") != group)
                places.push_back(place);
        }
    }
    places.push_back(Json{{"group_key", toStd(group)}, {"stage", toStd(stage)}, {"is_terminal", terminal}});
    row["stages"] = std::move(places);
}

Json goalRoutesGroups(Store& store, const QString& teamId)
{
    Json groups = store.metaJson(QStringLiteral("goal_groups:") + teamId, Json::array());
    return groups.is_array() ? groups : Json::array();
}

// The refs of the ids, named from the team's groups (an unknown id is named by itself).
Json goalRoutesGroupRefs(Store& store, const QString& teamId, const QStringList& ids)
{
    const Json groups = goalRoutesGroups(store, teamId);
    Json refs = Json::array();
    for (const QString& id : ids) {
        Json ref{{"id", toStd(id)}, {"name", toStd(id)}, {"kind", "other"}};
        for (const Json& group : groups) {
            if (jsonString(group, "id") == id) {
                ref["name"] = group.value("name", toStd(id));
                ref["kind"] = group.value("kind", std::string("other"));
            }
        }
        refs.push_back(std::move(ref));
    }
    return refs;
}

void standInSetGoalGroups(Store& store, const QString& teamId, const Json& groups)
{
    store.setMetaJson(QStringLiteral("goal_groups:") + teamId, groups);
}

} // namespace tolvik::devbackend
