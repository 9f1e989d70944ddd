#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The open floor: the earliest representable instant (wire "-infinity").
Instant seatFloorOpen();
// "infinity" for none, "-infinity" for the open floor, else the cache's UTC text.
QString seatFloorToWire(const std::optional<Instant>& floor);

// A room member's visibility floors per audience plane. A floor of none hides
// that audience entirely; the open floor shows all of it.
struct SeatFloors
{
    std::optional<Instant> internalVisibleFrom;
    std::optional<Instant> externalVisibleFrom;
    std::optional<QString> actorId;
    std::optional<QString> membershipClass;

    // None unless the row holds both "internal_visible_from" and
    // "external_visible_from" (null values count as held).
    static std::optional<SeatFloors> fromRow(const Json& row);

    // Whether a message of this audience ("internal" when none) sent at `at`
    // is visible to the seat.
    bool canView(const std::optional<QString>& audience, Instant at,
                 const std::optional<QStringList>& privateTo = std::nullopt) const;

    bool operator==(const SeatFloors&) const = default;
};

} // namespace tolvik
