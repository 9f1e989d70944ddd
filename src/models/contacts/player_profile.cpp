#include "models/contacts/player_profile.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <stdexcept>

namespace tolvik {

PlayerProfile PlayerProfile::fromRpcResponse(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("PlayerProfile: not an object");
    const auto key = JsonRead::text(json, "user_id");
    if (!key)
        throw std::invalid_argument("PlayerProfile: \"user_id\" is not text");
    PlayerProfile record;
    record._userId = *key;
    record._json = std::make_shared<const Json>(json);
    return record;
}

Json PlayerProfile::toJson() const
{
    return _json ? *_json : Json::object();
}

} // namespace tolvik
