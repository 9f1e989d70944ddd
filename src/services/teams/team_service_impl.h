#pragma once

#include "services/backend/backend_json_client.h"
#include "services/teams/team_service.h"

#include <QString>

#include <functional>

namespace tolvik {

// TeamService's private state, shared by its two source files.
struct TeamService::Impl
{
    TeamServiceOptions options;
    BackendJsonClient json;
    std::function<void(const QString&)> provisionProgress;
};

} // namespace tolvik
