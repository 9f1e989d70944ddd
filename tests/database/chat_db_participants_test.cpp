#include "database/chat_db_test_support.h"

#include "models/chat/rooms/chat_participant.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

ChatParticipant chatDbMember(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    p.isOnline = false;
    p.isTyping = false;
    p.isMuted = false;
    p.isPinned = false;
    p.isOrchestrator = false;
    return p;
}

} // namespace

class ChatDbParticipants : public test::ChatDbTest
{
protected:
    QList<ChatParticipant> roster(const QString& room) { return test::waitForTask(helper().participants().getParticipants(room)); }
};

TEST_F(ChatDbParticipants, SeatFloorsAndFieldsRoundTrip)
{
    ChatParticipant agent = chatDbMember(QStringLiteral("agent-1"), QStringLiteral("Helper"));
    agent.actorKind = QStringLiteral("agent");
    agent.avatar = QStringLiteral("https://a/p.png");
    agent.isOnline = true;
    agent.lastSeen = test::chatDbAt("2026-01-01T10:00:00.5Z");
    agent.membershipClass = QStringLiteral("external");
    agent.accessLevel = QStringLiteral("view");
    agent.purposeBuiltSeat = true;
    agent.isOrchestrator = true;
    SeatFloors floors;
    floors.internalVisibleFrom = seatFloorOpen();
    floors.externalVisibleFrom = std::nullopt;
    floors.actorId = agent.id;
    floors.membershipClass = agent.membershipClass;
    agent.seatFloors = floors;

    ChatParticipant plain = chatDbMember(QStringLiteral("u1"), QStringLiteral("Ann"));
    plain.isPinned = true; // not stored
    plain.joinedAt = test::chatDbAt("2026-01-01T00:00:00Z");

    test::waitForTask(helper().participants().saveParticipants(QStringLiteral("r1"), {agent, plain}));
    EXPECT_EQ(texts(QStringLiteral("SELECT COALESCE(internal_visible_from, 'NULL') || ' ' || "
                                   "COALESCE(external_visible_from, 'NULL') FROM chat_participants ORDER BY actor_id")),
              (QStringList{"-infinity infinity", "NULL NULL"}));

    ChatParticipant expectedPlain = plain;
    expectedPlain.isPinned = false;
    expectedPlain.joinedAt = std::nullopt;
    EXPECT_EQ(roster(QStringLiteral("r1")), (QList<ChatParticipant>{agent, expectedPlain}));
}

TEST_F(ChatDbParticipants, ForgivingReadsOfOlderRows)
{
    writeCreatedAt(60, QStringLiteral(
        "INSERT INTO chat_participants (chat_id, actor_id, user_id, user_name, membership_class, access_level, "
        "internal_visible_from) VALUES ('r1', NULL, 'legacy', 'Old', 'internal', 'participate', '-infinity');"));
    const QList<ChatParticipant> members = roster(QStringLiteral("r1"));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members[0].id, QStringLiteral("legacy"));
    EXPECT_EQ(members[0].seatFloors, std::nullopt);
    EXPECT_TRUE(test::waitForTask(helper().participants().getViewerSeatFloors(QStringLiteral("legacy"))).isEmpty());
}

TEST_F(ChatDbParticipants, ReplacingARosterIsAllOrNothing)
{
    test::waitForTask(helper().participants().saveParticipants(QStringLiteral("r1"), {chatDbMember(QStringLiteral("u1"), QStringLiteral("Ann"))}));
    // A row that cannot be written must not leave the room without its old roster.
    exec(QStringLiteral("CREATE TRIGGER refuse_boom BEFORE INSERT ON chat_participants WHEN NEW.user_name = 'boom' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    test::waitForTask(helper().participants().saveParticipants(QStringLiteral("r1"), {chatDbMember(QStringLiteral("u2"), QStringLiteral("Bo")),
                                                                       chatDbMember(QStringLiteral("u3"), QStringLiteral("boom"))}));
    EXPECT_EQ(texts(QStringLiteral("SELECT actor_id FROM chat_participants")), QStringList{"u1"});

    test::waitForTask(helper().participants().saveParticipantsForRooms(
        {{QStringLiteral("r1"), {chatDbMember(QStringLiteral("u2"), QStringLiteral("Bo"))}},
         {QStringLiteral("r2"), {chatDbMember(QStringLiteral("u3"), QStringLiteral("boom"))}}}));
    EXPECT_EQ(texts(QStringLiteral("SELECT actor_id FROM chat_participants")), QStringList{"u1"});

    test::waitForTask(helper().participants().saveParticipants(QStringLiteral("r1"), {}));
    EXPECT_TRUE(roster(QStringLiteral("r1")).isEmpty());
}

