#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatParticipant;
struct ChatRoom;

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

    bool operator==(const SeatFloors&) const = default;
};

size_t qHash(const SeatFloors& floors, size_t seed = 0) noexcept;

// Optimistic messages always stay; others by their audience at their moved-at
// time when moved in, else their creation time.
bool seatRetains(const SeatFloors& floors, const ChatMessage& message);
// The messages the seat may read, in order; the very same (shared) list when
// all pass, so callers can tell nothing changed.
QList<ChatMessage> retainReadable(const QList<ChatMessage>& messages, const SeatFloors& floors);
// The floors of the viewer's own participant, if listed with floors.
std::optional<SeatFloors> viewerSeatFloors(const std::optional<QList<ChatParticipant>>& participants,
                                           const std::optional<QString>& viewerActorId);
// Whether the room list must hide the room's last-message preview.
bool isPreviewHidden(const ChatRoom& room, const std::optional<SeatFloors>& floors);
// Whether a thread whose last message predates the seat is locked for the viewer.
bool isThreadLocked(const ChatRoom& threadRoom, const std::optional<SeatFloors>& floors);

} // namespace tolvik
