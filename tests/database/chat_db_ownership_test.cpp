#include "database/chat_db_test_support.h"

#include "models/chat/messages/chat_message.h"

namespace tolvik {

class ChatDbOwnership : public test::ChatDbTest
{
protected:
    void addMessage(const QString& id, const std::optional<QString>& sender, const QString& status)
    {
        exec(QStringLiteral("INSERT INTO messages (id, room_id, user_id, content, created_at, message_type, status) "
                            "VALUES (?, 'r1', ?, 'text', '2026-01-01T10:00:00.000Z', 'text', ?)"),
             {id, sender ? SqlValue(*sender) : SqlValue(), status});
    }
    void addQueued(const QString& id, const std::optional<QString>& sender)
    {
        exec(QStringLiteral("INSERT INTO message_queue (id, chat_id, content, message_type, sender_id, created_at) "
                            "VALUES (?, 'r1', 'text', 'text', ?, '2026-01-01T10:00:00')"),
             {id, sender ? SqlValue(*sender) : SqlValue()});
    }
    void addUpload(const QString& id)
    {
        exec(QStringLiteral("INSERT INTO upload_queue (id, chat_id, file_path, file_name, file_type, created_at) "
                            "VALUES (?, 'r1', '/tmp/f', 'f', 'image', '2026-01-01T10:00:00')"),
             {id});
    }
    QStringList ids(const QString& table) { return texts(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" ORDER BY id")); }
    QStringList markers() { return texts(QStringLiteral("SELECT key || '=' || value FROM cache_meta ORDER BY key")); }
};

TEST_F(ChatDbOwnership, FirstClaimRecordsTheOwnerAloneAndConfirmsIt)
{
    helper().ownership().setActiveOwner(QStringLiteral("A"));
    EXPECT_TRUE(test::waitForTask(helper().ownership().cacheReadableNow()));
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("A")));
    EXPECT_EQ(markers(), QStringList{"owner_user_id=A"});
    EXPECT_EQ(helper().ownership().confirmedOwnerId(), QStringLiteral("A"));
    EXPECT_EQ(helper().ownership().unsentRowsOwner(), QStringLiteral("A"));

    addMessage(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("pending"));
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("A")));
    EXPECT_EQ(markers(), QStringList{"owner_user_id=A"});
    EXPECT_EQ(ids(QStringLiteral("messages")), QStringList{"a1"});
    EXPECT_EQ(helper().ownership().confirmedOwnerId(), QStringLiteral("A"));
}

TEST_F(ChatDbOwnership, SecondAccountClaimRemovesOnlyTheFirstAccountsUnsentWork)
{
    helper().ownership().setActiveOwner(QStringLiteral("A"));
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("A")));
    addMessage(QStringLiteral("a-pending"), QStringLiteral("A"), QStringLiteral("pending"));
    addMessage(QStringLiteral("a-failed"), QStringLiteral("A"), QStringLiteral("failed"));
    addMessage(QStringLiteral("a-sent"), QStringLiteral("A"), QStringLiteral("sent"));
    addMessage(QStringLiteral("b-pending"), QStringLiteral("B"), QStringLiteral("pending"));
    addMessage(QStringLiteral("b-sent"), QStringLiteral("B"), QStringLiteral("sent"));
    addMessage(QStringLiteral("nobody-pending"), std::nullopt, QStringLiteral("pending"));
    addQueued(QStringLiteral("a-pending"), QStringLiteral("A"));
    addQueued(QStringLiteral("a-orphan"), QStringLiteral("A"));
    addQueued(QStringLiteral("b-pending"), QStringLiteral("B"));
    addQueued(QStringLiteral("no-sender"), std::nullopt);
    addUpload(QStringLiteral("a-failed"));
    addUpload(QStringLiteral("b-pending"));

    helper().ownership().setActiveOwner(QStringLiteral("B"));
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("B")));

    EXPECT_EQ(ids(QStringLiteral("messages")),
              (QStringList{"a-sent", "b-pending", "b-sent", "nobody-pending"}));
    EXPECT_EQ(ids(QStringLiteral("message_queue")), (QStringList{"b-pending", "no-sender"}));
    EXPECT_EQ(ids(QStringLiteral("upload_queue")), QStringList{"b-pending"});
    EXPECT_EQ(markers(), (QStringList{"holds_another_accounts_rows=1", "owner_user_id=B"}));
    EXPECT_EQ(helper().ownership().confirmedOwnerId(), std::nullopt);
    EXPECT_EQ(helper().ownership().unsentRowsOwner(), std::nullopt);
    EXPECT_TRUE(test::waitForTask(helper().ownership().cacheReadableNow()));

    // A reads nothing of a file B owns.
    helper().ownership().setActiveOwner(QStringLiteral("A"));
    EXPECT_FALSE(test::waitForTask(helper().ownership().cacheReadableNow()));
}

