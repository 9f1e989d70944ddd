#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Router;
class Store;

// Goals and strategies under "/api/v1/goals" and "/api/v1/strategies" (see goal_routes.cpp).
void registerGoalRoutes(Router& router, ApiContext& context);

// A team's goal groups: [{"id", "name", "kind", "reviewer_ids"}]; a goal in a group with reviewers is
// published as a proposal.
void standInSetGoalGroups(Store& store, const QString& teamId, const Json& groups);

// The demo quarter of the team: company and group goals with strategies, a milestone, a project, the
// owner's draft and a proposal waiting for `reviewerId`.
void standInSeedGoals(Store& store, const QString& teamId, const QString& ownerId, const QString& reviewerId);

} // namespace tolvik::devbackend
