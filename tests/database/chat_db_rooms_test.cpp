#include "database/chat_db_test_support.h"

#include "models/chat/rooms/chat_room.h"
#include "support/fakes/fake_clock.h"
#include "utils/time/iso_time.h"

#include <SQLiteCpp/Database.h>

namespace tolvik {

namespace {

ChatRoom chatDbRoom(const QString& id, std::optional<QString> teamId = std::nullopt,
                    std::optional<Instant> lastMessageAt = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.name = QStringLiteral("Room ") + id;
    room.type = ChatRoomType::group;
    room.createdBy = QStringLiteral("u1");
    room.createdAt = test::chatDbAt("2026-01-01T00:00:00Z");
    room.updatedAt = test::chatDbAt("2026-01-01T00:00:00Z");
    room.teamId = teamId;
    room.lastMessageAt = lastMessageAt;
    return room;
}

} // namespace

class ChatDbRooms : public test::ChatDbTest
{
protected:
    QList<ChatRoom> list(const QStringList& teams = {}, bool includeNullTeam = false)
    {
        return test::waitForTask(helper().rooms().getChatRooms(teams, includeNullTeam));
    }
    void save(const QList<ChatRoom>& rooms) { test::waitForTask(helper().rooms().saveChatRooms(rooms)); }
    void addMessage(const QString& id, const QString& room, const QString& createdAt)
    {
        exec(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type) VALUES (?, ?, 'x', ?, 'text')"),
             {id, room, createdAt});
    }
};

TEST_F(ChatDbRooms, RoomRoundTripsThroughItsRow)
{
    ChatRoom room = chatDbRoom(QStringLiteral("r1"), QStringLiteral("t1"), test::chatDbAt("2026-01-02T10:00:00.123456Z"));
    room.type = ChatRoomType::direct;
    room.isPrivate = true;
    room.inheritsMembership = false;
    room.viewerBlockedByPeer = std::nullopt;
    room.viewerBlocksPeer = false;
    room.participantIds = {QStringLiteral("u1"), QStringLiteral("u2")};
    room.participantEmails = std::nullopt;
    room.notificationSettings = {{QStringLiteral("muted"), true}};
    room.directMembers = QList<DirectMember>{{QStringLiteral("u2"), QStringLiteral("Bea"), std::nullopt}};
    room.listSection = ChatListSection::updates;
    room.replyCount = 3;
    room.leftAt = test::chatDbAt("2026-01-03T00:00:00Z");
    room.unreadCount = 4;
    room.markedUnread = true;
    room.embed = EmbedRoomInfo::from(Json::parse(R"({"company_name": "Acme", "desk_name": "Sales"})"));
    room.mirror = RoomMirror::from(Json::parse(R"({"vendor": "slack", "reference": "C1", "url": "https://x"})"));
    save({room});

    const std::optional<ChatRoom> back = test::waitForTask(helper().rooms().getCachedChatRoom(QStringLiteral("r1")));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, room);
    EXPECT_EQ(texts(QStringLiteral("SELECT participant_emails FROM chat_rooms")), QStringList{"<null>"});
    EXPECT_EQ(texts(QStringLiteral("SELECT last_message_at FROM chat_rooms")), QStringList{"2026-01-02T10:00:00.123456Z"});

    room.participantIds.clear();
    room.participantEmails = QStringList();
    save({room});
    EXPECT_EQ(texts(QStringLiteral("SELECT participant_ids || ' ' || participant_emails FROM chat_rooms")),
              QStringList{"[] []"});
    const auto again = test::waitForTask(helper().rooms().getCachedChatRoom(QStringLiteral("r1")));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->participantEmails, QStringList());
}

