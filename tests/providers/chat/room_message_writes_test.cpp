#include "providers/chat/sends/room_message_writes.h"

#include "chat_state_backend_fixture.h"

#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "support/pump_until.h"
#include "support/record_ids.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {
namespace {

const QString kWritesRoom = QStringLiteral("room-w");

class RoomMessageWritesTest : public test::ChatStateBackendTest
{
protected:
    ChatMessage row(const char* id, const char* createdAt, std::optional<QString> home = kWritesRoom)
    {
        return message(QString::fromLatin1(id), *home, 1, createdAt);
    }
    void openWith(const QList<ChatMessage>& list)
    {
        selectedChatId = kWritesRoom;
        openRoomId = kWritesRoom;
        messages.setActiveMessages(list);
    }
    QStringList openIds() const { return test::idsOf(messages.state().messages); }
    QStringList cachedIds() const { return test::idsOf(lists.state().messagesByChatId.value(kWritesRoom)); }
};

TEST_F(RoomMessageWritesTest, RemovalsLeaveEveryViewAndAreAnnounced)
{
    ChatMessage placed = row("placed", "2025-03-01T10:01:00Z", QStringLiteral("room-home"));
    placed.placementSeqId = 2;
    const QList<ChatMessage> held{row("native", "2025-03-01T10:00:00Z"), placed};
    lists.setCacheFor(kWritesRoom, held);
    openWith(held);
    stores->getOrSeedDmStore(kWritesRoom, held);

    // Placed only: a message whose home is this room stays, the notice still goes out.
    writes->removeMessagesFromRoom(kWritesRoom, {QStringLiteral("native")}, true);
    EXPECT_EQ(cachedIds(), (QStringList{"native", "placed"}));
    ASSERT_EQ(removals.size(), 1);
    EXPECT_TRUE(removals[0].placedOnly);

    writes->removeMessagesFromRoom(kWritesRoom, {});
    EXPECT_EQ(removals.size(), 1) << "no ids, no notice";

    writes->removeMessagesFromRoom(kWritesRoom, {QStringLiteral("native"), QStringLiteral("placed")}, true);
    EXPECT_EQ(cachedIds(), QStringList{"native"});
    EXPECT_EQ(openIds(), QStringList{"native"});
    EXPECT_FALSE(stores->storeFor(kWritesRoom)->contains(QStringLiteral("placed")));

    test::waitForTask(cache->messages().saveMessages({held[0]}));
    writes->dropHiddenForMe(kWritesRoom, {QStringLiteral("native")});
    EXPECT_TRUE(cachedIds().isEmpty());
    EXPECT_TRUE(openIds().isEmpty());
    EXPECT_TRUE(test::pumpUntil([&] {
        return !test::waitForTask(cache->messages().getMessageById(QStringLiteral("native"))).has_value();
    }));
}

TEST_F(RoomMessageWritesTest, AddingNeedsARoomHeldSomewhere)
{
    const ChatMessage first = row("m1", "2025-03-01T10:00:00Z");
    EXPECT_FALSE(writes->addMessagesToRoom(kWritesRoom, {first}));
    EXPECT_FALSE(lists.state().messagesByChatId.contains(kWritesRoom));
    EXPECT_FALSE(stores->storeFor(kWritesRoom));

    // Open but not cached: the open list is the base.
    openWith({first});
    ChatMessage second = row("m2", "2025-03-01T10:01:00Z");
    second.serverSeqId = 2;
    EXPECT_TRUE(writes->addMessagesToRoom(kWritesRoom, {second}));
    EXPECT_EQ(cachedIds(), (QStringList{"m1", "m2"}));
    EXPECT_EQ(openIds(), (QStringList{"m1", "m2"}));
    EXPECT_FALSE(writes->addMessagesToRoom(kWritesRoom, {}));
}

TEST_F(RoomMessageWritesTest, InjectedMessagesKeepTheOpenListInTimeOrder)
{
    openWith({row("a", "2025-03-01T10:00:00Z"), row("c", "2025-03-01T10:02:00Z")});
    writes->injectMessage(kWritesRoom, row("b", "2025-03-01T10:01:00Z"));
    EXPECT_EQ(openIds(), (QStringList{"a", "b", "c"})) << "older than the last row: sorted";
    writes->injectMessage(kWritesRoom, row("d", "2025-03-01T10:03:00Z"));
    EXPECT_EQ(openIds(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(previewUpdates, (QStringList{kWritesRoom + "/b", kWritesRoom + "/d"}));

    writes->injectMessage(kWritesRoom, row("a", "2025-03-01T10:00:00Z"));
    EXPECT_EQ(previewUpdates.size(), 2) << "already shown: the room's preview stays";
}

TEST_F(RoomMessageWritesTest, AServerRowIsAppliedOnlyWhenItReadsAsAMessage)
{
    const ChatMessage held = row("m1", "2025-03-01T10:00:00Z");
    openWith({held});
    stores->getOrSeedDmStore(kWritesRoom, {held});

    const QList<Json> unreadable{Json::array(), Json{{"id", "m2"}}, Json{{"created_at", "2025-03-01T10:01:00Z"}}};
    for (const Json& body : unreadable)
        writes->applyServerMessageUpdate(kWritesRoom, body);
    EXPECT_FALSE(stores->storeFor(kWritesRoom)->contains(QStringLiteral("m2")));
    EXPECT_EQ(openIds(), QStringList{"m1"});

    const Json analysed{{"id", "m2"},
                        {"chat_room_id", kWritesRoom.toStdString()},
                        {"content", "the analysis"},
                        {"created_at", "2025-03-01T10:01:00Z"}};
    writes->applyServerMessageUpdate(kWritesRoom, analysed);
    EXPECT_TRUE(stores->storeFor(kWritesRoom)->contains(QStringLiteral("m2")));
    EXPECT_EQ(openIds(), (QStringList{"m1", "m2"}));
}

TEST_F(RoomMessageWritesTest, ServerMetadataIsAdoptedOnlyWhenItCarriesSomethingNew)
{
    ChatMessage held = row("m1", "2025-03-01T10:00:00Z");
    held.metadata = Json{{"k", 1}};
    held.localFilePath = QStringLiteral("/tmp/local.png");
    lists.setCacheFor(kWritesRoom, {held});

    ChatMessage unsequenced = held;
    unsequenced.serverSeqId.reset();
    unsequenced.metadata = Json{{"k", 2}};
    writes->adoptServerMetadata(kWritesRoom, held, unsequenced);
    writes->adoptServerMetadata(kWritesRoom, held, held);
    EXPECT_EQ(lists.state().messagesByChatId.value(kWritesRoom).first().metadata, held.metadata);

    ChatMessage echo = held;
    echo.metadata = Json{{"k", 2}};
    echo.localFilePath.reset();
    writes->adoptServerMetadata(kWritesRoom, held, echo);
    const ChatMessage adopted = lists.state().messagesByChatId.value(kWritesRoom).first();
    EXPECT_EQ(adopted.metadata, echo.metadata);
    EXPECT_EQ(adopted.localFilePath, held.localFilePath) << "the row's local fields stay";
}

TEST_F(RoomMessageWritesTest, AMergeKeepsTimeOrderWhereverTheArrivalsFall)
{
    const QList<ChatMessage> held{row("a", "2025-03-01T10:00:00Z"), row("c", "2025-03-01T10:02:00Z")};
    struct Case
    {
        const char* what;
        QList<ChatMessage> incoming;
        QStringList ids;
    };
    ChatMessage readCopy = row("c", "2025-03-01T10:02:00Z");
    readCopy.isRead = true;
    const QList<Case> cases{
        {"after the last", {row("d", "2025-03-01T10:03:00Z"), row("e", "2025-03-01T10:04:00Z")}, {"a", "c", "d", "e"}},
        {"between", {row("b", "2025-03-01T10:01:00Z")}, {"a", "b", "c"}},
        {"newest first", {row("e", "2025-03-01T10:04:00Z"), row("d", "2025-03-01T10:03:00Z")}, {"a", "c", "d", "e"}},
        {"a known one", {readCopy}, {"a", "c"}},
    };
    for (const Case& c : cases) {
        const QList<ChatMessage> merged = mergeMessagesById(held, c.incoming);
        EXPECT_EQ(test::idsOf(merged), c.ids) << c.what;
    }
    EXPECT_TRUE(mergeMessagesById(held, {readCopy}).last().isRead);
    EXPECT_EQ(test::idsOf(held), (QStringList{"a", "c"})) << "the held list stays as it was";
}

TEST_F(RoomMessageWritesTest, HistoryIsTrimmedOnlyWhenTheUsersFloorsRise)
{
    const QList<ChatMessage> held{row("old", "2025-03-01T09:00:00Z"), row("new", "2025-03-01T11:00:00Z")};
    lists.setCacheFor(kWritesRoom, held);
    openWith(held);
    test::waitForTask(cache->messages().saveMessages(held));
    const auto seatFrom = [&](const char* from) {
        ChatParticipant me;
        me.id = alice.userId;
        me.name = QStringLiteral("Alice");
        me.seatFloors = SeatFloors{at(from), at(from), alice.userId, QStringLiteral("internal")};
        return QMap<QString, QList<ChatParticipant>>{{kWritesRoom, {me}}};
    };

    const QMap<QString, QList<ChatParticipant>> early = seatFrom("2025-03-01T08:00:00Z");
    writes->holdHistoryToSeats(early, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(cachedIds(), (QStringList{"old", "new"})) << "floors below every row trim nothing";

    const QMap<QString, QList<ChatParticipant>> raised = seatFrom("2025-03-01T10:00:00Z");
    writes->holdHistoryToSeats(raised, {});
    EXPECT_EQ(cachedIds(), (QStringList{"old", "new"})) << "trimmed after the current task";
    EXPECT_TRUE(test::pumpUntil([&] { return cachedIds() == QStringList{"new"}; }));
    EXPECT_EQ(openIds(), QStringList{"new"});
    EXPECT_TRUE(test::pumpUntil([&] {
        return !test::waitForTask(cache->messages().getMessageById(QStringLiteral("old"))).has_value();
    }));

    // The same floors again (another roster object) trim nothing new.
    lists.setCacheFor(kWritesRoom, held);
    writes->holdHistoryToSeats(seatFrom("2025-03-01T10:00:00Z"), {});
    QCoreApplication::processEvents();
    EXPECT_EQ(cachedIds(), (QStringList{"old", "new"}));
}

// A state judges again only the rosters that are other lists than last time, but the
// open room and the room open before are judged always: their floors came from the open
// roster, and the room left goes back to its own roster's floors.
TEST_F(RoomMessageWritesTest, EachStateJudgesTheChangedRostersAndTheOpenRooms)
{
    const auto seat = [&](const char* from) {
        ChatParticipant me;
        me.id = alice.userId;
        me.name = QStringLiteral("Alice");
        me.seatFloors = SeatFloors{at(from), at(from), alice.userId, QStringLiteral("internal")};
        return me;
    };
    const QString a = QStringLiteral("room-a");
    const QString b = QStringLiteral("room-b");
    const QString c = QStringLiteral("room-c");
    const ChatParticipant early = seat("2025-03-01T08:00:00Z");
    const ChatParticipant later = seat("2025-03-01T09:00:00Z");
    const auto floorsOf = [&](const QString& room) { return writes->seatFloorsByChat().value(room); };
    openRoomId = std::nullopt;

    QMap<QString, QList<ChatParticipant>> rosters{{a, {early}}, {b, {early}}, {c, {early}}};
    writes->holdHistoryToSeats(rosters, {});
    for (const QString& room : {a, b, c})
        EXPECT_EQ(floorsOf(room), *early.seatFloors) << qPrintable(room);

    // Another list for b; a and c keep theirs.
    rosters.insert(b, {later});
    writes->holdHistoryToSeats(rosters, {});
    EXPECT_EQ(floorsOf(b), *later.seatFloors);
    EXPECT_EQ(floorsOf(a), *early.seatFloors);

    // The open room takes the open roster's floors though its listed roster is the same list,
    openRoomId = a;
    writes->holdHistoryToSeats(rosters, {later});
    EXPECT_EQ(floorsOf(a), *later.seatFloors);
    // and once another room is open, its own roster's floors again.
    openRoomId = c;
    writes->holdHistoryToSeats(rosters, {seat("2025-03-01T10:00:00Z")});
    EXPECT_EQ(floorsOf(a), *early.seatFloors);
    EXPECT_EQ(floorsOf(c), *seat("2025-03-01T10:00:00Z").seatFloors);
    QCoreApplication::processEvents();
}

TEST_F(RoomMessageWritesTest, StoredSeatsTrimCachedListsOfRoomsWithoutFloorsYet)
{
    const QList<ChatMessage> held{row("old", "2025-03-01T09:00:00Z"), row("new", "2025-03-01T11:00:00Z")};
    const QList<ChatMessage> otherHeld{message(QStringLiteral("o-old"), QStringLiteral("room-o"), 1, "2025-03-01T09:00:00Z")};
    lists.setCacheFor(kWritesRoom, held);
    lists.setCacheFor(QStringLiteral("room-o"), otherHeld);
    ChatParticipant me;
    me.id = alice.userId;
    me.name = QStringLiteral("Alice");
    me.seatFloors = SeatFloors{at("2025-03-01T10:00:00Z"), at("2025-03-01T10:00:00Z"), alice.userId,
                               QStringLiteral("internal")};
    for (const QString& roomId : {kWritesRoom, QStringLiteral("room-o")})
        test::waitForTask(cache->participants().saveParticipants(roomId, {me}));
    // Floors already held for room-o (from its roster) stay as they are.
    ChatParticipant early = me;
    early.seatFloors = SeatFloors{at("2025-03-01T08:00:00Z"), at("2025-03-01T08:00:00Z"), alice.userId,
                                  QStringLiteral("internal")};
    writes->holdHistoryToSeats({{QStringLiteral("room-o"), {early}}}, {});
    QCoreApplication::processEvents();

    test::waitForTask(writes->holdCacheToStoredSeats(alice.userId));

    EXPECT_EQ(cachedIds(), QStringList{"new"});
    EXPECT_EQ(test::idsOf(lists.state().messagesByChatId.value(QStringLiteral("room-o"))), QStringList{"o-old"});
    EXPECT_EQ(writes->seatFloorsByChat().value(QStringLiteral("room-o")), *early.seatFloors);
}

} // namespace
} // namespace tolvik
