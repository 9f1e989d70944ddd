#include "models/contacts/contact_request.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <stdexcept>

namespace tolvik {

ContactRequest ContactRequest::fromJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("ContactRequest: not an object");
    const auto key = JsonRead::text(json, "id");
    if (!key)
        throw std::invalid_argument("ContactRequest: \"id\" is not text");
    ContactRequest record;
    record._id = *key;
    record._json = std::make_shared<const Json>(json);
    return record;
}

Json ContactRequest::toJson() const
{
    return _json ? *_json : Json::object();
}

} // namespace tolvik