TEST_F(ChatDbParticipants, ReadsRostersOfManyRoomsAcrossSlices)
{
    QStringList rooms;
    for (int i = 0; i < 1200; ++i)
        rooms.append(QStringLiteral("room-%1").arg(i));
    test::waitForTask(helper().participants().saveParticipantsForRooms(
        {{QStringLiteral("room-0"), {chatDbMember(QStringLiteral("a"), QStringLiteral("A")), chatDbMember(QStringLiteral("b"), QStringLiteral("B"))}},
         {QStringLiteral("room-700"), {chatDbMember(QStringLiteral("c"), QStringLiteral("C"))}},
         {QStringLiteral("room-1199"), {chatDbMember(QStringLiteral("d"), QStringLiteral("D"))}},
         {QStringLiteral("not-asked"), {chatDbMember(QStringLiteral("e"), QStringLiteral("E"))}}}));
    const auto rosters = test::waitForTask(helper().participants().getParticipantsForRooms(rooms));
    EXPECT_EQ(rosters.keys(), (QStringList{"room-0", "room-1199", "room-700"}));
    EXPECT_EQ(rosters.value(QStringLiteral("room-0")).size(), 2);
    EXPECT_EQ(rosters.value(QStringLiteral("room-1199")).first().name, QStringLiteral("D"));
}

