#include "database/chat_db_test_support.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

ChatMessage chatStoreMessage(const QString& id, const QString& room, const char* createdAt,
                             const QString& sender = QStringLiteral("me"))
{
    ChatMessage m;
    m.id = id;
    m.roomId = room;
    m.content = QStringLiteral("hello ") + id;
    m.senderId = sender;
    m.senderName = QStringLiteral("Sender ") + sender;
    m.createdAt = test::chatDbAt(createdAt);
    return m;
}

} // namespace

class ChatStoreMessages : public test::ChatDbTest
{
protected:
    void save(const QList<ChatMessage>& messages) { test::waitForTask(helper().messages().saveMessages(messages)); }
    QList<ChatMessage> page(const QString& room, int limit = 100) { return test::waitForTask(helper().messages().getMessages(room, limit)); }
    std::optional<ChatMessage> byId(const QString& id) { return test::waitForTask(helper().messages().getMessageById(id)); }
    // Counts row writes to messages from here on.
    void countWrites()
    {
        exec(QStringLiteral("CREATE TABLE message_writes (id TEXT)"));
        exec(QStringLiteral("CREATE TRIGGER count_message_writes AFTER INSERT ON messages BEGIN "
                            "INSERT INTO message_writes VALUES (new.id); END"));
    }
    qint64 totalChanges() { return scalar(QStringLiteral("SELECT COUNT(*) FROM message_writes")); }
};

TEST_F(ChatStoreMessages, ReadAndDeliveredMarksAreSticky)
{
    ChatMessage first = chatStoreMessage(QStringLiteral("m1"), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
    first.isRead = true;
    first.readAt = test::chatDbAt("2026-03-01T10:05:00Z");
    first.isDelivered = false;
    save({first});

    ChatMessage echo = first;
    echo.isRead = false;
    echo.readAt = std::nullopt;
    echo.content = QStringLiteral("edited");
    save({echo});

    const std::optional<ChatMessage> back = byId(QStringLiteral("m1"));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isRead);
    EXPECT_EQ(back->readAt, test::chatDbAt("2026-03-01T10:05:00Z"));
    EXPECT_EQ(back->content, QStringLiteral("edited"));
    // Both sides undelivered stays undelivered; either side delivered wins.
    EXPECT_FALSE(back->isDelivered);
    echo.isDelivered = true;
    save({echo});
    EXPECT_TRUE(byId(QStringLiteral("m1"))->isDelivered);
    echo.isDelivered = false;
    save({echo});
    EXPECT_TRUE(byId(QStringLiteral("m1"))->isDelivered);
}