TEST_F(ChatDbRooms, ForgivingReadsOfStoredValues)
{
    exec(QStringLiteral("INSERT INTO chat_rooms (id, room_type, created_by, created_at, updated_at, participant_ids, "
                        "notification_settings, inherits_membership, viewer_blocked_by_peer) VALUES ('r1', 'group', 'u1', "
                        "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'not json', NULL, NULL, 'yes')"));
    const auto room = test::waitForTask(helper().rooms().getCachedChatRoom(QStringLiteral("r1")));
    ASSERT_TRUE(room.has_value());
    EXPECT_TRUE(room->participantIds.isEmpty());
    EXPECT_EQ(room->notificationSettings, ChatRoom::defaultNotificationSettings());
    EXPECT_TRUE(room->inheritsMembership);
    EXPECT_EQ(room->viewerBlockedByPeer, std::nullopt);
}

TEST_F(ChatDbRooms, SavingLeavesOldMessengerColumnsEmpty)
{
    writeCreatedAt(60, QStringLiteral("ALTER TABLE chat_rooms ADD COLUMN whatsapp_jid TEXT; "
                                      "INSERT INTO chat_rooms (id, room_type, created_by, created_at, updated_at, whatsapp_jid) "
                                      "VALUES ('r1', 'group', 'u1', 'x', 'x', 'old-jid')"));
    save({chatDbRoom(QStringLiteral("r1"))});
    EXPECT_EQ(texts(QStringLiteral("SELECT whatsapp_jid FROM chat_rooms")), QStringList{"<null>"});
}

// Listings are kept by row content: a row changed behind the store lists as it now stands.
TEST_F(ChatDbRooms, ListingsFollowRowsChangedOutsideTheStore)
{
    save({chatDbRoom(QStringLiteral("r1")), chatDbRoom(QStringLiteral("r2"))});
    ASSERT_EQ(list().size(), 2);
    exec(QStringLiteral("UPDATE chat_rooms SET name = 'Renamed', unread_count = 7 WHERE id = 'r1'"));
    exec(QStringLiteral("DELETE FROM chat_rooms WHERE id = 'r2'"));

    const QList<ChatRoom> rooms = list();
    ASSERT_EQ(test::chatDbIds(rooms), QStringList{"r1"});
    EXPECT_EQ(rooms.first().name, QStringLiteral("Renamed"));
    EXPECT_EQ(rooms.first().unreadCount, 7);
    const auto one = test::waitForTask(helper().rooms().getCachedChatRoom(QStringLiteral("r1")));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->name, QStringLiteral("Renamed"));
    // Back to what the first listing read: the same room as then.
    exec(QStringLiteral("UPDATE chat_rooms SET name = 'Room r1', unread_count = 0 WHERE id = 'r1'"));
    EXPECT_EQ(list().first(), chatDbRoom(QStringLiteral("r1")));
}

