#include "services/chat/data/room_summaries.h"

#include "models/chat/rooms/chat_room.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

Instant summariesAt(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

ChatRoom summariesRoom(const QString& id, std::optional<Instant> leftAt = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.createdAt = summariesAt("2026-01-01T00:00:00Z");
    room.updatedAt = room.createdAt;
    room.leftAt = leftAt;
    return room;
}

Json summariesRow(const char* id, const char* updatedAt = "2026-01-02T00:00:00Z")
{
    return Json{{"id", id}, {"type", "group"}, {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", updatedAt}};
}

QStringList summariesIds(const QList<ChatRoom>& rooms)
{
    QStringList ids;
    for (const ChatRoom& room : rooms)
        ids.append(room.id);
    return ids;
}

// A reader over scripted pages that records the queries it was asked.
struct ScriptedSummaries
{
    QList<Json> pages;
    QList<QUrlQuery> asked;

    RoomSummariesReader reader()
    {
        return RoomSummariesReader(QStringLiteral("http://127.0.0.1:1"), [this](QUrl url) -> QCoro::Task<Json> {
            EXPECT_EQ(url.path(), QStringLiteral("/api/v1/chat/rooms/summaries"));
            asked.append(QUrlQuery(url));
            if (pages.isEmpty())
                throw std::runtime_error("no more pages");
            co_return pages.takeFirst();
        });
    }
};

TEST(RoomSummariesReader, DeltaPagesUntilTheServerStopsOrRepeatsItself)
{
    ScriptedSummaries script;
    script.pages = {
        Json{{"rooms", Json::array({summariesRow("a"), 7})}, {"has_more", true},
             {"next_after", "2026-01-02T00:00:00Z"}, {"next_after_id", "a"}},
        // The same cursor again: this page is the last one read.
        Json{{"rooms", Json::array({summariesRow("b")})}, {"has_more", true},
             {"next_after", "2026-01-02T00:00:00Z"}, {"next_after_id", "a"},
             {"seats", Json::array({Json{{"chat_id", "b"}, {"is_muted", true}}, Json{{"chat_id", 3}}, "x"})},
             {"live_room_ids", Json::array({"b", 4, "a"})}},
    };
    const RoomDelta delta = test::waitForTask(script.reader().changedSince(QStringLiteral("2026-01-01T00:00:00+01:00")));
    ASSERT_EQ(script.asked.size(), 2);
    EXPECT_EQ(script.asked[0].queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
    EXPECT_EQ(script.asked[0].queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded),
              QStringLiteral("2026-01-01T00:00:00+01:00"));
    EXPECT_FALSE(script.asked[0].hasQueryItem(QStringLiteral("after_id")));
    EXPECT_EQ(script.asked[1].queryItemValue(QStringLiteral("after_id")), QStringLiteral("a"));
    EXPECT_EQ(delta.rooms.size(), 2u);
    EXPECT_EQ(delta.seats.keys(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(delta.liveRoomIds, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(delta.nextAfter, QStringLiteral("2026-01-02T00:00:00Z"));
    EXPECT_EQ(delta.nextAfterId, QStringLiteral("a"));
}

TEST(RoomSummariesReader, DeltaCursorWithoutNextAfter)
{
    // One page, nothing after it: no cursor to store, the given id is kept.
    ScriptedSummaries script;
    script.pages = {Json{{"rooms", Json::array()}, {"has_more", false}}};
    RoomDelta delta = test::waitForTask(script.reader().changedSince(QStringLiteral("T0"), QStringLiteral("id0")));
    EXPECT_EQ(delta.nextAfter, std::nullopt);
    EXPECT_EQ(delta.nextAfterId, QStringLiteral("id0"));

    // A second page without "next_after": the after of that page is the cursor.
    script.pages = {Json{{"has_more", true}, {"next_after", "T1"}, {"next_after_id", "r1"}}, Json{{"has_more", false}}};
    delta = test::waitForTask(script.reader().changedSince(QStringLiteral("T0")));
    EXPECT_EQ(delta.nextAfter, QStringLiteral("T1"));
    EXPECT_EQ(delta.nextAfterId, QStringLiteral("r1"));

    // A failed page fails the whole read.
    script.pages = {Json{{"has_more", true}, {"next_after", "T2"}}};
    EXPECT_THROW(test::waitForTask(script.reader().changedSince(QStringLiteral("T0"))), std::runtime_error);
}

TEST(RoomSummariesReader, FullReadFollowsTheCursorAndStopsWhenItRepeats)
{
    ScriptedSummaries script;
    script.pages = {
        Json{{"rooms", Json::array({summariesRow("a")})}, {"has_more", true}, {"next_cursor_id", "a"}, {"next_cursor", 5}},
        Json{{"rooms", Json::array({summariesRow("b")})}, {"has_more", true}, {"next_cursor_id", "b"}, {"next_cursor", "T"}},
        Json{{"rooms", Json::array({summariesRow("c")})}, {"has_more", true}, {"next_cursor_id", "b"}, {"next_cursor", "T"}},
    };
    const std::vector<Json> rooms = test::waitForTask(script.reader().listAll());
    EXPECT_EQ(rooms.size(), 3u);
    ASSERT_EQ(script.asked.size(), 3);
    EXPECT_FALSE(script.asked[0].hasQueryItem(QStringLiteral("cursor_id")));
    EXPECT_EQ(script.asked[1].queryItemValue(QStringLiteral("cursor_id")), QStringLiteral("a"));
    EXPECT_FALSE(script.asked[1].hasQueryItem(QStringLiteral("cursor"))) << "a cursor that is not text is not sent";
    EXPECT_EQ(script.asked[2].queryItemValue(QStringLiteral("cursor")), QStringLiteral("T"));
}

TEST(RoomsAfterDelta, LiveRoomsFirstThenDepartedOnesAndUnreadableRowsReported)
{
    const QList<ChatRoom> cached = {summariesRoom(QStringLiteral("gone")),
                                    summariesRoom(QStringLiteral("left"), summariesAt("2026-01-01T05:00:00Z")),
                                    summariesRoom(QStringLiteral("live-left"), summariesAt("2026-01-01T05:00:00Z")),
                                    summariesRoom(QStringLiteral("kept"))};
    RoomDelta delta;
    delta.rooms = {summariesRow("fresh", "2026-01-03T00:00:00Z"), Json{{"id", "broken"}}};
    delta.liveRoomIds = {QStringLiteral("fresh"), QStringLiteral("live-left"), QStringLiteral("kept"),
                         QStringLiteral("deleted")};
    delta.seats.insert(QStringLiteral("deleted"), Json{{"chat_id", "deleted"}, {"deleted_at", "2026-01-01T00:00:00Z"}});

    QStringList unreadable;
    const auto merged = roomsAfterDelta(cached, delta, [&](const Json& row, const std::exception&) {
        unreadable.append(QString::fromStdString(row.value("id", std::string())));
    });
    ASSERT_TRUE(merged);
    EXPECT_EQ(summariesIds(*merged), (QStringList{"fresh", "live-left", "kept", "left"}));
    EXPECT_EQ(unreadable, QStringList{QStringLiteral("broken")});

    // A live id nobody knows, without a deleted seat: the delta does not fit.
    delta.seats.clear();
    EXPECT_EQ(roomsAfterDelta(cached, delta, {}), std::nullopt);
    delta.seats.insert(QStringLiteral("deleted"), Json{{"chat_id", "deleted"}, {"deleted_at", nullptr}});
    EXPECT_EQ(roomsAfterDelta(cached, delta, {}), std::nullopt);
}

TEST(RoomSummaries, DeltaCursorIsTheLatestActivityInUtc)
{
    ChatRoom room = summariesRoom(QStringLiteral("r"));
    room.updatedAt = *parseIsoStrict(u"2026-03-01T12:00:00+02:00");
    room.viewerLastActivityAt = *parseIsoStrict(u"2026-03-01T12:05:00+02:00");
    ChatRoom older = summariesRoom(QStringLiteral("o"));
    older.updatedAt = summariesAt("2026-03-01T09:00:00Z");
    const std::optional<QString> cursor = deltaCursorFor({older, room});
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(cursor->startsWith(QStringLiteral("2026-03-01T10:05:00"))) << cursor->toStdString();
    EXPECT_TRUE(cursor->endsWith(QLatin1Char('Z')));
    EXPECT_EQ(deltaCursorFor({}), std::nullopt);
}

TEST(RoomSummaries, ViewerFloorsGoOnlyToTheViewersMember)
{
    QMap<QString, Json> seats;
    seats.insert(QStringLiteral("r1"), Json{{"chat_id", "r1"}, {"internal_visible_from", "-infinity"},
                                            {"external_visible_from", "infinity"}});
    seats.insert(QStringLiteral("r2"), Json{{"chat_id", "r2"}, {"is_muted", true}});
    const QHash<QString, SeatFloors> floors = viewerFloorsFromSeats(seats, QStringLiteral("me"));
    ASSERT_EQ(floors.keys(), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(floors[QStringLiteral("r1")].actorId, QStringLiteral("me"));

    ChatParticipant me;
    me.id = QStringLiteral("me");
    me.membershipClass = QStringLiteral("external");
    ChatParticipant other;
    other.id = QStringLiteral("other");
    RosterMap rosters;
    rosters.insert(QStringLiteral("r1"), {other, me});
    rosters.insert(QStringLiteral("r3"), {me});

    const RosterMap same = withViewerFloors(rosters, QStringLiteral("me"), {});
    EXPECT_TRUE(same.isSharedWith(rosters)) << "no floors answer the very same map";

    const RosterMap floored = withViewerFloors(rosters, QStringLiteral("me"), floors);
    EXPECT_EQ(floored[QStringLiteral("r1")][0], other);
    ASSERT_TRUE(floored[QStringLiteral("r1")][1].seatFloors);
    EXPECT_EQ(floored[QStringLiteral("r1")][1].seatFloors->membershipClass, QStringLiteral("external"));
    EXPECT_EQ(floored[QStringLiteral("r1")][1].seatFloors->internalVisibleFrom, seatFloorOpen());
    EXPECT_FALSE(floored[QStringLiteral("r3")][0].seatFloors);
}

TEST(RoomSummaries, ParticipantIdsAfterRoster)
{
    ChatRoom direct = summariesRoom(QStringLiteral("d"));
    direct.type = ChatRoomType::direct;
    ChatRoom cached = direct;
    cached.participantIds = {QStringLiteral("me"), QStringLiteral("peer")};
    ChatParticipant me;
    me.id = QStringLiteral("me");
    ChatParticipant agent;
    agent.id = QStringLiteral("bot");
    agent.actorKind = QStringLiteral("agent");
    ChatParticipant person;
    person.id = QStringLiteral("friend");

    EXPECT_EQ(participantIdsAfterRoster(cached, direct, std::nullopt, QStringLiteral("me")), cached.participantIds);
    EXPECT_EQ(participantIdsAfterRoster(std::nullopt, direct, QList<ChatParticipant>{}, QStringLiteral("me")), std::nullopt);
    // The roster came back without the other person: the cached one stays.
    EXPECT_EQ(participantIdsAfterRoster(cached, direct, QList<ChatParticipant>{me, agent}, QStringLiteral("me")),
              (QStringList{"me", "bot", "peer"}));
    EXPECT_EQ(participantIdsAfterRoster(cached, direct, QList<ChatParticipant>{me, person}, QStringLiteral("me")),
              (QStringList{"me", "friend"}));
    ChatRoom group = direct;
    group.type = ChatRoomType::group;
    EXPECT_EQ(participantIdsAfterRoster(cached, group, QList<ChatParticipant>{me, agent}, QStringLiteral("me")),
              (QStringList{"me", "bot"}));
}

TEST(RoomSummaries, DepartedAndOpenedRooms)
{
    const QList<ChatRoom> rooms = {summariesRoom(QStringLiteral("a"))};
    ChatRoom left = summariesRoom(QStringLiteral("b"), summariesAt("2026-02-01T00:00:00Z"));
    left.teamId = QStringLiteral("t1");
    ChatRoom elsewhere = summariesRoom(QStringLiteral("c"), summariesAt("2026-02-01T00:00:00Z"));
    elsewhere.teamId = QStringLiteral("t2");
    ChatRoom latest = summariesRoom(QStringLiteral("b"));
    latest.name = QStringLiteral("newer name");
    QMap<QString, ChatRoom> latestById;
    latestById.insert(latest.id, latest);

    const QList<ChatRoom> withDeparted = withDepartedRooms(
        rooms, {left, elsewhere, summariesRoom(QStringLiteral("a"))},
        [](const std::optional<QString>& team) { return team != QStringLiteral("t2"); }, latestById);
    EXPECT_EQ(summariesIds(withDeparted), (QStringList{"a", "b"}));
    EXPECT_EQ(withDeparted[1].name, QStringLiteral("newer name"));
    EXPECT_EQ(withDeparted[1].leftAt, left.leftAt);

    EXPECT_TRUE(withOpenedRoom(rooms, summariesRoom(QStringLiteral("a"))).isSharedWith(rooms));
    EXPECT_EQ(summariesIds(withOpenedRoom(rooms, left)), (QStringList{"b", "a"}));
}

} // namespace
} // namespace tolvik
