#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

class Store;

// The stage group a planning role moves through ("goal_lifecycle"...); none for a milestone.
QString goalRoutesLifecycleGroup(const QString& role);
// Puts the row at `stage` of its role's lifecycle, keeping its places in other groups.
void goalRoutesSetStage(Json& row, const QString& stage, bool terminal = false);
// The team's goal groups as stored (an array, empty when none).
Json goalRoutesGroups(Store& store, const QString& teamId);
// The refs of the ids, named from the team's groups (an unknown id is named by itself).
Json goalRoutesGroupRefs(Store& store, const QString& teamId, const QStringList& ids);

} // namespace tolvik::devbackend