// A listing over rows nothing wrote since is the last one taken again: every write to the
// rows still shows in the next listing, by this connection, by another one, or to a table
// made again under the same name; deletion marks are read each time.
TEST_F(ChatDbRooms, ListingsTakenAgainFollowEveryWriteToTheRows)
{
    save({chatDbRoom(QStringLiteral("r1"), QStringLiteral("t1"), test::chatDbAt("2026-01-01T10:00:00Z")),
          chatDbRoom(QStringLiteral("r2"), QStringLiteral("t1"), test::chatDbAt("2026-01-01T09:00:00Z"))});
    const QList<ChatRoom> first = list();
    ASSERT_EQ(test::chatDbIds(first), (QStringList{"r1", "r2"}));
    EXPECT_EQ(list(), first);
    EXPECT_EQ(test::chatDbIds(list({QStringLiteral("t1")})), (QStringList{"r1", "r2"}));

    const auto nameOf = [this](const QString& id) {
        for (const ChatRoom& room : list())
            if (room.id == id)
                return room.name.value_or(QString());
        return QStringLiteral("(not listed)");
    };
    {
        SQLite::Database other(path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("UPDATE chat_rooms SET name = 'From elsewhere' WHERE id = 'r1'");
    }
    EXPECT_EQ(nameOf(QStringLiteral("r1")), QStringLiteral("From elsewhere"));

    save({chatDbRoom(QStringLiteral("r3"), QStringLiteral("t2"), test::chatDbAt("2026-01-01T11:00:00Z"))});
    EXPECT_EQ(test::chatDbIds(list()), (QStringList{"r3", "r1", "r2"}));
    EXPECT_EQ(test::chatDbIds(list({QStringLiteral("t1")})), (QStringList{"r1", "r2"}));

    exec(QStringLiteral("ALTER TABLE chat_rooms RENAME TO chat_rooms_before"));
    exec(QStringLiteral("CREATE TABLE chat_rooms AS SELECT * FROM chat_rooms_before"));
    exec(QStringLiteral("UPDATE chat_rooms SET name = 'Made again' WHERE id = 'r2'"));
    EXPECT_EQ(nameOf(QStringLiteral("r2")), QStringLiteral("Made again"));
    exec(QStringLiteral("DROP TABLE chat_rooms_before"));
    exec(QStringLiteral("UPDATE chat_rooms SET name = 'Then changed' WHERE id = 'r2'"));
    EXPECT_EQ(nameOf(QStringLiteral("r2")), QStringLiteral("Then changed"));

    exec(QStringLiteral("INSERT INTO chat_room_user_state (chat_id, deleted_at) VALUES ('r3', '2026-01-01T12:00:00Z')"));
    EXPECT_EQ(test::chatDbIds(list()), (QStringList{"r1", "r2"}));
    exec(QStringLiteral("DELETE FROM chat_room_user_state"));
    EXPECT_EQ(test::chatDbIds(list()), (QStringList{"r3", "r1", "r2"}));
}

// A save that would write what the row holds leaves it alone (its rowid stays); any change,
// a second save of the room later in the same list, or an older column to empty still writes.
TEST_F(ChatDbRooms, SavingRewritesOnlyRowsThatChange)
{
    writeCreatedAt(60, QStringLiteral("ALTER TABLE chat_rooms ADD COLUMN whatsapp_jid TEXT"));
    const ChatRoom room = chatDbRoom(QStringLiteral("r1"));
    save({room});
    exec(QStringLiteral("UPDATE chat_rooms SET whatsapp_jid = 'old-jid'"));
    save({room});
    EXPECT_EQ(texts(QStringLiteral("SELECT whatsapp_jid FROM chat_rooms")), QStringList{"<null>"});
    const QStringList firstRowid = texts(QStringLiteral("SELECT rowid FROM chat_rooms"));
    save({room});
    EXPECT_EQ(texts(QStringLiteral("SELECT rowid FROM chat_rooms")), firstRowid);

    ChatRoom renamed = room;
    renamed.name = QStringLiteral("Other");
    save({renamed, room});
    EXPECT_EQ(texts(QStringLiteral("SELECT name FROM chat_rooms")), QStringList{"Room r1"});
    save({room, renamed});
    EXPECT_EQ(texts(QStringLiteral("SELECT name FROM chat_rooms")), QStringList{"Other"});
}

TEST_F(ChatDbRooms, ListsByScopeNewestFirst)
{
    save({chatDbRoom(QStringLiteral("old"), QStringLiteral("t1"), test::chatDbAt("2026-01-01T09:00:00Z")),
          chatDbRoom(QStringLiteral("new"), QStringLiteral("t1"), test::chatDbAt("2026-01-01T11:00:00Z")),
          chatDbRoom(QStringLiteral("quiet"), QStringLiteral("t1")),
          chatDbRoom(QStringLiteral("other"), QStringLiteral("t2"), test::chatDbAt("2026-01-01T12:00:00Z")),
          chatDbRoom(QStringLiteral("personal"), std::nullopt, test::chatDbAt("2026-01-01T10:00:00Z"))});

    EXPECT_EQ(test::chatDbIds(list({QStringLiteral("t1")})), (QStringList{"new", "old", "quiet"}));
    EXPECT_EQ(test::chatDbIds(list({QStringLiteral("t1")}, true)), (QStringList{"new", "personal", "old", "quiet"}));
    EXPECT_EQ(test::chatDbIds(list({}, true)), QStringList{"personal"});
    EXPECT_EQ(test::chatDbIds(list()), (QStringList{"other", "new", "personal", "old", "quiet"}));

    // Nothing is listed from a file that another account owns.
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("A")));
    helper().ownership().setActiveOwner(QStringLiteral("B"));
    EXPECT_TRUE(list().isEmpty());
    EXPECT_EQ(test::waitForTask(helper().rooms().getCachedChatRoom(QStringLiteral("new"))), std::nullopt);
}

