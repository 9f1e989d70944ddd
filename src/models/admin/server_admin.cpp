#include "models/admin/server_admin.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

ServerAdmin ServerAdmin::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    ServerAdmin admin;
    const Json* id = JsonRead::field(json, "id");
    admin.id = id ? displayText(*id) : QStringLiteral("null");
    admin.name = rj::optionalText(json, "name");
    admin.email = rj::optionalText(json, "email");
    admin.avatarUrl = rj::optionalText(json, "avatar_url");
    admin.isOwner = rj::trueOnly(json, "is_owner");
    admin.grantedBy = rj::optionalText(json, "granted_by");
    if (const std::optional<QString> granted = JsonRead::text(json, "granted_at"))
        admin.grantedAt = parseIsoStrict(*granted);
    return admin;
}

Json ServerAdmin::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = record_json::textOrNull(name);
    json["email"] = record_json::textOrNull(email);
    json["avatar_url"] = record_json::textOrNull(avatarUrl);
    json["is_owner"] = isOwner;
    json["granted_by"] = record_json::textOrNull(grantedBy);
    json["granted_at"] = grantedAt ? Json(formatWireTime(*grantedAt).toStdString()) : Json(nullptr);
    return json;
}

} // namespace tolvik
