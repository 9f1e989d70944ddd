#pragma once

// TeamService's private state, shared by the .cpp files that implement it.
#include "services/backend/backend_json_client.h"
#include "services/teams/team_service.h"
#include "utils/async/alive_token.h"

#include <QString>

#include <functional>

namespace tolvik {

struct TeamService::Impl
{
    explicit Impl(TeamServiceOptions given) : options(std::move(given)), json(options.currentToken) {}

    TeamServiceOptions options;
    BackendJsonClient json;
    std::function<void(const QString&)> provisionProgress;
    // Dies with the service: a request whose answer lands after the session ended throws instead.
    AliveToken alive;
};

} // namespace tolvik