// One row that makes no room (no id) is left out; the rest still list, deleted ones still hidden.
TEST_F(ChatDbRooms, AnUnreadableRowDoesNotHideTheOtherRooms)
{
    save({chatDbRoom(QStringLiteral("new"), std::nullopt, test::chatDbAt("2026-01-01T11:00:00Z")),
          chatDbRoom(QStringLiteral("old"), std::nullopt, test::chatDbAt("2026-01-01T09:00:00Z")),
          chatDbRoom(QStringLiteral("gone"), std::nullopt, test::chatDbAt("2026-01-01T08:00:00Z"))});
    exec(QStringLiteral("INSERT INTO chat_rooms (id, room_type, created_by, created_at, updated_at, last_message_at) "
                        "VALUES (NULL, 'group', 'u1', 'x', 'x', '2026-01-01T10:00:00.000Z')"));
    test::waitForTask(helper().rooms().markRoomDeleted(QStringLiteral("gone"), QStringLiteral("2026-01-01T10:00:00.000Z")));

    EXPECT_EQ(test::chatDbIds(list()), (QStringList{"new", "old"}));
}

TEST_F(ChatDbRooms, DeletedRoomReturnsOnlyWithANewerMessage)
{
    save({chatDbRoom(QStringLiteral("r1"), std::nullopt, test::chatDbAt("2026-01-01T10:00:00Z")),
          chatDbRoom(QStringLiteral("r2"))});
    addMessage(QStringLiteral("before"), QStringLiteral("r1"), QStringLiteral("2026-01-01T09:59:59.999Z"));
    addMessage(QStringLiteral("at"), QStringLiteral("r1"), QStringLiteral("2026-01-01T10:00:00.000Z"));
    exec(QStringLiteral("INSERT INTO group_receipt_cache VALUES ('r1', 'before', 'read', '[]', 'x')"));

    test::waitForTask(helper().rooms().markRoomDeleted(QStringLiteral("r1"), QStringLiteral("2026-01-01T10:00:00.000Z")));
    test::waitForTask(helper().rooms().markRoomDeleted(QStringLiteral("r2"), QStringLiteral("2026-01-01T10:00:00.000Z")));
    EXPECT_TRUE(list().isEmpty());
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM messages")), QStringList{"at"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM group_receipt_cache")), 0);
    EXPECT_EQ(test::waitForTask(helper().rooms().getRoomClearedAt(QStringLiteral("r1"))), QStringLiteral("2026-01-01T10:00:00.000Z"));

    save({chatDbRoom(QStringLiteral("r1"), std::nullopt, test::chatDbAt("2026-01-01T10:01:00Z"))});
    EXPECT_EQ(test::chatDbIds(list()), QStringList{"r1"});
}

