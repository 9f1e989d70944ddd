#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The open floor: the earliest representable instant (wire "-infinity").
Instant seatFloorOpen();
// "infinity" for none, "-infinity" for the open floor, else the cache's UTC text.
QString seatFloorToWire(const std::optional<Instant>& floor);
// A floor value of a row: text "-infinity" (any case, spaces around) is open,
// "infinity" is none, else the ISO-8601 instant; anything else is none.
std::optional<Instant> parseSeatFloor(const Json& value);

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
    // The floor that applies to an audience; a private message counts only
    // when it lists this seat's actor.
    std::optional<Instant> floorFor(const std::optional<QString>& audience,
                                    const std::optional<QStringList>& privateTo = std::nullopt) const;

    // A time predates the seat when the internal floor (else the external
    // one) is none or later than it.
    bool predates(Instant at) const;

    bool operator==(const SeatFloors&) const = default;
};

size_t qHash(const SeatFloors& floors, size_t seed = 0) noexcept;

} // namespace tolvik
