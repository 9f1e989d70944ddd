#include "services/sync/message_sync_processor.h"

#include "core/config/app_constants.h"
#include "database/chat_db_test_support.h"
#include "services/api/api_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include "../../../devbackend/src/dev_backend.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class MessageSyncTest : public test::ChatDbTest
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                     {alice.userId, bob.userId});
        test::waitForTask(helper().bindOwner(alice.userId));
        const QString token = alice.accessToken;
        const QString userId = alice.userId;
        ChatService::Options chatOptions{[token] { return std::optional<QString>(token); },
                                         [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                         [userId] { return std::optional<QString>(userId); }, &HttpTransport::instance(), 0};
        chatOptions.chatCache = &helper();
        chat = std::make_unique<ChatService>(chatOptions);
        ApiService::Options apiOptions;
        apiOptions.token = [this] { return signedIn ? std::optional<QString>(alice.accessToken) : std::nullopt; };
        api = std::make_unique<ApiService>(apiOptions);
        MessageSyncProcessor::Options options;
        options.database = &helper();
        options.chatService = chat.get();
        options.api = api.get();
        options.outbox = &outbox;
        options.deviceId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("dev-1"); };
        processor = std::make_unique<MessageSyncProcessor>(options);
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // A legacy queue row of alice's, created at `minute` past the hour.
    void queueLegacy(const QString& id, int minute, int retries = 0, const QString& room = QString())
    {
        exec(QStringLiteral("INSERT INTO message_queue (id, chat_id, content, message_type, sender_id, sender_name, "
                            "retry_count, created_at) VALUES (?, ?, 'hi', 'text', ?, 'Alice', ?, ?)"),
             {id, room.isNull() ? roomId : room, alice.userId, retries,
              QStringLiteral("2026-01-01T10:%1:00").arg(minute, 2, 10, QLatin1Char('0'))});
        addCached(id, QStringLiteral("pending"), 0, minute);
    }
    // A cached message row of alice's.
    void addCached(const QString& id, const QString& status, int retries, int minute,
                   const QString& fileUrl = QString(), const QString& metadata = QString())
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO messages (id, room_id, user_id, sender_name, content, created_at, "
                            "message_type, status, retry_count, file_url, metadata) "
                            "VALUES (?, ?, ?, 'Alice', 'cached text', ?, 'text', ?, ?, ?, ?)"),
             {id, roomId, alice.userId, QStringLiteral("2026-01-01T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0')),
              status, retries, fileUrl.isEmpty() ? SqlValue() : SqlValue(fileUrl),
              metadata.isEmpty() ? SqlValue() : SqlValue(metadata)});
    }
    QString statusOf(const QString& id)
    {
        const QStringList found = texts(QStringLiteral("SELECT status FROM messages WHERE id = ?"), {id});
        return found.isEmpty() ? QString() : found.first();
    }
    QStringList queued(const QString& table)
    {
        // `table` comes from the tests' fixed names.
        return texts(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" ORDER BY id"));
    }
    void refuseNextSend(int status, const char* error)
    {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                               devbackend::ScriptedAnswer::json(status, Json{{"error", error}}));
    }
    QStringList storedIds()
    {
        QStringList ids;
        for (const Json& message : backend->roomMessages(roomId))
            ids.append(JsonRead::text(message, "id").value_or(QString()));
        return ids;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    QString roomId;
    bool signedIn = true;
    QTemporaryDir outboxDir;
    OutboxRegistry outbox{outboxDir.path()};
    std::unique_ptr<ChatService> chat;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<MessageSyncProcessor> processor;
};

TEST_F(MessageSyncTest, LegacyRowsAreSentOnceAndRefusalsSettleByKind)
{
    queueLegacy(QStringLiteral("m-dup"), 1);
    queueLegacy(QStringLiteral("m-last-try"), 2, 4);
    queueLegacy(QStringLiteral("m-fourth"), 3, 3);
    queueLegacy(QStringLiteral("m-ok"), 4);
    queueLegacy(QStringLiteral("m-noroom"), 5, 0, QStringLiteral(""));
    // The newest override answers first: a unique-key refusal, then two plain ones, then the real route.
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}});
    refused.times = 2;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"), refused);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(409, Json{{"error", "duplicate key value violates"}}));

    EXPECT_EQ(test::waitForTask(processor->drainOfflineMessageQueue()), 2) << "m-ok and the already stored m-dup";
    EXPECT_EQ(storedIds(), QStringList{"m-ok"});
    EXPECT_EQ(statusOf(QStringLiteral("m-ok")), QStringLiteral("sent"));
    EXPECT_EQ(statusOf(QStringLiteral("m-dup")), QStringLiteral("sent"));
    EXPECT_EQ(statusOf(QStringLiteral("m-last-try")), QStringLiteral("failed")) << "its fifth counted failure";
    EXPECT_EQ(statusOf(QStringLiteral("m-fourth")), QStringLiteral("pending")) << "only its fourth";
    EXPECT_EQ(queued(QStringLiteral("message_queue")), (QStringList{"m-fourth", "m-last-try"}))
        << "sent rows and the row without a room are gone";
    EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM message_queue WHERE id = 'm-fourth'")), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM message_queue WHERE id = 'm-last-try'")), 5);
    EXPECT_TRUE(test::waitForTask(processor->hasPendingWork())) << "m-fourth is still due";

    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(processor->drainOfflineMessageQueue()), 1) << "m-fourth's next try";
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/send")).size(), 1) << "nothing is sent twice";
}

