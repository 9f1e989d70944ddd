#pragma once

#include "models/ways_in/event_source.h"
#include "models/ways_in/room_intake.h"

#include <QList>

#include <optional>

namespace tolvik {

// What is kept on the device for one room's ways in. Revealed hook URLs, busy
// marks and errors never are.
struct WaysInSnapshot
{
    std::optional<RoomIntake> intake;
    std::optional<QList<EventSource>> sources;

    // "intake" only when an object, "sources" only when a list (entries that
    // are not objects skipped); anything else reads as none.
    static WaysInSnapshot fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const WaysInSnapshot&) const = default;
};

} // namespace tolvik