// A start saves every room's roster as the service sent it: a room whose stored roster is
// already those rows is not written again, and every other one is replaced whole.
TEST_F(ChatDbParticipants, SavingRostersRewritesOnlyRoomsWhoseRowsDiffer)
{
    QList<QPair<QString, QList<ChatParticipant>>> rosters;
    for (int i = 0; i < 700; ++i) {
        const QString room = QStringLiteral("room-%1").arg(i);
        rosters.append({room, {chatDbMember(QStringLiteral("me"), QStringLiteral("Me")),
                               chatDbMember(QStringLiteral("peer-%1").arg(i), QStringLiteral("Peer %1").arg(i))}});
    }
    rosters.append({QStringLiteral("room-empty"), {}});
    test::waitForTask(helper().participants().saveParticipantsForRooms(rosters));
    exec(QStringLiteral("CREATE TABLE roster_writes (chat_id TEXT)"));
    exec(QStringLiteral("CREATE TRIGGER roster_inserted AFTER INSERT ON chat_participants "
                        "BEGIN INSERT INTO roster_writes VALUES (NEW.chat_id); END"));
    exec(QStringLiteral("CREATE TRIGGER roster_deleted AFTER DELETE ON chat_participants "
                        "BEGIN INSERT INTO roster_writes VALUES (OLD.chat_id); END"));
    const auto written = [this] { return texts(QStringLiteral("SELECT DISTINCT chat_id FROM roster_writes ORDER BY chat_id")); };

    test::waitForTask(helper().participants().saveParticipantsForRooms(rosters));
    EXPECT_TRUE(written().isEmpty());

    auto changed = rosters;
    changed[1].second[1].name = QStringLiteral("Renamed");          // a field of one member
    changed[2].second.append(chatDbMember(QStringLiteral("new"), QStringLiteral("New"))); // a member more
    changed[3].second.removeLast();                                  // a member fewer
    changed[4].second = {};                                          // none left
    changed[5].second[1].id = QStringLiteral("someone-else");        // another member, as many
    changed[600].second[0].isMuted = true;                           // past the first slice
    changed.append({QStringLiteral("room-6"), {chatDbMember(QStringLiteral("late"), QStringLiteral("Late"))}}); // twice: the last wins
    exec(QStringLiteral("UPDATE chat_participants SET actor_kind = 'human' WHERE chat_id = 'room-7'")); // a value a save would empty
    test::waitForTask(helper().participants().saveParticipantsForRooms(changed));
    EXPECT_EQ(written(), (QStringList{"room-1", "room-2", "room-3", "room-4", "room-5", "room-6", "room-600", "room-7"}));

    const auto stored = test::waitForTask(helper().participants().getParticipantsForRooms(
        {QStringLiteral("room-0"), QStringLiteral("room-1"), QStringLiteral("room-2"), QStringLiteral("room-3"),
         QStringLiteral("room-4"), QStringLiteral("room-5"), QStringLiteral("room-6"), QStringLiteral("room-7"),
         QStringLiteral("room-600")}));
    const auto names = [&stored](const char* room) {
        QStringList out;
        for (const ChatParticipant& member : stored.value(QString::fromLatin1(room)))
            out.append(member.id + u':' + member.name);
        out.sort();
        return out;
    };
    EXPECT_EQ(names("room-0"), (QStringList{"me:Me", "peer-0:Peer 0"}));
    EXPECT_EQ(names("room-1"), (QStringList{"me:Me", "peer-1:Renamed"}));
    EXPECT_EQ(names("room-2"), (QStringList{"me:Me", "new:New", "peer-2:Peer 2"}));
    EXPECT_EQ(names("room-3"), (QStringList{"me:Me"}));
    EXPECT_TRUE(names("room-4").isEmpty());
    EXPECT_EQ(names("room-5"), (QStringList{"me:Me", "someone-else:Peer 5"}));
    EXPECT_EQ(names("room-6"), (QStringList{"late:Late"}));
    EXPECT_EQ(names("room-7"), (QStringList{"me:Me", "peer-7:Peer 7"}));
    EXPECT_EQ(texts(QStringLiteral("SELECT CAST(COUNT(*) AS TEXT) FROM chat_participants WHERE chat_id = 'room-7' AND actor_kind IS NOT NULL")),
              QStringList{"0"});
    EXPECT_EQ(stored.value(QStringLiteral("room-600")).first().isMuted, true);
}

TEST_F(ChatDbParticipants, IdentityUpdatesReachEveryRoster)
{
    test::waitForTask(helper().participants().saveParticipants(QStringLiteral("r1"), {chatDbMember(QStringLiteral("u1"), QStringLiteral("Ann"))}));
    exec(QStringLiteral("INSERT INTO chat_participants (chat_id, actor_id, user_id, user_name, user_avatar) "
                        "VALUES ('r2', 'other-actor', 'u1', 'Ann', 'https://old')"));
    test::waitForTask(helper().participants().setParticipantIdentity(QStringLiteral("u1"), QStringLiteral("Annie"), std::nullopt));
    EXPECT_EQ(texts(QStringLiteral("SELECT user_name || ' ' || COALESCE(user_avatar, '-') FROM chat_participants ORDER BY chat_id")),
              (QStringList{"Annie -", "Annie -"}));
    test::waitForTask(helper().participants().renameParticipantActor(QStringLiteral("other-actor"), QStringLiteral("Bot")));
    EXPECT_EQ(texts(QStringLiteral("SELECT user_name FROM chat_participants ORDER BY chat_id")), (QStringList{"Annie", "Bot"}));
}

