#include "models/ways_in/room_intake.h"

#include "models/common/record_json.h"
#include "models/common/record_json_lists.h"
#include "utils/json/json.h"

namespace tolvik {

IntakeAddress IntakeAddress::fromJson(const Json& json)
{
    record_json::requireObject(json);
    return {record_json::textOr(json, "address_id", QString()), record_json::textOr(json, "address", QString()),
            record_json::optionalText(json, "display_name")};
}

Json IntakeAddress::toJson() const
{
    Json json = Json::object();
    json["address_id"] = addressId.toStdString();
    json["address"] = address.toStdString();
    json["display_name"] = record_json::textOrNull(displayName);
    return json;
}

RoomIntake RoomIntake::fromJson(const Json& json)
{
    record_json::requireObject(json);
    return {record_json::textOr(json, "room_id", QString()),
            record_json::objectList(json, "addresses", IntakeAddress::fromJson)};
}

Json RoomIntake::toJson() const
{
    Json json = Json::object();
    json["room_id"] = roomId.toStdString();
    json["addresses"] = record_json::listJson(addresses);
    return json;
}

Json HostedIntakeAddress::toJson() const
{
    Json json = Json::object();
    json["installation_id"] = installationId.toStdString();
    json["local_part"] = localPart.toStdString();
    json["domain"] = domain.toStdString();
    return json;
}

} // namespace tolvik
