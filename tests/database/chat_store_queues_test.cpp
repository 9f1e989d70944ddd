#include "database/chat_db_test_support.h"
#include "database/sqlite_error.h"
#include "support/full_disk.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

QStringList chatQueueIds(const QList<Json>& rows)
{
    QStringList out;
    for (const Json& row : rows)
        out.append(JsonRead::text(row, "id").value_or(QString()));
    return out;
}

ChatSendQueueStore::QueuedMessage chatQueueMessage(const QString& id, const QString& sender = QStringLiteral("me"))
{
    ChatSendQueueStore::QueuedMessage m;
    m.id = id;
    m.chatId = QStringLiteral("r1");
    m.content = QStringLiteral("hi");
    m.messageType = QStringLiteral("text");
    m.senderId = sender;
    m.senderName = QStringLiteral("Me");
    return m;
}

} // namespace

class ChatStoreQueues : public test::ChatDbTest
{
protected:
    void addMessage(const QString& id, const QString& status, int retry, const QString& fileUrl = QString())
    {
        exec(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, status, retry_count, file_url) "
                            "VALUES (?, 'r1', 'x', '2026-01-01T00:00:00.000Z', 'text', ?, ?, ?)"),
             {id, status, retry, fileUrl.isEmpty() ? SqlValue() : SqlValue(fileUrl)});
    }
    bool exhausted() { return test::waitForTask(helper().queues().hasRetryExhaustedWork()); }
};

TEST_F(ChatStoreQueues, MessageQueueRowIsDueUnderFiveFailuresAndResetsAfterwards)
{
    test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("m1"))));
    exec(QStringLiteral("UPDATE message_queue SET retry_count = 4"));
    EXPECT_EQ(chatQueueIds(test::waitForTask(helper().queues().getPendingMessages())), QStringList{"m1"});
    EXPECT_FALSE(exhausted());

    test::waitForTask(helper().queues().incrementMessageQueueRetry(QStringLiteral("m1")));
    EXPECT_TRUE(test::waitForTask(helper().queues().getPendingMessages()).isEmpty());
    EXPECT_TRUE(exhausted());

    EXPECT_EQ(test::waitForTask(helper().queues().resetStuckMessagesForRetry()), 1);
    const QList<Json> due = test::waitForTask(helper().queues().getPendingMessages());
    ASSERT_EQ(chatQueueIds(due), QStringList{"m1"});
    EXPECT_EQ(JsonRead::integer(due.first(), "retry_count"), 0);
    EXPECT_FALSE(exhausted());
}

TEST_F(ChatStoreQueues, QueueingAgainReplacesTheRowAndRefusedSendersAreNotQueued)
{
    test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("m1"))));
    exec(QStringLiteral("UPDATE message_queue SET retry_count = 3"));
    test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("m1"))));
    EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM message_queue")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM message_queue")), 1);

    helper().ownership().refuseUnsentFrom(QStringLiteral("gone"));
    test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("m2"), QStringLiteral("gone"))));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM message_queue")), 1);
    // Local time without a zone designator.
    EXPECT_FALSE(texts(QStringLiteral("SELECT created_at FROM message_queue")).first().endsWith(QLatin1Char('Z')));
}

// The queue copy is what a restart sends from: a write the disk refuses reaches the caller
// instead of passing as queued, and the queue holds what it held.
TEST_F(ChatStoreQueues, AQueueCopyTheFullDiskRefusesFailsAsFullAndQueuesNothing)
{
    test::FullDisk disk;
    test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("m1"))));

    disk.setFull(true);
    try {
        test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("m2"))));
        ADD_FAILURE() << "a copy the disk refused passed as queued";
    } catch (const SqliteError& error) {
        EXPECT_TRUE(error.isDiskFull()) << error.message().toStdString();
    }
    disk.setFull(false);
    EXPECT_EQ(chatQueueIds(test::waitForTask(helper().queues().getPendingMessages())), QStringList{QStringLiteral("m1")});

    test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("m2"))));
    QStringList queued = chatQueueIds(test::waitForTask(helper().queues().getPendingMessages()));
    queued.sort();
    EXPECT_EQ(queued, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")})) << "the disk takes it once it has room";
}