TEST_F(ChatDbParticipants, ViewerSeatFloorsPerRoom)
{
    ChatParticipant me = chatDbMember(QStringLiteral("me"), QStringLiteral("Me"));
    SeatFloors floors;
    floors.internalVisibleFrom = test::chatDbAt("2026-01-01T10:00:00Z");
    floors.externalVisibleFrom = seatFloorOpen();
    floors.actorId = QStringLiteral("me");
    floors.membershipClass = QStringLiteral("internal");
    me.seatFloors = floors;
    test::waitForTask(helper().participants().saveParticipants(QStringLiteral("r1"), {me, chatDbMember(QStringLiteral("x"), QStringLiteral("X"))}));
    test::waitForTask(helper().participants().saveParticipants(QStringLiteral("r2"), {chatDbMember(QStringLiteral("me"), QStringLiteral("Me"))}));
    const auto seats = test::waitForTask(helper().participants().getViewerSeatFloors(QStringLiteral("me")));
    EXPECT_EQ(seats, (QMap<QString, SeatFloors>{{QStringLiteral("r1"), floors}}));
}

class ChatDbSeatPruning : public test::ChatDbTest
{
protected:
    void addMessage(const QString& id, const QString& audience, const QString& createdAt,
                    const std::optional<QString>& movedAt = std::nullopt, bool optimistic = false,
                    const std::optional<QString>& privateTo = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, audience, moved_at, "
                            "is_optimistic, private_to) VALUES (?, 'r1', 'x', ?, 'text', ?, ?, ?, ?)"),
             {id, createdAt, audience, movedAt ? SqlValue(*movedAt) : SqlValue(), optimistic,
              privateTo ? SqlValue(*privateTo) : SqlValue()});
    }
    QSet<QString> prune(const SeatFloors& floors)
    {
        return test::waitForTask(helper().participants().pruneMessagesToSeat(QStringLiteral("r1"), floors));
    }
    QStringList remaining() { return texts(QStringLiteral("SELECT id FROM messages ORDER BY id")); }
};

TEST_F(ChatDbSeatPruning, OpenInternalAndNoExternalFloor)
{
    addMessage(QStringLiteral("int"), QStringLiteral("internal"), QStringLiteral("2020-01-01T00:00:00.000Z"));
    addMessage(QStringLiteral("ext"), QStringLiteral("external"), QStringLiteral("2026-01-01T00:00:00.000Z"));
    addMessage(QStringLiteral("ext-optimistic"), QStringLiteral("external"), QStringLiteral("2026-01-01T00:00:00.000Z"),
               std::nullopt, true);
    SeatFloors floors;
    floors.internalVisibleFrom = seatFloorOpen();
    EXPECT_EQ(prune(floors), QSet<QString>{QStringLiteral("ext")});
    EXPECT_EQ(remaining(), (QStringList{"ext-optimistic", "int"}));
}

// Many rooms judged at once: each by its own floors, and only its own messages go.
TEST_F(ChatDbSeatPruning, ManyRoomsAreEachPrunedToTheirOwnSeat)
{
    addMessage(QStringLiteral("r1-ext"), QStringLiteral("external"), QStringLiteral("2026-01-01T00:00:00.000Z"));
    addMessage(QStringLiteral("r1-int"), QStringLiteral("internal"), QStringLiteral("2026-01-01T00:00:00.000Z"));
    exec(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, audience) VALUES "
                        "('r2-ext', 'r2', 'x', '2026-01-01T00:00:00.000Z', 'text', 'external'), "
                        "('r2-int-old', 'r2', 'x', '2020-01-01T00:00:00.000Z', 'text', 'internal'), "
                        "('r3-ext', 'r3', 'x', '2026-01-01T00:00:00.000Z', 'text', 'external')"));
    SeatFloors internalOnly;
    internalOnly.internalVisibleFrom = seatFloorOpen();
    SeatFloors fromNewYear;
    fromNewYear.internalVisibleFrom = test::chatDbAt("2025-01-01T00:00:00Z");
    fromNewYear.externalVisibleFrom = seatFloorOpen();
    SeatFloors everything;
    everything.internalVisibleFrom = seatFloorOpen();
    everything.externalVisibleFrom = seatFloorOpen();
    const QHash<QString, QSet<QString>> deleted = test::waitForTask(helper().participants().pruneMessagesToSeats(
        {{QStringLiteral("r1"), internalOnly}, {QStringLiteral("r2"), fromNewYear}, {QStringLiteral("r3"), everything}}));
    EXPECT_EQ(deleted, (QHash<QString, QSet<QString>>{{QStringLiteral("r1"), {QStringLiteral("r1-ext")}},
                                                      {QStringLiteral("r2"), {QStringLiteral("r2-int-old")}}}));
    EXPECT_EQ(remaining(), (QStringList{"r1-int", "r2-ext", "r3-ext"}));
}

