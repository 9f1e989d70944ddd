#include "core/chat/seat_floors.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/seat_floor_rules.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant seatUtc(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

ChatMessage seatMessage(const QString& id, const char* createdAt, const QString& audience = QStringLiteral("internal"))
{
    ChatMessage message;
    message.id = id;
    message.createdAt = seatUtc(createdAt);
    message.audience = audience;
    return message;
}

QStringList seatIds(const QList<ChatMessage>& messages)
{
    QStringList ids;
    for (const ChatMessage& message : messages)
        ids.append(message.id);
    return ids;
}

} // namespace

TEST(SeatFloors, ParsesFloorValues)
{
    const struct
    {
        Json value;
        std::optional<Instant> floor;
    } cases[] = {
        {" -Infinity ", seatFloorOpen()},
        {"infinity", std::nullopt},
        {" INFINITY", std::nullopt},
        {42, std::nullopt},
        {nullptr, std::nullopt},
        {"yesterday", std::nullopt},
        {"2025-03-01T12:00:00.250Z", seatUtc("2025-03-01T12:00:00.250Z")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSeatFloor(c.value), c.floor) << c.value.dump();
    // What is written reads back the same.
    for (const auto& floor : {std::optional<Instant>(seatFloorOpen()), std::optional<Instant>(),
                              std::optional<Instant>(seatUtc("2025-03-01T12:00:00.000123Z"))})
        EXPECT_EQ(parseSeatFloor(Json(seatFloorToWire(floor).toStdString())), floor);
}

TEST(SeatFloors, RetainsByAudienceAtMovedOrCreatedTime)
{
    SeatFloors seat;
    seat.internalVisibleFrom = seatUtc("2025-03-01T12:00:00Z");
    seat.externalVisibleFrom = seatFloorOpen();
    seat.actorId = QStringLiteral("me");

    ChatMessage atNoon = seatMessage(QStringLiteral("noon"), "2025-03-01T12:00:00Z");
    ChatMessage justBefore = seatMessage(QStringLiteral("early"), "2025-03-01T11:59:59.999Z");
    ChatMessage external = seatMessage(QStringLiteral("ext"), "2020-01-01T00:00:00Z", QStringLiteral("external"));
    ChatMessage movedIn = seatMessage(QStringLiteral("moved"), "2020-01-01T00:00:00Z");
    movedIn.movedAt = seatUtc("2025-03-02T00:00:00Z");
    ChatMessage movedOld = seatMessage(QStringLiteral("movedOld"), "2025-03-03T00:00:00Z");
    movedOld.movedAt = seatUtc("2025-02-01T00:00:00Z");
    ChatMessage pending = seatMessage(QStringLiteral("pending"), "2000-01-01T00:00:00Z");
    pending.isOptimistic = true;
    ChatMessage privateOther = seatMessage(QStringLiteral("privOther"), "2025-03-05T00:00:00Z", QStringLiteral("private"));
    privateOther.privateTo = QStringList{QStringLiteral("someone")};
    ChatMessage privateMine = seatMessage(QStringLiteral("privMine"), "2025-03-05T00:00:00Z", QStringLiteral("private"));
    privateMine.privateTo = QStringList{QStringLiteral("someone"), QStringLiteral("me")};

    const QList<ChatMessage> all{justBefore, atNoon, external, movedIn, movedOld, pending, privateOther, privateMine};
    EXPECT_EQ(seatIds(retainReadable(all, seat)),
              (QStringList{"noon", "ext", "moved", "pending", "privMine"}));

    // Every floor open: a private message that does not list the viewer still stays hidden.
    SeatFloors open = seat;
    open.internalVisibleFrom = seatFloorOpen();
    EXPECT_FALSE(seatRetains(open, privateOther));
    EXPECT_TRUE(seatRetains(open, justBefore));

    // Nothing dropped: the same list comes back, not a copy.
    const QList<ChatMessage> readable{atNoon, external};
    EXPECT_TRUE(retainReadable(readable, seat).isSharedWith(readable));

    // A seat whose floors are both none sees only what is not yet confirmed.
    SeatFloors closed;
    EXPECT_EQ(seatIds(retainReadable(all, closed)), QStringList{"pending"});
}

TEST(SeatFloors, ViewerFloorsPreviewsAndThreadLocks)
{
    SeatFloors mine;
    mine.internalVisibleFrom = seatUtc("2025-03-01T12:00:00Z");
    mine.externalVisibleFrom = seatFloorOpen();
    ChatParticipant other;
    other.id = QStringLiteral("other");
    ChatParticipant me;
    me.id = QStringLiteral("me");
    me.seatFloors = mine;
    const QList<ChatParticipant> roster{other, me};
    EXPECT_EQ(viewerSeatFloors(roster, QStringLiteral("me")), mine);
    EXPECT_EQ(viewerSeatFloors(roster, QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(viewerSeatFloors(std::nullopt, QStringLiteral("me")), std::nullopt);
    EXPECT_EQ(viewerSeatFloors(roster, std::nullopt), std::nullopt);
    EXPECT_EQ(qHash(mine), qHash(*viewerSeatFloors(roster, QStringLiteral("me"))));

    ChatRoom room;
    EXPECT_FALSE(isPreviewHidden(room, mine)) << "no last message";
    room.lastMessageAt = seatUtc("2025-03-01T11:00:00Z");
    EXPECT_FALSE(isPreviewHidden(room, std::nullopt));
    EXPECT_TRUE(isPreviewHidden(room, mine)) << "predates the seat";
    EXPECT_TRUE(isThreadLocked(room, mine));
    room.lastMessageAudience = QStringLiteral("external");
    EXPECT_FALSE(isPreviewHidden(room, mine)) << "the audience's own floor decides";
    room.lastMessageAudience = QStringLiteral("private");
    room.lastMessageAt = seatUtc("2025-03-09T00:00:00Z");
    EXPECT_TRUE(isPreviewHidden(room, mine)) << "a private last message is hidden";
    EXPECT_FALSE(isThreadLocked(room, mine));

    // Without an internal floor the external one decides whether a time predates the seat.
    SeatFloors guest;
    guest.externalVisibleFrom = seatUtc("2025-03-01T12:00:00Z");
    ChatRoom thread;
    thread.lastMessageAt = seatUtc("2025-03-01T12:00:00Z");
    EXPECT_FALSE(isThreadLocked(thread, guest));
    EXPECT_TRUE(isThreadLocked(thread, SeatFloors{}));
    EXPECT_FALSE(isThreadLocked(ChatRoom{}, guest));
}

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
