#include "models/ways_in/ways_in_snapshot.h"

#include "models/common/record_json_lists.h"

namespace tolvik {

WaysInSnapshot WaysInSnapshot::fromJson(const Json& json)
{
    WaysInSnapshot snapshot;
    if (!json.is_object())
        return snapshot;
    const auto intake = json.find("intake");
    if (intake != json.end() && intake->is_object())
        snapshot.intake = RoomIntake::fromJson(*intake);
    const auto sources = json.find("sources");
    if (sources != json.end() && sources->is_array()) {
        QList<EventSource> list;
        for (const Json& entry : *sources) {
            if (entry.is_object())
                list.append(EventSource::fromJson(entry));
        }
        snapshot.sources = std::move(list);
    }
    return snapshot;
}

Json WaysInSnapshot::toJson() const
{
    Json json = Json::object();
    json["intake"] = intake ? intake->toJson() : Json();
    json["sources"] = sources ? record_json::listJson(*sources) : Json();
    return json;
}

} // namespace tolvik
