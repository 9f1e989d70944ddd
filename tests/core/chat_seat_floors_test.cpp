#include "core/chat/seat_floors.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant seatUtc(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

} // namespace

TEST(SeatFloors, FromRowNeedsBothKeysAndReadsMarkers)
{
    EXPECT_FALSE(SeatFloors::fromRow(Json{{"internal_visible_from", "-infinity"}}));

    const auto nulls = SeatFloors::fromRow(Json{{"internal_visible_from", nullptr}, {"external_visible_from", nullptr}});
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->internalVisibleFrom, std::nullopt);
    EXPECT_EQ(nulls->externalVisibleFrom, std::nullopt);

    const auto floors = SeatFloors::fromRow(Json{{"internal_visible_from", " -INFINITY "},
                                                 {"external_visible_from", "2025-03-01T10:00:00+01:00"},
                                                 {"user_id", "u1"},
                                                 {"membership_class", "external"}});
    ASSERT_TRUE(floors);
    EXPECT_EQ(floors->internalVisibleFrom, seatFloorOpen());
    EXPECT_EQ(floors->externalVisibleFrom, seatUtc("2025-03-01T09:00:00Z"));
    EXPECT_EQ(floors->actorId, QStringLiteral("u1"));
    EXPECT_EQ(floors->membershipClass, QStringLiteral("external"));

    const auto closed = SeatFloors::fromRow(Json{{"internal_visible_from", "infinity"},
                                                 {"external_visible_from", "not a time"}});
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->internalVisibleFrom, std::nullopt);
    EXPECT_EQ(closed->externalVisibleFrom, std::nullopt);
}

TEST(SeatFloors, WireForm)
{
    EXPECT_EQ(seatFloorToWire(std::nullopt), QStringLiteral("infinity"));
    EXPECT_EQ(seatFloorToWire(seatFloorOpen()), QStringLiteral("-infinity"));
    EXPECT_EQ(seatFloorToWire(seatUtc("2025-03-01T10:00:00Z")), QStringLiteral("2025-03-01T10:00:00.000Z"));
    EXPECT_EQ(seatFloorOpen().millis(), -8640000000000000LL);
}

TEST(SeatFloors, CanViewByAudiencePlane)
{
    const Instant floor = seatUtc("2025-03-01T10:00:00Z");
    const Instant before = seatUtc("2025-03-01T09:59:59Z");
    SeatFloors seat;
    seat.internalVisibleFrom = floor;
    seat.externalVisibleFrom = seatFloorOpen();
    seat.actorId = QStringLiteral("me");

    EXPECT_TRUE(seat.canView(std::nullopt, floor));
    EXPECT_FALSE(seat.canView(std::nullopt, before));
    EXPECT_TRUE(seat.canView(QStringLiteral("external"), before));
    EXPECT_FALSE(seat.canView(QStringLiteral("broadcast"), floor));
    // Private: only when addressed to the seat.
    EXPECT_FALSE(seat.canView(QStringLiteral("private"), floor, QStringList{"other"}));
    EXPECT_FALSE(seat.canView(QStringLiteral("private"), floor, std::nullopt));
    EXPECT_TRUE(seat.canView(QStringLiteral("private"), floor, QStringList{"me"}));
    EXPECT_FALSE(seat.canView(QStringLiteral("private"), before, QStringList{"me"}));
    seat.membershipClass = QStringLiteral("external");
    EXPECT_TRUE(seat.canView(QStringLiteral("private"), before, QStringList{"me"}));

    // No internal floor and no class: falls back to the external floor.
    SeatFloors guest;
    guest.externalVisibleFrom = floor;
    guest.actorId = QStringLiteral("g");
    EXPECT_TRUE(guest.canView(QStringLiteral("private"), floor, QStringList{"g"}));
    EXPECT_FALSE(guest.canView(QStringLiteral("internal"), floor));
}

} // namespace tolvik
