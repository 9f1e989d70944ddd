#include "services/desktop_tracker/tracker_activities_file.h"

#include "utils/json/json_read.h"

namespace tolvik {

QByteArray encodeTrackerActivityObjects(const std::vector<Json>& activities)
{
    Json json = Json::object();
    json["activities"] = Json(activities);
    return QByteArray::fromStdString(json.dump());
}

std::vector<Json> decodeTrackerActivityObjects(QByteArrayView text)
{
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object())
        return {};
    const Json* list = JsonRead::field(*json, "activities");
    if (!list || !list->is_array())
        return {};
    return std::vector<Json>(list->begin(), list->end());
}

} // namespace tolvik