TEST_F(ChatDbRooms, ClearedMarksOfManyRoomsReadAtOnceMatchEachRoomsOwn)
{
    // Past one slice of ids: a mark in every seventh room, a pinned room with no mark, and
    // ids asked for that have no state at all.
    QStringList asked;
    for (int i = 0; i < 1203; ++i) {
        const QString id = QStringLiteral("r%1").arg(i);
        asked.append(id);
        if (i % 7 == 0)
            test::waitForTask(helper().rooms().setRoomClearedAt(id, QStringLiteral("2026-01-01T10:00:%1.000Z").arg(i % 60, 2, 10, QLatin1Char('0'))));
    }
    test::waitForTask(helper().rooms().setRoomFlag(QStringLiteral("r1"), true, std::nullopt));
    asked.append(QStringLiteral("never-seen"));
    const QHash<QString, QString> marks = test::waitForTask(helper().rooms().getRoomsClearedAt(asked));
    EXPECT_EQ(marks.size(), 172);
    for (const QString& id : asked) {
        const std::optional<QString> one = test::waitForTask(helper().rooms().getRoomClearedAt(id));
        EXPECT_EQ(marks.contains(id) ? std::optional<QString>(marks.value(id)) : std::nullopt, one) << qPrintable(id);
    }
    EXPECT_TRUE(test::waitForTask(helper().rooms().getRoomsClearedAt({})).isEmpty());
}

TEST_F(ChatDbRooms, PruningRemovesStaleRoomsOfTheScopeWithTheirCache)
{
    save({chatDbRoom(QStringLiteral("keep"), QStringLiteral("t1")), chatDbRoom(QStringLiteral("stale"), QStringLiteral("t1")),
          chatDbRoom(QStringLiteral("personal")), chatDbRoom(QStringLiteral("elsewhere"), QStringLiteral("t2"))});
    addMessage(QStringLiteral("m1"), QStringLiteral("stale"), QStringLiteral("2026-01-01T10:00:00.000Z"));
    addMessage(QStringLiteral("m2"), QStringLiteral("keep"), QStringLiteral("2026-01-01T10:00:00.000Z"));
    exec(QStringLiteral("INSERT INTO chat_participants (chat_id, actor_id) VALUES ('stale', 'u1')"));
    exec(QStringLiteral("INSERT INTO chat_drafts (chat_id, draft_text, updated_at) VALUES ('stale', 'd', 'x')"));
    exec(QStringLiteral("INSERT INTO chat_sync_status (chat_id, last_sync_at) VALUES ('stale', 1)"));
    exec(QStringLiteral("INSERT INTO group_receipt_cache VALUES ('stale', 'm1', 'read', '[]', 'x')"));
    exec(QStringLiteral("INSERT INTO chat_room_user_state (chat_id, is_pinned) VALUES ('stale', 1)"));

    // No team and no personal space: nothing is in scope.
    test::waitForTask(helper().rooms().pruneStaleChatRooms(false, {}, {}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM chat_rooms")), 4);

    test::waitForTask(helper().rooms().pruneStaleChatRooms(false, {QStringLiteral("keep")}, {QStringLiteral("t1")}));
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM chat_rooms ORDER BY id")), (QStringList{"elsewhere", "keep", "personal"}));
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM messages")), QStringList{"m2"});
    for (const char* table : {"chat_participants", "chat_drafts", "chat_sync_status", "group_receipt_cache"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)), 0) << table;
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM chat_room_user_state")), 1);

    // An empty keep set removes every room of the scope, the personal ones included.
    test::waitForTask(helper().rooms().pruneStaleChatRooms(true, {}, {QStringLiteral("t1")}));
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM chat_rooms")), QStringList{"elsewhere"});
}

TEST_F(ChatDbRooms, DeletesGivenMessagesOfOneRoomInSlices)
{
    QStringList ids;
    for (int i = 0; i < 1000; ++i)
        ids.append(QStringLiteral("m%1").arg(i));
    auto fill = db()->transaction([ids](SqliteConnection& c) {
        for (const QString& id : ids)
            c.execute(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type) "
                                     "VALUES (?, 'r1', 'x', '2026-01-01T10:00:00.000Z', 'text')"),
                      {id});
    });
    test::waitForTask(std::move(fill));
    addMessage(QStringLiteral("other-room"), QStringLiteral("r2"), QStringLiteral("2026-01-01T10:00:00.000Z"));
    ids.append(QStringLiteral("other-room"));
    ids.append(QStringLiteral("m1"));
    test::waitForTask(helper().rooms().deleteMessagesInRoom(QStringLiteral("r1"), ids));
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM messages")), QStringList{"other-room"});
}