TEST_F(ChatDbOwnership, PageReadsPassTheReadGateAndRefreshTheConfirmedOwner)
{
    test::waitForTask(helper().bindOwner(QStringLiteral("A")));
    addMessage(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("sent"));
    const QStringList rooms{QStringLiteral("r1")};
    EXPECT_EQ(test::waitForTask(helper().messages().getMessages(QStringLiteral("r1"))).size(), 1);
    EXPECT_EQ(test::waitForTask(helper().messages().getMessagesForRooms(rooms)).value(QStringLiteral("r1")).size(), 1);

    // The record read with a page replaces the confirmed owner, as cacheOwnerId does.
    exec(QStringLiteral("INSERT INTO cache_meta (key, value) VALUES ('holds_another_accounts_rows', '1')"));
    EXPECT_EQ(test::waitForTask(helper().messages().getMessages(QStringLiteral("r1"))).size(), 1);
    EXPECT_EQ(helper().ownership().confirmedOwnerId(), std::nullopt);

    // A file B owns reads as empty for A, through every page read.
    exec(QStringLiteral("UPDATE cache_meta SET value = 'B' WHERE key = 'owner_user_id'"));
    EXPECT_TRUE(test::waitForTask(helper().messages().getMessages(QStringLiteral("r1"))).isEmpty());
    EXPECT_TRUE(test::waitForTask(helper().messages().getMessagesBefore(QStringLiteral("r1"), Instant::fromSeconds(2'000'000'000))).isEmpty());
    EXPECT_TRUE(test::waitForTask(helper().messages().getMessagesForRooms(rooms)).isEmpty());
    // Reads that skip the gate still see the row.
    EXPECT_TRUE(test::waitForTask(helper().messages().getMessageById(QStringLiteral("a1"))).has_value());
}

TEST_F(ChatDbOwnership, FullClearEmptiesEveryTableAndForgetsTheOwner)
{
    helper().ownership().setActiveOwner(QStringLiteral("A"));
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("A")));
    addMessage(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("pending"));
    addQueued(QStringLiteral("a1"), QStringLiteral("A"));

    test::waitForTask(helper().clearAll());
    for (const QString& table : chat_schema::tableNames())
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table), 0) << table.toStdString();
    EXPECT_EQ(helper().ownership().activeOwnerId(), std::nullopt);
    EXPECT_FALSE(helper().ownership().clearFailed());
}

TEST_F(ChatDbOwnership, FailedFullClearStillClearsTheRestAndMarksTheNextClaimShared)
{
    helper().ownership().setActiveOwner(QStringLiteral("A"));
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("A")));
    addMessage(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("sent"));
    exec(QStringLiteral("DROP TABLE media"));

    EXPECT_THROW(test::waitForTask(helper().clearAll(true)), SqliteError);
    EXPECT_NO_THROW(test::waitForTask(helper().clearAll()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM messages")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM cache_meta")), 0);
    EXPECT_TRUE(helper().ownership().clearFailed());
    EXPECT_EQ(helper().ownership().activeOwnerId(), QStringLiteral("A"));

    // The file may still hold someone's rows: even the same account's claim records it.
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("A")));
    EXPECT_EQ(markers(), (QStringList{"holds_another_accounts_rows=1", "owner_user_id=A"}));
    EXPECT_EQ(helper().ownership().confirmedOwnerId(), std::nullopt);
}

