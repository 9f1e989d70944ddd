#include "core/chat/seat_floors.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <limits>

namespace tolvik {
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

bool SeatFloors::predates(Instant at) const
{
    const auto floor = internalVisibleFrom ? internalVisibleFrom : externalVisibleFrom;
    return !floor || at < *floor;
}

} // namespace tolvik