class ChatDbRoomUserState : public ChatDbRooms
{
protected:
    QStringList stateRow(const QString& room)
    {
        return texts(QStringLiteral("SELECT COALESCE(deleted_at, '-') || '|' || COALESCE(cleared_at, '-') || '|' || "
                                    "is_pinned || '|' || is_muted || '|' || updated_at FROM chat_room_user_state WHERE chat_id = ?"),
                     {room});
    }
};

TEST_F(ChatDbRoomUserState, WritesOnlyThePassedFields)
{
    test::FakeClock clock(test::chatDbAt("2026-02-01T08:00:00Z"));
    EXPECT_EQ(test::waitForTask(helper().rooms().getRoomClearedAt(QStringLiteral("r1"))), std::nullopt);

    ChatRoomStore::RoomUserStateFields first;
    first.deletedAt = QStringLiteral("2026-01-01T10:00:00.000Z");
    first.clearedAt = QStringLiteral("2026-01-01T09:00:00.000Z");
    test::waitForTask(helper().rooms().upsertRoomUserState(QStringLiteral("r1"), first));
    clock.advanceMs(60000);
    test::waitForTask(helper().rooms().setRoomFlag(QStringLiteral("r1"), std::nullopt, true));
    EXPECT_EQ(stateRow(QStringLiteral("r1")),
              QStringList{"2026-01-01T10:00:00.000Z|2026-01-01T09:00:00.000Z|0|1|2026-02-01T08:01:00.000Z"});
    test::waitForTask(helper().rooms().setRoomFlag(QStringLiteral("r1"), true, std::nullopt));
    EXPECT_EQ(stateRow(QStringLiteral("r1")),
              QStringList{"2026-01-01T10:00:00.000Z|2026-01-01T09:00:00.000Z|1|1|2026-02-01T08:01:00.000Z"});
    EXPECT_EQ(test::waitForTask(helper().rooms().getDeletedRoomIds()),
              (QMap<QString, QString>{{QStringLiteral("r1"), QStringLiteral("2026-01-01T10:00:00.000Z")}}));
}

TEST_F(ChatDbRoomUserState, LiftsTheDeletedMarkOfDirectChatsWithThatPersonOnly)
{
    ChatRoom direct = chatDbRoom(QStringLiteral("dm"));
    direct.type = ChatRoomType::direct;
    direct.participantIds = {QStringLiteral("me"), QStringLiteral("a_c")};
    ChatRoom group = chatDbRoom(QStringLiteral("group"));
    group.participantIds = {QStringLiteral("me"), QStringLiteral("a_c")};
    // "_" and "%" in an id must not act as wildcards.
    ChatRoom lookalike = chatDbRoom(QStringLiteral("lookalike"));
    lookalike.type = ChatRoomType::direct;
    lookalike.participantIds = {QStringLiteral("me"), QStringLiteral("abc")};
    save({direct, group, lookalike});
    for (const QString& room : {QStringLiteral("dm"), QStringLiteral("group"), QStringLiteral("lookalike")})
        test::waitForTask(helper().rooms().markRoomDeleted(room, QStringLiteral("2026-01-01T10:00:00.000Z")));

    test::waitForTask(helper().rooms().clearDirectChatDeletedWith(QStringLiteral("a_c")));
    test::waitForTask(helper().rooms().clearDirectChatDeletedWith(QStringLiteral("%")));
    const QMap<QString, QString> deleted = test::waitForTask(helper().rooms().getDeletedRoomIds());
    EXPECT_EQ(deleted.keys(), (QStringList{"group", "lookalike"}));
    EXPECT_EQ(test::waitForTask(helper().rooms().getRoomClearedAt(QStringLiteral("dm"))), QStringLiteral("2026-01-01T10:00:00.000Z"));
}

} // namespace tolvik