TEST_F(ChatDbOwnership, SignOutClearKeepsUnsentWorkDraftsQueuesAndMarkers)
{
    helper().ownership().setActiveOwner(QStringLiteral("A"));
    test::waitForTask(helper().claimCacheForOwner(QStringLiteral("A")));
    addMessage(QStringLiteral("pending"), QStringLiteral("A"), QStringLiteral("pending"));
    addMessage(QStringLiteral("failed"), QStringLiteral("A"), QStringLiteral("failed"));
    addMessage(QStringLiteral("sent"), QStringLiteral("A"), QStringLiteral("sent"));
    exec(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, status) "
                        "VALUES ('no-status', 'r1', 'x', '2026-01-01T10:00:00.000Z', 'text', NULL)"));
    addQueued(QStringLiteral("pending"), QStringLiteral("A"));
    addUpload(QStringLiteral("failed"));
    exec(QStringLiteral("INSERT INTO chat_drafts (chat_id, draft_text, updated_at) VALUES ('r1', 'd', 'x')"));
    exec(QStringLiteral("INSERT INTO chat_rooms (id, room_type, created_by, created_at, updated_at) VALUES ('r1', 'group', 'A', 'x', 'x')"));
    exec(QStringLiteral("INSERT INTO chat_participants (chat_id, actor_id) VALUES ('r1', 'A')"));
    exec(QStringLiteral("INSERT INTO chat_room_user_state (chat_id, is_pinned) VALUES ('r1', 1)"));
    exec(QStringLiteral("INSERT INTO chat_read_state (chat_id, updated_at) VALUES ('r1', 'x')"));
    exec(QStringLiteral("INSERT INTO chat_sync_status (chat_id, last_sync_at) VALUES ('r1', 1)"));
    exec(QStringLiteral("INSERT INTO media (id, remote_url) VALUES ('m', 'https://x')"));

    helper().ownership().clearSignedInUser();
    test::waitForTask(helper().clearForSignOut());

    EXPECT_EQ(ids(QStringLiteral("messages")), (QStringList{"failed", "pending"}));
    EXPECT_EQ(ids(QStringLiteral("message_queue")), QStringList{"pending"});
    EXPECT_EQ(ids(QStringLiteral("upload_queue")), QStringList{"failed"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM chat_drafts")), 1);
    for (const char* table : {"chat_rooms", "chat_participants", "chat_room_user_state", "chat_read_state",
                              "chat_sync_status", "media", "group_receipt_cache"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)), 0) << table;
    EXPECT_EQ(markers(), QStringList{"owner_user_id=A"});
    EXPECT_EQ(helper().ownership().activeOwnerId(), QStringLiteral("A"));
    EXPECT_EQ(helper().ownership().signedInUserId(), std::nullopt);
}

TEST_F(ChatDbOwnership, WhoseUnsentMessagesMayBeStored)
{
    struct Case
    {
        std::optional<QString> activeOwner;
        QString sender;
        MessageStatus status;
        bool storable;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("anyone"), MessageStatus::pending, true},
        {std::nullopt, QStringLiteral("gone"), MessageStatus::pending, false},
        {std::nullopt, QStringLiteral("gone"), MessageStatus::failed, false},
        {std::nullopt, QStringLiteral("gone"), MessageStatus::sent, true},
        {QStringLiteral("A"), QStringLiteral("A"), MessageStatus::failed, true},
        {QStringLiteral("A"), QStringLiteral("B"), MessageStatus::pending, false},
        {QStringLiteral("A"), QStringLiteral("B"), MessageStatus::delivered, true},
    };
    for (const Case& c : cases) {
        ChatDatabaseHelper local([] { return QString(); });
        local.ownership().refuseUnsentFrom(QStringLiteral("gone"));
        if (c.activeOwner)
            local.ownership().setActiveOwner(*c.activeOwner);
        ChatMessage message;
        message.senderId = c.sender;
        message.status = c.status;
        EXPECT_EQ(local.ownership().storableNow(message), c.storable)
            << c.activeOwner.value_or(QStringLiteral("-")).toStdString() << " " << c.sender.toStdString();
    }
}

TEST_F(ChatDbOwnership, SignInStepsBindSignOutAndSwitch)
{
    test::waitForTask(helper().bindOwner(QStringLiteral("A")));
    EXPECT_EQ(helper().ownership().activeOwnerId(), QStringLiteral("A"));
    EXPECT_EQ(markers(), QStringList{"owner_user_id=A"});
    addMessage(QStringLiteral("a1"), QStringLiteral("A"), QStringLiteral("pending"));
    addMessage(QStringLiteral("a2"), QStringLiteral("A"), QStringLiteral("sent"));

    test::waitForTask(helper().signOut());
    EXPECT_EQ(helper().ownership().signedInUserId(), std::nullopt);
    EXPECT_EQ(ids(QStringLiteral("messages")), QStringList{"a1"});

    // Another account on this device: the full clear, then binding the new account.
    test::waitForTask(helper().clearAll());
    test::waitForTask(helper().bindOwner(QStringLiteral("B")));
    EXPECT_TRUE(ids(QStringLiteral("messages")).isEmpty());
    EXPECT_EQ(markers(), QStringList{"owner_user_id=B"});
    EXPECT_EQ(helper().ownership().unsentRowsOwner(), QStringLiteral("B"));
}

TEST_F(ChatDbOwnership, SyncedCacheClearKeepsUnsentRows)
{
    addMessage(QStringLiteral("pending"), QStringLiteral("A"), QStringLiteral("pending"));
    addMessage(QStringLiteral("sent"), QStringLiteral("A"), QStringLiteral("sent"));
    exec(QStringLiteral("INSERT INTO chat_sync_status (chat_id, last_sync_at) VALUES ('r1', 1)"));
    test::waitForTask(helper().clearSyncedCache());
    EXPECT_EQ(ids(QStringLiteral("messages")), QStringList{"pending"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM chat_sync_status")), 0);
}

} // namespace tolvik
