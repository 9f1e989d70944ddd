#include "core/chat/seat_floors.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {
namespace {

std::optional<Instant> seatFloorFromValue(const Json& value)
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

} // namespace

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
    floors.internalVisibleFrom = seatFloorFromValue(row["internal_visible_from"]);
    floors.externalVisibleFrom = seatFloorFromValue(row["external_visible_from"]);
    floors.actorId = readActorId(row);
    floors.membershipClass = JsonRead::text(row, "membership_class");
    return floors;
}

bool SeatFloors::canView(const std::optional<QString>& audience, Instant at,
                         const std::optional<QStringList>& privateTo) const
{
    const QString plane = audience.value_or(QStringLiteral("internal"));
    std::optional<Instant> floor;
    if (plane == QLatin1String("internal")) {
        floor = internalVisibleFrom;
    } else if (plane == QLatin1String("external")) {
        floor = externalVisibleFrom;
    } else if (plane == QLatin1String("private")) {
        if (actorId && privateTo && privateTo->contains(*actorId)) {
            if (membershipClass == QLatin1String("external"))
                floor = externalVisibleFrom;
            else if (membershipClass == QLatin1String("internal"))
                floor = internalVisibleFrom;
            else
                floor = internalVisibleFrom ? internalVisibleFrom : externalVisibleFrom;
        }
    }
    if (!floor)
        return false;
    return !(at < *floor);
}

} // namespace tolvik