TEST_F(ChatStoreMessages, SenderIdentityColumnsSurviveAnIncomingNull)
{
    ChatMessage first = chatStoreMessage(QStringLiteral("m1"), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
    first.actorKind = QStringLiteral("agent");
    first.senderAuthorityName = QStringLiteral("Boss");
    save({first});
    ChatMessage echo = first;
    echo.actorKind.reset();
    echo.senderAuthorityName.reset();
    echo.content = QStringLiteral("changed");
    save({echo});
    EXPECT_EQ(texts(QStringLiteral("SELECT actor_kind || '/' || sender_authority_name FROM messages")), QStringList{"agent/Boss"});
}

TEST_F(ChatStoreMessages, UnchangedMessagesAndResignedFileAddressesAreNotWritten)
{
    ChatMessage m = chatStoreMessage(QStringLiteral("m1"), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
    m.fileUrl = QStringLiteral("https://x.test/storage/v1/object/sign/chat/a.png?token=one");
    countWrites();
    save({m});
    const qint64 afterFirst = totalChanges();
    save({m});
    EXPECT_EQ(totalChanges(), afterFirst);

    m.fileUrl = QStringLiteral("https://x.test/storage/v1/object/sign/chat/a.png?token=two");
    save({m});
    EXPECT_EQ(totalChanges(), afterFirst);
    EXPECT_EQ(texts(QStringLiteral("SELECT file_url FROM messages")),
              QStringList{"https://x.test/storage/v1/object/sign/chat/a.png?token=one"});

    m.fileUrl = QStringLiteral("https://x.test/storage/v1/object/sign/chat/b.png?token=two");
    save({m});
    EXPECT_GT(totalChanges(), afterFirst);
}

TEST_F(ChatStoreMessages, AWellFilledMessageReadsBackAsSavedAndItsEchoIsNotWritten)
{
    // Text, integers, flags, times and JSON-text columns each take the write and
    // the unchanged-row comparison.
    ChatMessage m = chatStoreMessage(QStringLiteral("full"), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
    m.updatedAt = test::chatDbAt("2026-03-01T10:02:00.123456Z");
    m.senderAvatar = QStringLiteral("https://cdn.test/a.png");
    m.fileUrl = QStringLiteral("https://x.test/storage/v1/object/sign/chat/f.pdf?token=one");
    m.fileName = QStringLiteral("f.pdf");
    m.fileSize = 123456789012;
    m.replyToId = QStringLiteral("m0");
    m.isEdited = true;
    m.threadCount = 3;
    m.reactions = {{QStringLiteral("\U0001F44D"), {QStringLiteral("u1"), QStringLiteral("u2")}}};
    m.metadata = Json::parse(R"({"k": [1, 2.5, "x"], "n": null})");
    m.callDuration = std::chrono::seconds(42);
    m.callParticipants = QStringList{QStringLiteral("u1"), QStringLiteral("\u00e9")};
    m.isPinned = true;
    m.pinnedAt = test::chatDbAt("2026-03-01T10:03:00Z");
    m.pinnedBy = QStringLiteral("u2");
    m.mailToEmails = QStringList{QStringLiteral("a@b.test")};
    m.serverSeqId = 77;
    m.downloadStatus = 2;
    m.audience = QStringLiteral("external");
    m.privateTo = QStringList{QStringLiteral("u3")};
    m.content = QStringLiteral("h\u00e9llo \U0001F600 'quoted' \"x\"; DROP TABLE messages;");
    countWrites();
    save({m});
    ASSERT_EQ(totalChanges(), 1);

    const std::optional<ChatMessage> back = byId(QStringLiteral("full"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toMap(), m.toMap());
    EXPECT_EQ(page(QStringLiteral("r1")).value(0).toMap(), m.toMap());

    save({m});
    EXPECT_EQ(totalChanges(), 1);
    // A change in any one kind of column is a write.
    ChatMessage reacted = m;
    reacted.reactions[QStringLiteral("x")] = {QStringLiteral("u9")};
    save({reacted});
    EXPECT_EQ(totalChanges(), 2);
    ChatMessage bigger = reacted;
    bigger.fileSize = 123456789013;
    save({bigger});
    EXPECT_EQ(totalChanges(), 3);
}

TEST_F(ChatStoreMessages, MergeHoldsForSavesLargerThanOneLookupSlice)
{
    // 450 stored rows are looked up in two slices.
    QList<ChatMessage> first;
    for (int i = 0; i < 450; ++i) {
        ChatMessage m = chatStoreMessage(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("r1"),
                                         "2026-03-01T10:00:00Z");
        m.createdAt = m.createdAt.plusMillis(i);
        m.isRead = true;
        first.append(m);
    }
    save(first);
    test::waitForTask(helper().messages().deleteMessage(QStringLiteral("m420")));
    countWrites();

    QList<ChatMessage> echoes;
    for (ChatMessage m : first) {
        m.isRead = false;
        m.content = QStringLiteral("edited");
        echoes.append(m);
    }
    // A new row between the stored ones.
    echoes.insert(200, chatStoreMessage(QStringLiteral("new"), QStringLiteral("r1"), "2026-03-01T11:00:00Z"));
    save(echoes);
    EXPECT_EQ(totalChanges(), 451);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE content = 'edited' AND is_read = 1")), 450);
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM messages WHERE is_deleted = 1")), QStringList{"m420"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT is_read FROM messages WHERE id = 'new'")), 0);

    save(echoes);
    EXPECT_EQ(totalChanges(), 451);
}

TEST_F(ChatStoreMessages, ASaveOfMoreThanOneSliceMergesEachSliceWithWhatIsStored)
{
    const qsizetype count = ChatMessageStore::kSaveSliceMessages + 10;
    QList<ChatMessage> many;
    for (qsizetype i = 0; i < count; ++i)
        many.append(chatStoreMessage(QStringLiteral("s%1").arg(i), QStringLiteral("r1"), "2026-03-01T10:00:00Z"));
    // Read here before: the mark is sticky wherever its row falls.
    ChatMessage read = many.last();
    read.isRead = true;
    save({read});
    // The first message again at the end, in the last slice: its last copy stands.
    ChatMessage again = many.first();
    again.content = QStringLiteral("second copy");
    many.append(again);

    save(many);

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages")), count);
    EXPECT_EQ(texts(QStringLiteral("SELECT content FROM messages WHERE id = 's0'")), QStringList{"second copy"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT is_read FROM messages WHERE id = '%1'").arg(read.id)), 1);
}

TEST_F(ChatStoreMessages, ALargeSaveConvertsInPartsAndStillLandsBeforeALaterOne)
{
    QList<ChatMessage> many;
    for (int i = 0; i < 2600; ++i) {
        ChatMessage m = chatStoreMessage(QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("r%1").arg(i % 3),
                                         "2026-03-01T10:00:00Z");
        m.createdAt = m.createdAt.plusMillis(i);
        m.serverSeqId = i;
        many.append(m);
    }
    ChatMessage later = many.at(1999);
    later.content = QStringLiteral("the later save");
    // Started one after the other without waiting: the large one must not land last.
    auto first = helper().messages().saveMessages(many);
    auto second = helper().messages().saveMessages({later});
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages")), 2600);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE content = 'hello ' || id")), 2599);
    EXPECT_EQ(texts(QStringLiteral("SELECT content FROM messages WHERE id = 'm1999'")), QStringList{"the later save"});
    // Every part kept each message's own values.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages WHERE server_seq_id = CAST(substr(id, 2) AS INTEGER) "
                                    "AND room_id = 'r' || (server_seq_id % 3)")),
              2600);

    // Read back in one call, parsed in parts too: each room whole and newest first.
    const QMap<QString, QList<ChatMessage>> rooms = test::waitForTask(
        helper().messages().getMessagesForRooms({QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}, 1000));
    ASSERT_EQ(rooms.keys(), (QStringList{"r0", "r1", "r2"}));
    for (const QString& room : rooms.keys()) {
        const QList<ChatMessage>& messages = rooms.value(room);
        EXPECT_EQ(messages.size(), room == QLatin1String("r2") ? 866 : 867) << room.toStdString();
        // Each list holds its messages and no spare room; the room's id is one text.
        EXPECT_EQ(messages.capacity(), messages.size()) << room.toStdString();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages.at(i).roomId, room);
            EXPECT_EQ(messages.at(i).roomId->constData(), messages.first().roomId->constData());
            if (i > 0) {
                EXPECT_LT(messages.at(i).createdAt, messages.at(i - 1).createdAt) << room.toStdString() << " " << i;
            }
        }
    }
    EXPECT_EQ(rooms.value(QStringLiteral("r1")).first().content, QStringLiteral("hello m2599"));
}