TEST_F(ChatStoreQueues, UploadAtThreeFailuresIsNeitherDueNorCountedAsExhausted)
{
    test::waitForTask(helper().queues().queueUpload(QStringLiteral("att_1"), QStringLiteral("r1"), QStringLiteral("/tmp/f.png"),
                                           QStringLiteral("f.png"), QStringLiteral("file"), std::nullopt));
    for (int i = 0; i < 3; ++i)
        test::waitForTask(helper().queues().markUploadFailed(QStringLiteral("att_1")));
    EXPECT_TRUE(test::waitForTask(helper().queues().getPendingUploads()).isEmpty());
    EXPECT_FALSE(exhausted());
    EXPECT_EQ(test::waitForTask(helper().queues().resetStuckUploadsForRetry()), 1);
    EXPECT_EQ(chatQueueIds(test::waitForTask(helper().queues().getPendingUploads())), QStringList{"att_1"});

    test::waitForTask(helper().queues().markUploadFailed(QStringLiteral("att_1")));
    test::waitForTask(helper().queues().resetUploadForRetry(QStringLiteral("att_1")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM upload_queue")), 0);
    test::waitForTask(helper().queues().markUploadComplete(QStringLiteral("att_1")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM upload_queue")), 0);
}

TEST_F(ChatStoreQueues, ChatActionsAreOnePerKindAndRoom)
{
    test::waitForTask(helper().queues().queueChatAction(QStringLiteral("read"), QStringLiteral("2026-01-01T10:00:00.000Z"), QStringLiteral("r1")));
    test::waitForTask(helper().queues().queueChatAction(QStringLiteral("read"), QStringLiteral("2026-01-01T11:00:00.000Z"), QStringLiteral("r1")));
    test::waitForTask(helper().queues().queueChatAction(QStringLiteral("block"), QStringLiteral("2026-01-01T11:00:00.000Z"), QStringLiteral("r1"),
                                               QStringLiteral("u9")));
    const QList<Json> due = test::waitForTask(helper().queues().getPendingChatActions());
    QStringList ids = chatQueueIds(due);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"block:r1", "read:r1"}));
    EXPECT_EQ(texts(QStringLiteral("SELECT action_ts FROM chat_action_queue WHERE id = 'read:r1'")),
              QStringList{"2026-01-01T11:00:00.000Z"});
    EXPECT_EQ(texts(QStringLiteral("SELECT blocked_user_id FROM chat_action_queue WHERE id = 'block:r1'")), QStringList{"u9"});
    EXPECT_TRUE(texts(QStringLiteral("SELECT created_at FROM chat_action_queue")).first().endsWith(QLatin1Char('Z')));

    for (int i = 0; i < 5; ++i)
        test::waitForTask(helper().queues().markChatActionFailed(QStringLiteral("read:r1")));
    EXPECT_EQ(chatQueueIds(test::waitForTask(helper().queues().getPendingChatActions())), QStringList{"block:r1"});
    EXPECT_TRUE(exhausted());
    test::waitForTask(helper().queues().resetStuckChatActionsForRetry());
    EXPECT_EQ(test::waitForTask(helper().queues().getPendingChatActions()).size(), 2);
    test::waitForTask(helper().queues().markChatActionComplete(QStringLiteral("read:r1")));
    EXPECT_EQ(chatQueueIds(test::waitForTask(helper().queues().getPendingChatActions())), QStringList{"block:r1"});
}

TEST_F(ChatStoreQueues, MessageRowsSyncOrphansAndResets)
{
    addMessage(QStringLiteral("srv1"), QStringLiteral("failed"), 5);
    addMessage(QStringLiteral("local_1"), QStringLiteral("pending"), 0);
    addMessage(QStringLiteral("local_2"), QStringLiteral("failed"), 0);
    addMessage(QStringLiteral("att_1"), QStringLiteral("pending"), 0);
    addMessage(QStringLiteral("localX"), QStringLiteral("pending"), 0);
    test::waitForTask(helper().queues().queueUpload(QStringLiteral("att_1"), QStringLiteral("r1"), QStringLiteral("/tmp/f"), QStringLiteral("f"),
                                           QStringLiteral("file"), std::nullopt));

    // "localX" is not a local id: the "_" is literal.
    EXPECT_EQ(chatQueueIds(test::waitForTask(helper().queues().getPendingSyncMessages())), QStringList{"localX"});
    EXPECT_EQ(chatQueueIds(test::waitForTask(helper().queues().getOrphanedPendingMessages())), QStringList{"local_1"});
    EXPECT_TRUE(exhausted());

    EXPECT_EQ(test::waitForTask(helper().queues().resetStuckMessagesForRetry()), 1);
    EXPECT_EQ(texts(QStringLiteral("SELECT status FROM messages WHERE id = 'srv1'")), QStringList{"failed"});
    EXPECT_EQ(chatQueueIds(test::waitForTask(helper().queues().getPendingSyncMessages())), (QStringList{"srv1", "localX"}));

    test::waitForTask(helper().queues().incrementMessageRetryCount(QStringLiteral("srv1")));
    test::waitForTask(helper().queues().updateMessageStatus(QStringLiteral("srv1"), QStringLiteral("sent")));
    EXPECT_EQ(texts(QStringLiteral("SELECT status || retry_count FROM messages WHERE id = 'srv1'")), QStringList{"sent1"});
}

TEST_F(ChatStoreQueues, LiveQueueCopiesAndUnsentRows)
{
    test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("gone"))));
    test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(QStringLiteral("norow"))));
    addMessage(QStringLiteral("gone"), QStringLiteral("pending"), 0);
    exec(QStringLiteral("UPDATE messages SET deleted_for_all = 1 WHERE id = 'gone'"));
    EXPECT_FALSE(test::waitForTask(helper().queues().isMessageQueued(QStringLiteral("gone"))));
    EXPECT_TRUE(test::waitForTask(helper().queues().isMessageQueued(QStringLiteral("norow"))));
    EXPECT_FALSE(test::waitForTask(helper().queues().isUploadQueued(QStringLiteral("norow"))));

    addMessage(QStringLiteral("p"), QStringLiteral("failed"), 0);
    EXPECT_TRUE(test::waitForTask(helper().queues().isMessageUnsent(QStringLiteral("p"))));
    EXPECT_FALSE(test::waitForTask(helper().queues().isMessageUnsent(QStringLiteral("gone"))));
    test::waitForTask(helper().queues().removeFromMessageQueue(QStringLiteral("norow")));
    EXPECT_FALSE(test::waitForTask(helper().queues().isMessageQueued(QStringLiteral("norow"))));
}