TEST_F(MessageSyncTest, AnUnreachableBackendOrNoSessionEndsThePassWithoutCounting)
{
    queueLegacy(QStringLiteral("m1"), 1);
    queueLegacy(QStringLiteral("m2"), 2);
    addCached(QStringLiteral("srv1"), QStringLiteral("pending"), 0, 3);
    backend.stop();
    EXPECT_EQ(test::waitForTask(processor->drainOfflineMessageQueue()), 0);
    EXPECT_EQ(test::waitForTask(processor->processPendingMessages()), 0);
    EXPECT_FALSE(processor->signedOut());
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(retry_count) FROM message_queue")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM messages WHERE id = 'srv1'")), 0);
    EXPECT_TRUE(test::waitForTask(processor->hasPendingWork()));

    backend.startAgain();
    signedIn = false;
    EXPECT_EQ(test::waitForTask(processor->drainOfflineMessageQueue()), 2) << "the chat client has its own session";
    EXPECT_EQ(test::waitForTask(processor->processPendingMessages()), 0);
    EXPECT_TRUE(processor->signedOut());
    EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM messages WHERE id = 'srv1'")), 0);
    EXPECT_EQ(statusOf(QStringLiteral("srv1")), QStringLiteral("pending"));

    signedIn = true;
    test::waitForTask(processor->drainOfflineMessageQueue());
    EXPECT_FALSE(processor->signedOut()) << "a new pass starts clean";
    EXPECT_EQ(test::waitForTask(processor->processPendingMessages()), 1);
    EXPECT_EQ(statusOf(QStringLiteral("srv1")), QStringLiteral("sent"));
    EXPECT_FALSE(test::waitForTask(processor->hasPendingWork()));
}

TEST_F(MessageSyncTest, PendingCachedRowsAreResentWithTheirFieldsAndTheDeviceId)
{
    addCached(QStringLiteral("srv1"), QStringLiteral("failed"), 2, 1, QString(), QStringLiteral("{\"origin\":\"x\"}"));
    addCached(QStringLiteral("local_1"), QStringLiteral("pending"), 0, 2);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}}));
    // local_1 is the outbox's: never resent here.
    EXPECT_EQ(test::waitForTask(processor->processPendingMessages()), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM messages WHERE id = 'srv1'")), 3);
    EXPECT_EQ(statusOf(QStringLiteral("srv1")), QStringLiteral("failed"));

    EXPECT_EQ(test::waitForTask(processor->processPendingMessages()), 1);
    const auto sends = backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST");
    ASSERT_EQ(sends.size(), 2);
    const Json body = Json::parse(sends.last().body.toStdString());
    EXPECT_EQ(body["id"], "srv1");
    EXPECT_EQ(body["content"], "cached text");
    EXPECT_EQ(body["metadata"], (Json{{"origin", "x"}, {"sender_device_id", "dev-1"}}));
    EXPECT_EQ(sends.last().header("idempotency-key"), QByteArray("srv1"));
    EXPECT_EQ(statusOf(QStringLiteral("srv1")), QStringLiteral("sent"));
    EXPECT_EQ(statusOf(QStringLiteral("local_1")), QStringLiteral("pending"));
}

TEST_F(MessageSyncTest, OrphansAreQueuedAgainAndLocalFilesGoToTheUploadQueue)
{
    addCached(QStringLiteral("local_1"), QStringLiteral("pending"), 0, 1);
    addCached(QStringLiteral("att_1"), QStringLiteral("pending"), 0, 2, QStringLiteral("file:///tmp/a%20b.png"));
    EXPECT_EQ(test::waitForTask(processor->drainOfflineMessageQueue()), 1) << "the copied orphan is sent in the same pass";
    EXPECT_EQ(storedIds(), QStringList{"local_1"});
    EXPECT_EQ(queued(QStringLiteral("upload_queue")), QStringList{"att_1"});
    EXPECT_EQ(texts(QStringLiteral("SELECT file_path FROM upload_queue")), QStringList{"/tmp/a b.png"});
    EXPECT_TRUE(queued(QStringLiteral("message_queue")).isEmpty());
}

TEST_F(MessageSyncTest, DroppedCopiesSettleTheRowAndLeaveEveryQueue)
{
    queueLegacy(QStringLiteral("m1"), 1);
    test::waitForTask(helper().queues().queueUpload(QStringLiteral("m1"), roomId, QStringLiteral("/tmp/f"),
                                                    QStringLiteral("f"), QStringLiteral("file"), std::nullopt));
    test::waitForTask(dropOutboxCopies(QStringLiteral("m1"), helper(), outbox));
    EXPECT_TRUE(queued(QStringLiteral("message_queue")).isEmpty());
    EXPECT_TRUE(queued(QStringLiteral("upload_queue")).isEmpty());
    EXPECT_TRUE(test::waitForTask(helper().queues().getPendingSyncMessages()).isEmpty());
}

TEST(MessageSyncFilePath, FileAddressesBecomePaths)
{
    const std::pair<const char*, const char*> cases[] = {
        {"file:///tmp/a%20b.png", "/tmp/a b.png"},
        {"file://relative/x.png", "relative/x.png"},
        {"/already/a/path.png", "/already/a/path.png"},
        {"content://media/1", "content://media/1"},
    };
    for (const auto& [address, path] : cases)
        EXPECT_EQ(MessageSyncProcessor::filePathOf(QString::fromUtf8(address)), QString::fromUtf8(path)) << address;
}

} // namespace
} // namespace tolvik
