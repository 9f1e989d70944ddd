#include "models/contacts/contact_request.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <stdexcept>
#include <string>

namespace tolvik {

namespace {

QString contactRequestRequiredText(const Json& json, const char* key)
{
    const std::optional<QString> value = JsonRead::text(json, key);
    if (!value)
        throw std::invalid_argument(std::string("ContactRequest: \"") + key + "\" is not text");
    return *value;
}

Instant contactRequestRequiredTime(const Json& json, const char* key)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    const std::optional<Instant> at = text ? parseIsoLenient(*text) : std::nullopt;
    if (!at)
        throw std::invalid_argument(std::string("ContactRequest: \"") + key + "\" is not an ISO-8601 time");
    return *at;
}

} // namespace

ContactRequest ContactRequest::fromJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("ContactRequest: not an object");
    ContactRequest record;
    record._id = contactRequestRequiredText(json, "id");
    record._fromUserId = contactRequestRequiredText(json, "from_user_id");
    record._toUserId = contactRequestRequiredText(json, "to_user_id");
    record._createdAt = contactRequestRequiredTime(json, "created_at");
    record._updatedAt = contactRequestRequiredTime(json, "updated_at");
    record._teamId = JsonRead::text(json, "team_id");
    record._message = JsonRead::text(json, "message");
    record._status = JsonRead::text(json, "status").value_or(QStringLiteral("pending"));
    record._chatRoomId = JsonRead::text(json, "chat_room_id");
    record._fromDisplayName = JsonRead::text(json, "from_display_name");
    record._fromAvatarUrl = JsonRead::text(json, "from_avatar_url");
    if (const Json* profile = JsonRead::object(json, "from_profile")) {
        if (!JsonRead::has(json, "from_display_name"))
            record._fromDisplayName = JsonRead::text(*profile, "display_name");
        if (!JsonRead::has(json, "from_avatar_url"))
            record._fromAvatarUrl = JsonRead::text(*profile, "avatar_url");
    }
    record._json = std::make_shared<const Json>(json);
    return record;
}

Json ContactRequest::toJson() const
{
    return _json ? *_json : Json::object();
}

bool ContactRequest::operator==(const ContactRequest& other) const
{
    return _id == other._id && toJson() == other.toJson();
}

} // namespace tolvik
