#include "models/user/blocked_person.h"

#include "models/user/user.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

std::optional<QString> blockedOptionalText(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw UserFormatError(std::string("\"") + key + "\" is not text");
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

Json blockedTextJson(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

} // namespace

BlockedPerson BlockedPerson::fromJson(const Json& json)
{
    if (!json.is_object())
        throw UserFormatError("a blocked person is not a JSON object");
    const auto id = json.find("user_id");
    if (id == json.end() || !id->is_string())
        throw UserFormatError("\"user_id\" is not text");
    BlockedPerson person;
    person.userId = qStringFromUtf8(id->get_ref<const std::string&>());
    person.displayName = blockedOptionalText(json, "display_name");
    person.avatarUrl = blockedOptionalText(json, "avatar_url");
    if (const auto at = json.find("blocked_at"); at != json.end() && at->is_string())
        person.blockedAt = parseIsoLenient(qStringFromUtf8(at->get_ref<const std::string&>()));
    return person;
}

Json BlockedPerson::toJson() const
{
    Json json = Json::object();
    json["user_id"] = userId.toStdString();
    json["display_name"] = blockedTextJson(displayName);
    json["avatar_url"] = blockedTextJson(avatarUrl);
    json["blocked_at"] = blockedAt ? Json(formatWireTime(*blockedAt).toStdString()) : Json();
    return json;
}

} // namespace tolvik
