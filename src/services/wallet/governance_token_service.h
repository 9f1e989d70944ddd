#pragma once

#include "models/wallet/governance_token.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

// What a workspace admin sets for the workspace's token.
struct TeamTokenInput
{
    QString teamId;
    std::optional<QString> tokenKey;
    std::optional<QString> name;
    std::optional<QString> symbol;
    std::optional<QString> description;
    std::optional<QString> color;
    std::optional<QString> iconUrl;
    std::optional<bool> isTradeable;
};

// Sets a workspace's governance token.
class GovernanceTokenService
{
protected:
    // Signed out: for fakes that answer themselves.
    GovernanceTokenService() = default;

public:
    explicit GovernanceTokenService(AccessTokenSource tokens) : _client(std::move(tokens)) {}
    virtual ~GovernanceTokenService() = default;


    // PUT "/wallet/tokens/<team>"; the stored token. A team id that cannot be
    // one path segment fails with a 404 "not_found" before anything is sent.
    [[nodiscard]] virtual QCoro::Task<GovernanceToken> setTeamToken(TeamTokenInput input);

private:
    BackendJsonClient _client = BackendJsonClient::signedOut();
};

} // namespace tolvik
