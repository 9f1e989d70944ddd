#include "models/wallet/governance_token.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"

namespace tolvik {

GovernanceToken GovernanceToken::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    GovernanceToken token;
    token.teamId = rj::optionalText(json, "team_id");
    token.tokenKey = rj::requiredText(json, "token_key");
    token.name = rj::textOr(json, "name", QString());
    token.symbol = rj::textOr(json, "symbol", QString());
    token.description = rj::optionalText(json, "description");
    token.iconUrl = rj::optionalText(json, "icon_url");
    token.color = rj::textOr(json, "color", QString::fromLatin1(kDefaultColor));
    token.circulating = rj::wholeNumber(json, "circulating");
    token.isTradeable = rj::flagOr(json, "is_tradeable", true);
    return token;
}

Json GovernanceToken::toJson() const
{
    using record_json::textOrNull;
    return Json{{"team_id", textOrNull(teamId)},   {"token_key", tokenKey},
                {"name", name},                     {"symbol", symbol},
                {"description", textOrNull(description)}, {"icon_url", textOrNull(iconUrl)},
                {"color", color},                   {"circulating", circulating},
                {"is_tradeable", isTradeable}};
}

} // namespace tolvik