TEST_F(ChatStoreMessages, DeletedOnThisDeviceStaysDeletedThroughEchoesUntilRestored)
{
    ChatMessage m = chatStoreMessage(QStringLiteral("m1"), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
    save({m});
    test::waitForTask(helper().messages().deleteMessage(QStringLiteral("m1")));
    EXPECT_TRUE(page(QStringLiteral("r1")).isEmpty());
    ASSERT_TRUE(byId(QStringLiteral("m1")).has_value());
    EXPECT_TRUE(byId(QStringLiteral("m1"))->isDeleted);

    // An echo that changes the content must not bring it back.
    m.content = QStringLiteral("edited elsewhere");
    save({m});
    EXPECT_TRUE(page(QStringLiteral("r1")).isEmpty());
    EXPECT_EQ(texts(QStringLiteral("SELECT content FROM messages")), QStringList{"edited elsewhere"});

    test::waitForTask(helper().messages().restoreMessage(QStringLiteral("m1")));
    EXPECT_EQ(test::chatDbIds(page(QStringLiteral("r1"))), QStringList{"m1"});
}

TEST_F(ChatStoreMessages, UnsentMessagesPassTheStoreGate)
{
    helper().ownership().setActiveOwner(QStringLiteral("me"));
    ChatMessage mine = chatStoreMessage(QStringLiteral("a"), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
    mine.status = MessageStatus::pending;
    ChatMessage theirsPending = chatStoreMessage(QStringLiteral("b"), QStringLiteral("r1"), "2026-03-01T10:01:00Z", QStringLiteral("other"));
    theirsPending.status = MessageStatus::failed;
    ChatMessage theirsSent = chatStoreMessage(QStringLiteral("c"), QStringLiteral("r1"), "2026-03-01T10:02:00Z", QStringLiteral("other"));
    save({mine, theirsPending, theirsSent});
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM messages ORDER BY id")), (QStringList{"a", "c"}));
}

TEST_F(ChatStoreMessages, PagesAreNewestFirstAndHonourTheClearedAtTime)
{
    save({chatStoreMessage(QStringLiteral("old"), QStringLiteral("r1"), "2026-03-01T09:00:00Z"),
          chatStoreMessage(QStringLiteral("at"), QStringLiteral("r1"), "2026-03-01T10:00:00Z"),
          chatStoreMessage(QStringLiteral("new"), QStringLiteral("r1"), "2026-03-01T11:00:00Z"),
          chatStoreMessage(QStringLiteral("elsewhere"), QStringLiteral("r2"), "2026-03-01T11:00:00Z")});
    EXPECT_EQ(test::chatDbIds(page(QStringLiteral("r1"))), (QStringList{"new", "at", "old"}));
    EXPECT_EQ(test::chatDbIds(page(QStringLiteral("r1"), 2)), (QStringList{"new", "at"}));
    EXPECT_EQ(test::chatDbIds(test::waitForTask(helper().messages().getMessagesBefore(QStringLiteral("r1"), test::chatDbAt("2026-03-01T11:00:00Z")))),
              (QStringList{"at", "old"}));

    // setRoomClearedAt removes older rows; one saved afterwards is still hidden by the mark.
    test::waitForTask(helper().rooms().setRoomClearedAt(QStringLiteral("r1"), QStringLiteral("2026-03-01T10:00:00.000Z")));
    save({chatStoreMessage(QStringLiteral("late-echo"), QStringLiteral("r1"), "2026-03-01T09:30:00Z")});
    EXPECT_EQ(test::chatDbIds(page(QStringLiteral("r1"))), (QStringList{"new", "at"}));
    EXPECT_EQ(test::chatDbIds(test::waitForTask(helper().messages().getMessagesBefore(QStringLiteral("r1"), test::chatDbAt("2026-03-01T12:00:00Z")))),
              (QStringList{"new", "at"}));

    // The many-rooms read gives each room's own page.
    const QMap<QString, QList<ChatMessage>> rooms =
        test::waitForTask(helper().messages().getMessagesForRooms({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}, 1));
    EXPECT_EQ(rooms.keys(), (QStringList{"r1", "r2"}));
    EXPECT_EQ(test::chatDbIds(rooms.value(QStringLiteral("r1"))), QStringList{"new"});
    EXPECT_EQ(test::chatDbIds(test::waitForTask(helper().messages().getMessagesForRooms({QStringLiteral("r1")}, 5)).value(QStringLiteral("r1"))),
              (QStringList{"new", "at"}));
}

TEST_F(ChatStoreMessages, AnotherSendersLocalFileAddressIsBlankedOnRead)
{
    test::waitForTask(helper().bindOwner(QStringLiteral("me")));
    ChatMessage mine = chatStoreMessage(QStringLiteral("mine"), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
    mine.fileUrl = QStringLiteral("file:///tmp/a.png");
    ChatMessage theirs = chatStoreMessage(QStringLiteral("theirs"), QStringLiteral("r1"), "2026-03-01T10:01:00Z", QStringLiteral("other"));
    theirs.fileUrl = QStringLiteral("file:///tmp/a.png");
    ChatMessage theirsRemote = chatStoreMessage(QStringLiteral("remote"), QStringLiteral("r1"), "2026-03-01T10:02:00Z", QStringLiteral("other"));
    theirsRemote.fileUrl = QStringLiteral("https://cdn.test/b.png");
    save({mine, theirs, theirsRemote});

    EXPECT_EQ(byId(QStringLiteral("mine"))->fileUrl, QStringLiteral("file:///tmp/a.png"));
    EXPECT_EQ(byId(QStringLiteral("theirs"))->fileUrl, std::nullopt);
    EXPECT_EQ(byId(QStringLiteral("remote"))->fileUrl, QStringLiteral("https://cdn.test/b.png"));
    for (const ChatMessage& m : page(QStringLiteral("r1"))) {
        if (m.id == QLatin1String("theirs")) {
            EXPECT_EQ(m.fileUrl, std::nullopt);
        }
    }
    // The stored row keeps what was saved.
    EXPECT_EQ(texts(QStringLiteral("SELECT file_url FROM messages WHERE id = 'theirs'")), QStringList{"file:///tmp/a.png"});
}

TEST_F(ChatStoreMessages, RoomPagesReadTogetherOffTheEventLoopAreAdaptedForTheirOwner)
{
    // Two rooms of thirty rows: more than are parsed on the event loop, so the rows are adapted on the pool.
    test::waitForTask(helper().bindOwner(QStringLiteral("me")));
    QList<ChatMessage> batch;
    for (const QString& room : {QStringLiteral("r1"), QStringLiteral("r2")}) {
        for (int i = 0; i < 30; ++i) {
            const bool mine = i % 2 == 0;
            ChatMessage m = chatStoreMessage(room + QStringLiteral("-m%1").arg(i, 2, 10, QLatin1Char('0')), room,
                                             "2026-03-01T10:00:00Z", mine ? QStringLiteral("me") : QStringLiteral("other"));
            m.createdAt = *parseIsoStrict(QStringLiteral("2026-03-01T10:%1:00Z").arg(i, 2, 10, QLatin1Char('0')));
            m.fileUrl = QStringLiteral("file:///tmp/%1.png").arg(i);
            m.isEdited = i % 3 == 0;
            batch.append(m);
        }
    }
    save(batch);

    const QMap<QString, QList<ChatMessage>> rooms =
        test::waitForTask(helper().messages().getMessagesForRooms({QStringLiteral("r1"), QStringLiteral("r2")}, 30));
    ASSERT_EQ(rooms.keys(), (QStringList{"r1", "r2"}));
    for (const QString& room : rooms.keys()) {
        const QList<ChatMessage>& read = rooms.value(room);
        ASSERT_EQ(read.size(), 30);
        for (const ChatMessage& m : read) {
            const int i = m.id.section(u'm', -1).toInt();
            SCOPED_TRACE(m.id.toStdString());
            EXPECT_EQ(m.roomId, room);
            // Another sender's local file means nothing here; the flags read as flags.
            EXPECT_EQ(m.fileUrl, i % 2 == 0 ? std::optional<QString>(QStringLiteral("file:///tmp/%1.png").arg(i)) : std::nullopt);
            EXPECT_EQ(m.isEdited, i % 3 == 0);
        }
        EXPECT_EQ(read.first().id, room + QStringLiteral("-m29"));
    }
}

TEST_F(ChatStoreMessages, ARoomPageReadOffTheEventLoopIsAdaptedForItsOwner)
{
    // Enough rows that the page is adapted and parsed away from the event loop.
    test::waitForTask(helper().bindOwner(QStringLiteral("me")));
    QList<ChatMessage> batch;
    for (int i = 0; i < 12; ++i) {
        const bool mine = i % 2 == 0;
        ChatMessage m = chatStoreMessage(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("r1"), "2026-03-01T10:00:00Z",
                                         mine ? QStringLiteral("me") : QStringLiteral("other"));
        m.createdAt = *parseIsoStrict(QStringLiteral("2026-03-01T10:%1:00Z").arg(i, 2, 10, QLatin1Char('0')));
        m.fileUrl = QStringLiteral("file:///tmp/%1.png").arg(i);
        m.isEdited = i % 3 == 0;
        batch.append(m);
    }
    save(batch);

    const QList<ChatMessage> read = page(QStringLiteral("r1"), 12);
    ASSERT_EQ(read.size(), 12);
    for (const ChatMessage& m : read) {
        const int i = m.id.mid(1).toInt();
        SCOPED_TRACE(m.id.toStdString());
        EXPECT_EQ(m.fileUrl, i % 2 == 0 ? std::optional<QString>(QStringLiteral("file:///tmp/%1.png").arg(i)) : std::nullopt);
        EXPECT_EQ(m.isEdited, i % 3 == 0);
    }
    EXPECT_EQ(read.first().id, QStringLiteral("m11"));
    EXPECT_EQ(read.last().id, QStringLiteral("m00"));
}

TEST_F(ChatStoreMessages, LargePagesParsedInTheBackgroundKeepTheirOrder)
{
    QList<ChatMessage> batch;
    for (int i = 0; i < 51; ++i) {
        const QString at = QStringLiteral("2026-03-01T10:%1:00Z").arg(i, 2, 10, QLatin1Char('0'));
        ChatMessage m = chatStoreMessage(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
        m.createdAt = *parseIsoStrict(at);
        batch.append(m);
    }
    save(batch);
    const QStringList fifty = test::chatDbIds(page(QStringLiteral("r1"), 50));
    const QStringList fiftyOne = test::chatDbIds(page(QStringLiteral("r1"), 51));
    ASSERT_EQ(fifty.size(), 50);
    ASSERT_EQ(fiftyOne.size(), 51);
    EXPECT_EQ(fiftyOne.first(), QStringLiteral("m50"));
    EXPECT_EQ(fiftyOne.last(), QStringLiteral("m00"));
    EXPECT_EQ(fiftyOne.mid(0, 50), fifty);
}

TEST_F(ChatStoreMessages, RowAdapterDecodesJsonColumnsWithFallbacks)
{
    struct Case
    {
        const char* column;
        Json stored;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"reactions", "not json", Json::object()},
        {"reactions", R"({"x": null, "y": ["a"]})", Json::parse(R"({"x": [], "y": ["a"]})")},
        {"reactions", R"([1])", Json::object()},
        {"mentions", R"({"a": 1})", Json::array()},
        {"mentions", "null", Json::array()},
        {"ai_context", R"([1])", Json()},
        {"call_participants", R"(["a", 2])", Json()},
        {"call_participants", R"(["a", "b"])", Json::parse(R"(["a", "b"])")},
        {"workflow_options", R"([{"id": "o"}])", Json::parse(R"([{"id": "o"}])")},
        {"mail_to_emails", R"({"a": 1})", Json()},
    };
    for (const Case& c : cases) {
        Json row = Json::object();
        row[c.column] = c.stored;
        row["is_delivered"] = nullptr;
        row["is_read"] = 1;
        const Json adapted = ChatMessageStore::rowToFromMap(row, std::nullopt);
        EXPECT_EQ(adapted[c.column], c.expected) << c.column << " " << c.stored.dump();
        EXPECT_EQ(adapted["is_delivered"], Json(true));
        EXPECT_EQ(adapted["is_read"], Json(true));
    }
    // Values that are not text pass unchanged.
    Json row = Json::object();
    row["reactions"] = 5;
    EXPECT_EQ(ChatMessageStore::rowToFromMap(row, std::nullopt)["reactions"], Json(5));
}

TEST_F(ChatStoreMessages, HydrationWritesMessagesRosterAndSyncMarkTogether)
{
    ChatParticipant p;
    p.id = QStringLiteral("u1");
    p.name = QStringLiteral("Ann");
    const QList<ChatParticipant> roster{p};
    test::waitForTask(helper().messages().hydrateChatTransaction(QStringLiteral("r1"),
                                                      {chatStoreMessage(QStringLiteral("m1"), QStringLiteral("r1"), "2026-03-01T10:00:00Z")},
                                                      roster, Instant::fromMillis(1234)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM chat_participants WHERE chat_id = 'r1'")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT last_sync_at FROM chat_sync_status WHERE chat_id = 'r1'")), 1234);
    EXPECT_TRUE(test::waitForTask(helper().syncState().isChatFullySynced(QStringLiteral("r1"))));
}

TEST_F(ChatStoreMessages, PinnedIdsLatestPerRoomAndDeleteBefore)
{
    ChatMessage pinned = chatStoreMessage(QStringLiteral("p"), QStringLiteral("r1"), "2026-03-01T10:00:00Z");
    pinned.isPinned = true;
    save({pinned, chatStoreMessage(QStringLiteral("n"), QStringLiteral("r1"), "2026-03-01T11:00:00Z"),
          chatStoreMessage(QStringLiteral("q"), QStringLiteral("r2"), "2026-03-01T09:00:00Z")});
    test::waitForTask(helper().messages().deleteMessage(QStringLiteral("p")));
    EXPECT_EQ(test::waitForTask(helper().messages().getPinnedMessageIds()), QSet<QString>{QStringLiteral("p")});

    const QMap<QString, ChatMessage> latest =
        test::waitForTask(helper().messages().getLatestMessagePerRoom({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("none")}));
    EXPECT_EQ(latest.keys(), (QStringList{"r1", "r2"}));
    EXPECT_EQ(latest.value(QStringLiteral("r1")).id, QStringLiteral("n"));

    test::waitForTask(helper().messages().deleteMessagesBefore(QStringLiteral("r1"), QStringLiteral("2026-03-01T10:30:00.000Z")));
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM messages ORDER BY id")), (QStringList{"n", "q"}));
}

} // namespace tolvik
