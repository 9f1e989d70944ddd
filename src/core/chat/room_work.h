#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// The work that still follows a room (the backend's ".../work" answer).
struct RoomWork
{
    int tasks = 0;
    int documents = 0;
    int ownSharing = 0; // things made in the room given sharing of their own

    // Counts are numbers above 0 taken as integers, else 0.
    static RoomWork fromJson(const Json& object);

    bool operator==(const RoomWork&) const = default;
};

// "1 task and 2 documents"; empty without work.
QString roomWorkCount(const RoomWork& work);
// The offer to open earlier work: "Also open the <count> that still follow this room".
QString roomWorkOfferText(const RoomWork& work);
// None for 0; the note on things that keep their own sharing otherwise.
std::optional<QString> roomOwnSharingNote(int count);

} // namespace tolvik
