#include "services/wallet/governance_token_service.h"

#include "utils/json/json.h"

namespace tolvik {

namespace {

template <typename T>
Json governanceValueOrNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json();
}

} // namespace

QCoro::Task<GovernanceToken> GovernanceTokenService::setTeamToken(TeamTokenInput input)
{
    const QString path = QStringLiteral("/wallet/tokens/") + BackendJsonClient::pathPart(input.teamId);
    Json body{{"token_key", governanceValueOrNull(input.tokenKey)},
              {"name", governanceValueOrNull(input.name)},
              {"symbol", governanceValueOrNull(input.symbol)},
              {"description", governanceValueOrNull(input.description)},
              {"color", governanceValueOrNull(input.color)},
              {"icon_url", governanceValueOrNull(input.iconUrl)},
              {"is_tradeable", governanceValueOrNull(input.isTradeable)}};
    const Json reply = co_await _client.put(path, std::move(body));
    co_return GovernanceToken::fromJson(jsonObject(reply));
}

} // namespace tolvik