TEST_F(ChatStoreQueues, DropUnsentCopiesSettlesTheRowAndClearsBothQueues)
{
    for (const char* id : {"local_a", "local_b"}) {
        const QString messageId = QString::fromLatin1(id);
        addMessage(messageId, QStringLiteral("pending"), 0);
        test::waitForTask(helper().queues().queueMessageForRetry(chatQueueMessage(messageId)));
        test::waitForTask(helper().queues().queueUpload(messageId, QStringLiteral("r1"), QStringLiteral("/tmp/f"), QStringLiteral("f"),
                                               QStringLiteral("file"), std::nullopt));
    }
    test::waitForTask(helper().queues().dropUnsentCopies(QStringLiteral("local_a"), false));
    test::waitForTask(helper().queues().dropUnsentCopies(QStringLiteral("local_b"), true));
    EXPECT_EQ(texts(QStringLiteral("SELECT id || ':' || status || ':' || is_deleted FROM messages ORDER BY id")),
              (QStringList{"local_a:pending:1", "local_b:sent:0"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM message_queue")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM upload_queue")), 0);
}

TEST_F(ChatStoreQueues, CompletedOptimisticRowsOfLocalFilesAreRemovedOnceNoCopyRemains)
{
    addMessage(QStringLiteral("att_0"), QStringLiteral("failed"), 0, QStringLiteral("file:///tmp/z.png"));
    addMessage(QStringLiteral("att_1"), QStringLiteral("sent"), 0, QStringLiteral("file:///tmp/a.png"));
    addMessage(QStringLiteral("att_2"), QStringLiteral("sent"), 0, QStringLiteral("file:///tmp/b.png"));
    addMessage(QStringLiteral("att_3"), QStringLiteral("pending"), 0, QStringLiteral("file:///tmp/c.png"));
    addMessage(QStringLiteral("srv"), QStringLiteral("sent"), 0, QStringLiteral("file:///tmp/d.png"));
    test::waitForTask(helper().queues().queueUpload(QStringLiteral("att_2"), QStringLiteral("r1"), QStringLiteral("/tmp/b.png"),
                                           QStringLiteral("b.png"), QStringLiteral("file"), std::nullopt));
    EXPECT_EQ(test::waitForTask(helper().queues().deleteCompletedOptimisticMessages()), 1);
    EXPECT_EQ(texts(QStringLiteral("SELECT id FROM messages ORDER BY id")), (QStringList{"att_0", "att_2", "att_3", "srv"}));
}

TEST_F(ChatStoreQueues, DueListsAreEmptyWhileTheCacheBelongsToAnotherAccount)
{
    test::waitForTask(helper().bindOwner(QStringLiteral("me")));
    test::waitForTask(helper().queues().queueChatAction(QStringLiteral("read"), QStringLiteral("t"), QStringLiteral("r1")));
    helper().ownership().setActiveOwner(QStringLiteral("someone-else"));
    EXPECT_TRUE(test::waitForTask(helper().queues().getPendingChatActions()).isEmpty());
}

} // namespace tolvik
