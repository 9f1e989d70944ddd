#include "core/chat/seat_floors.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/chat_message.h"
#include "models/chat/chat_participant.h"
#include "models/chat/chat_room.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <limits>

namespace tolvik {
namespace {

// A time predates the seat when the internal floor (else the external one) is
// none or later than it.
bool seatFloorPredates(const SeatFloors& floors, Instant at)
{
    const auto floor = floors.internalVisibleFrom ? floors.internalVisibleFrom : floors.externalVisibleFrom;
    return !floor || at < *floor;
}

} // namespace

std::optional<Instant> parseSeatFloor(const Json& value)
{
    const auto text = JsonRead::text(value);
    if (!text)
        return std::nullopt;
    const QString marker = text->trimmed().toLower();
    if (marker == QLatin1String("-infinity"))
        return seatFloorOpen();
    if (marker == QLatin1String("infinity"))
        return std::nullopt;
    return parseIsoLenient(*text, ZonelessAs::Utc);
}

Instant seatFloorOpen()
{
    return Instant::fromMillis(-8640000000000000LL);
}

QString seatFloorToWire(const std::optional<Instant>& floor)
{
    if (!floor)
        return QStringLiteral("infinity");
    if (*floor == seatFloorOpen())
        return QStringLiteral("-infinity");
    return formatWireTime(*floor);
}

std::optional<SeatFloors> SeatFloors::fromRow(const Json& row)
{
    if (!row.is_object() || !row.contains("internal_visible_from") || !row.contains("external_visible_from"))
        return std::nullopt;
    SeatFloors floors;
    floors.internalVisibleFrom = parseSeatFloor(row["internal_visible_from"]);
    floors.externalVisibleFrom = parseSeatFloor(row["external_visible_from"]);
    floors.actorId = readActorId(row);
    floors.membershipClass = JsonRead::text(row, "membership_class");
    return floors;
}

std::optional<Instant> SeatFloors::floorFor(const std::optional<QString>& audience,
                                            const std::optional<QStringList>& privateTo) const
{
    const QString plane = audience.value_or(QStringLiteral("internal"));
    if (plane == QLatin1String("internal"))
        return internalVisibleFrom;
    if (plane == QLatin1String("external"))
        return externalVisibleFrom;
    if (plane == QLatin1String("private") && actorId && privateTo && privateTo->contains(*actorId)) {
        if (membershipClass == QLatin1String("external"))
            return externalVisibleFrom;
        if (membershipClass == QLatin1String("internal"))
            return internalVisibleFrom;
        return internalVisibleFrom ? internalVisibleFrom : externalVisibleFrom;
    }
    return std::nullopt;
}

bool SeatFloors::canView(const std::optional<QString>& audience, Instant at,
                         const std::optional<QStringList>& privateTo) const
{
    const auto floor = floorFor(audience, privateTo);
    return floor && !(at < *floor);
}

size_t qHash(const SeatFloors& floors, size_t seed) noexcept
{
    const auto floorKey = [](const std::optional<Instant>& floor) {
        return floor ? floor->micros() : std::numeric_limits<qint64>::max();
    };
    return qHashMulti(seed, floorKey(floors.internalVisibleFrom), floorKey(floors.externalVisibleFrom),
                      floors.actorId.value_or(QString()), floors.actorId.has_value(),
                      floors.membershipClass.value_or(QString()), floors.membershipClass.has_value());
}

bool seatRetains(const SeatFloors& floors, const ChatMessage& message)
{
    if (message.isOptimistic)
        return true;
    const Instant at = message.movedAt.value_or(message.createdAt);
    return floors.canView(message.audience, at, message.privateTo);
}

QList<ChatMessage> retainReadable(const QList<ChatMessage>& messages, const SeatFloors& floors)
{
    qsizetype firstDropped = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (!seatRetains(floors, messages[i])) {
            firstDropped = i;
            break;
        }
    }
    if (firstDropped < 0)
        return messages;
    QList<ChatMessage> kept = messages.first(firstDropped);
    for (qsizetype i = firstDropped + 1; i < messages.size(); ++i) {
        if (seatRetains(floors, messages[i]))
            kept.append(messages[i]);
    }
    return kept;
}

std::optional<SeatFloors> viewerSeatFloors(const std::optional<QList<ChatParticipant>>& participants,
                                           const std::optional<QString>& viewerActorId)
{
    if (!participants || !viewerActorId)
        return std::nullopt;
    for (const ChatParticipant& participant : *participants) {
        if (participant.id == *viewerActorId)
            return participant.seatFloors;
    }
    return std::nullopt;
}

bool isPreviewHidden(const ChatRoom& room, const std::optional<SeatFloors>& floors)
{
    if (!floors || !room.lastMessageAt)
        return false;
    if (room.lastMessageAudience && !room.lastMessageAudience->isEmpty())
        return !floors->canView(*room.lastMessageAudience, *room.lastMessageAt);
    return seatFloorPredates(*floors, *room.lastMessageAt);
}

bool isThreadLocked(const ChatRoom& threadRoom, const std::optional<SeatFloors>& floors)
{
    return floors && threadRoom.lastMessageAt && seatFloorPredates(*floors, *threadRoom.lastMessageAt);
}

} // namespace tolvik