TEST_F(ChatDbSeatPruning, FloorAtAnInstantKeepsMessagesAtOrAfterIt)
{
    addMessage(QStringLiteral("before"), QStringLiteral("internal"), QStringLiteral("2026-01-01T09:59:59.999Z"));
    addMessage(QStringLiteral("at"), QStringLiteral("internal"), QStringLiteral("2026-01-01T10:00:00.000Z"));
    addMessage(QStringLiteral("moved-in"), QStringLiteral("internal"), QStringLiteral("2025-01-01T00:00:00.000Z"),
               QStringLiteral("2026-01-01T11:00:00.000Z"));
    addMessage(QStringLiteral("ext-old"), QStringLiteral("external"), QStringLiteral("2020-01-01T00:00:00.000Z"));
    SeatFloors floors;
    floors.internalVisibleFrom = test::chatDbAt("2026-01-01T10:00:00Z");
    floors.externalVisibleFrom = seatFloorOpen();
    EXPECT_EQ(prune(floors), QSet<QString>{QStringLiteral("before")});
    EXPECT_EQ(remaining(), (QStringList{"at", "ext-old", "moved-in"}));
}

TEST_F(ChatDbSeatPruning, PrivateMessagesFollowTheSeatsOwnClass)
{
    addMessage(QStringLiteral("to-me-old"), QStringLiteral("private"), QStringLiteral("2020-01-01T00:00:00.000Z"),
               std::nullopt, false, QStringLiteral("[\"me\"]"));
    addMessage(QStringLiteral("to-me-new"), QStringLiteral("private"), QStringLiteral("2026-06-01T00:00:00.000Z"),
               std::nullopt, false, QStringLiteral("[\"me\", \"x\"]"));
    addMessage(QStringLiteral("to-others"), QStringLiteral("private"), QStringLiteral("2026-06-01T00:00:00.000Z"),
               std::nullopt, false, QStringLiteral("[\"x\"]"));
    addMessage(QStringLiteral("bad-time"), QStringLiteral("private"), QStringLiteral("not a time"),
               std::nullopt, false, QStringLiteral("[\"me\"]"));
    SeatFloors floors;
    floors.internalVisibleFrom = seatFloorOpen();
    floors.externalVisibleFrom = test::chatDbAt("2026-01-01T00:00:00Z");
    floors.actorId = QStringLiteral("me");
    floors.membershipClass = QStringLiteral("external");
    EXPECT_EQ(prune(floors), (QSet<QString>{QStringLiteral("to-me-old"), QStringLiteral("to-others"), QStringLiteral("bad-time")}));
    EXPECT_EQ(remaining(), QStringList{"to-me-new"});
}

TEST_F(ChatDbSeatPruning, ManyHiddenMessagesGoInOneTransaction)
{
    auto work = db()->transaction([](SqliteConnection& c) {
        for (int i = 0; i < 1100; ++i)
            c.execute(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, audience) "
                                     "VALUES (?, 'r1', 'x', '2026-01-01T00:00:00.000Z', 'text', 'external')"),
                      {QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'))});
    });
    test::waitForTask(std::move(work));
    SeatFloors floors;
    floors.internalVisibleFrom = seatFloorOpen();
    EXPECT_EQ(prune(floors).size(), 1100);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages")), 0);
}

} // namespace tolvik
