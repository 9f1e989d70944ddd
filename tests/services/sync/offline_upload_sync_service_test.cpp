#include "services/sync/offline_upload_sync_service.h"

#include "core/config/app_constants.h"
#include "database/chat_db_test_support.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/http/http_transport.h"
#include "services/sync/sync_engine.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include "../../../devbackend/src/dev_backend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// Alice signed in at the stand-in (backend and storage), two rooms of hers,
// a chat cache and the uploads service over them.
class OfflineUploadSyncTest : public test::ChatDbTest
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        AppConstants::setStorageUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomA = backend->createRoom(QStringLiteral("group"), QStringLiteral("A"), QString(), alice.userId,
                                    {alice.userId, bob.userId});
        roomB = backend->createRoom(QStringLiteral("group"), QStringLiteral("B"), QString(), alice.userId,
                                    {alice.userId, bob.userId});
        test::waitForTask(helper().bindOwner(alice.userId));
        const QString token = alice.accessToken;
        ChatService::Options chatOptions{[token] { return std::optional<QString>(token); },
                                         [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                         [this] { return signedIn; }, &HttpTransport::instance(), 0};
        chatOptions.chatCache = &helper();
        chat = std::make_unique<ChatService>(chatOptions);
        outbox = std::make_unique<ChatOutboxCache>(files.filePath(QStringLiteral("outbox")));
        queues = std::make_unique<OutboxRegistry>(files.filePath(QStringLiteral("queues")));
        service = std::make_unique<OfflineUploadSyncService>(
            OfflineUploadSyncService::Options{&helper(), chat.get(), outbox.get(), queues.get()});
        QObject::connect(service.get(), &OfflineUploadSyncService::changes, [this] { ++changes; });
        signedIn = alice.userId;
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        AppConstants::setStorageUrl(QString());
    }

    struct Upload
    {
        QString id;
        QString room;
        QString fileName;
        QString fileType;
        QString content;                      // the cached message's
        std::optional<QString> messageContent; // the queue row's
        bool fileExists = true;
        QString sender; // alice when empty
    };

    // A cached pending message and its upload row, queued at `minute` past the hour.
    void queue(const Upload& upload, int minute)
    {
        const QString path = files.filePath(upload.id + QLatin1Char('_') + upload.fileName);
        if (upload.fileExists) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1000 + minute, 'x'));
        }
        const QString at = QStringLiteral("2026-01-01T10:%1:00").arg(minute, 2, 10, QLatin1Char('0'));
        exec(QStringLiteral("INSERT INTO messages (id, room_id, user_id, sender_name, content, created_at, message_type, "
                            "status, file_url, file_name) VALUES (?, ?, ?, 'Alice', ?, ?, ?, 'pending', ?, ?)"),
             {upload.id, upload.room, upload.sender.isEmpty() ? alice.userId : upload.sender, upload.content,
              QString(at + QStringLiteral(".000Z")), upload.fileType, QString(QStringLiteral("file://") + path),
              upload.fileName});
        exec(QStringLiteral("INSERT INTO upload_queue (id, chat_id, file_path, file_name, file_type, message_content, "
                            "status, retry_count, created_at) VALUES (?, ?, ?, ?, ?, ?, 'pending', 0, ?)"),
             {upload.id, upload.room, path, upload.fileName, upload.fileType,
              upload.messageContent ? SqlValue(*upload.messageContent) : SqlValue(), at});
    }
    QStringList queuedUploads()
    {
        return texts(QStringLiteral("SELECT id FROM upload_queue ORDER BY created_at"));
    }
    QString statusOf(const QString& id)
    {
        const QStringList found = texts(QStringLiteral("SELECT status FROM messages WHERE id = ?"), {id});
        return found.isEmpty() ? QString() : found.first();
    }
    QString uploadLinkPath(const QString& room) const
    {
        return QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/uploads");
    }
    int uploadLinkRequests()
    {
        return int(backend->requestsTo(uploadLinkPath(roomA), "POST").size()
                   + backend->requestsTo(uploadLinkPath(roomB), "POST").size());
    }
    // The stand-in's stored messages by id.
    QMap<QString, Json> stored(const QString& room)
    {
        QMap<QString, Json> byId;
        for (const Json& message : backend->roomMessages(room))
            byId.insert(JsonRead::text(message, "id").value_or(QString()), message);
        return byId;
    }
    // "client_msg_id" -> "error" (or "ok") of each finished report.
    QMap<QString, QString> finishedReports() const
    {
        QMap<QString, QString> reports;
        for (const auto& call : analytics.captured(QStringLiteral("chat_media_upload_finished"))) {
            const QString id = JsonRead::text(call.properties, "client_msg_id").value_or(QString());
            reports.insert(id, call.properties.value("success", false)
                                   ? QStringLiteral("ok")
                                   : JsonRead::text(call.properties, "error").value_or(QStringLiteral("?")));
        }
        return reports;
    }

    QTemporaryDir files;
    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    QString roomA;
    QString roomB;
    std::optional<QString> signedIn;
    test::RecordingAnalytics analytics;
    std::unique_ptr<ChatService> chat;
    std::unique_ptr<ChatOutboxCache> outbox;
    std::unique_ptr<OutboxRegistry> queues;
    std::unique_ptr<OfflineUploadSyncService> service;
    int changes = 0;
};

TEST_F(OfflineUploadSyncTest, ANetworkFailureEndsThePassAfterItsGroupOfThree)
{
    // The second row's room cannot be reached; every other row would upload.
    queue({.id = QStringLiteral("u1"), .room = roomA, .fileName = QStringLiteral("voice.m4a"),
           .fileType = QStringLiteral("audio")},
          1);
    queue({.id = QStringLiteral("u2"), .room = roomB, .fileName = QStringLiteral("b.png"),
           .fileType = QStringLiteral("image")},
          2);
    queue({.id = QStringLiteral("u3"), .room = roomA, .fileName = QStringLiteral("report.pdf"),
           .fileType = QStringLiteral("pdf"), .messageContent = QStringLiteral("see attached")},
          3);
    for (int i = 4; i <= 7; ++i)
        queue({.id = QStringLiteral("u%1").arg(i), .room = roomA, .fileName = QStringLiteral("p.png"),
               .fileType = QStringLiteral("image"), .content = QStringLiteral("caption")},
              i);
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend->overrideRoute("POST", uploadLinkPath(roomB), dropped);

    EXPECT_EQ(test::waitForTask(service->syncPendingUploads()), 2);
    EXPECT_EQ(backend->requestsTo(uploadLinkPath(roomA), "POST").size(), 2) << "rows 4 to 7 are not tried";
    EXPECT_EQ(queuedUploads(), (QStringList{"u2", "u4", "u5", "u6", "u7"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM upload_queue WHERE id = 'u2'")), 0)
        << "a network failure is not counted";
    EXPECT_EQ(finishedReports(), (QMap<QString, QString>{{"u1", "ok"}, {"u2", "network"}, {"u3", "ok"}}));
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_media_upload_drained")).size(), 2);
    EXPECT_EQ(changes, 1);

    const QMap<QString, Json> sent = stored(roomA);
    ASSERT_EQ(sent.keys(), (QStringList{"u1", "u3"}));
    EXPECT_EQ(JsonRead::text(sent["u1"], "message_type"), QStringLiteral("audio"));
    EXPECT_EQ(JsonRead::text(sent["u1"], "content"), QStringLiteral("voice.m4a")) << "no text at all: the file name";
    EXPECT_EQ(JsonRead::text(sent["u3"], "message_type"), QStringLiteral("file")) << "an unknown type sends a file";
    EXPECT_EQ(JsonRead::text(sent["u3"], "content"), QStringLiteral("see attached"));
    EXPECT_EQ(JsonRead::text(sent["u3"], "file_name"), QStringLiteral("report.pdf"));
    EXPECT_EQ(JsonRead::integer(sent["u3"], "file_size"), 1003);
    const QString storedPath = JsonRead::text(sent["u3"], "file_url").value_or(QString());
    EXPECT_TRUE(storedPath.contains(QStringLiteral("chat_uploads/") + roomA)) << storedPath.toStdString();

    // Locally the sent rows carry the public address of their file.
    const std::optional<ChatMessage> local = test::waitForTask(helper().messages().getMessageById(QStringLiteral("u3")));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->status, MessageStatus::sent);
    EXPECT_FALSE(local->isOptimistic);
    EXPECT_TRUE(local->fileUrl && local->fileUrl->startsWith(backend.baseUrl().toString())) << local->fileUrl->toStdString();
    EXPECT_EQ(statusOf(QStringLiteral("u2")), QStringLiteral("pending"));
    EXPECT_TRUE(test::waitForTask(service->hasPendingWork()));

    // Once the room answers, the rest goes out in the next pass.
    backend->clearOverrides();
    EXPECT_EQ(test::waitForTask(service->syncPendingUploads()), 5);
    EXPECT_TRUE(queuedUploads().isEmpty());
    EXPECT_EQ(stored(roomA).size() + stored(roomB).size(), 7) << "nothing was sent twice";
}

TEST_F(OfflineUploadSyncTest, AMissingFileLeavesItsMessageFailed)
{
    queue({.id = QStringLiteral("gone"), .room = roomA, .fileName = QStringLiteral("a.png"),
           .fileType = QStringLiteral("image"), .fileExists = false},
          1);

    EXPECT_EQ(test::waitForTask(service->syncPendingUploads()), 0);
    EXPECT_EQ(statusOf(QStringLiteral("gone")), QStringLiteral("failed"));
    EXPECT_TRUE(queuedUploads().isEmpty());
    EXPECT_EQ(uploadLinkRequests(), 0);
    EXPECT_EQ(finishedReports(), (QMap<QString, QString>{{"gone", "source_file_missing"}}));
    EXPECT_EQ(changes, 1) << "the chat reads the failed row again";
    EXPECT_FALSE(test::waitForTask(service->hasPendingWork()));
}

TEST_F(OfflineUploadSyncTest, RowsThatCannotBeSentHereAreLeftOrDropped)
{
    queue({.id = QStringLiteral("bobs"), .room = roomA, .fileName = QStringLiteral("b.png"),
           .fileType = QStringLiteral("image"), .sender = bob.userId},
          1);
    queue({.id = QStringLiteral("deleted"), .room = roomA, .fileName = QStringLiteral("d.png"),
           .fileType = QStringLiteral("image")},
          2);
    exec(QStringLiteral("UPDATE messages SET is_deleted = 1 WHERE id = 'deleted'"));
    queue({.id = QStringLiteral("noroom"), .room = QStringLiteral(""), .fileName = QStringLiteral("n.png"),
           .fileType = QStringLiteral("image")},
          3);

    EXPECT_EQ(test::waitForTask(service->syncPendingUploads()), 0);
    EXPECT_EQ(queuedUploads(), QStringList{"bobs"}) << "another account's row waits for it";
    EXPECT_FALSE(test::waitForTask(service->hasPendingWork())) << "and is no work for this one";
    EXPECT_EQ(uploadLinkRequests(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(finishedReports().isEmpty());
}

TEST_F(OfflineUploadSyncTest, AnAccountReleasedDuringThePassGetsNothingSentOrReported)
{
    queue({.id = QStringLiteral("u1"), .room = roomA, .fileName = QStringLiteral("a.png"),
           .fileType = QStringLiteral("image")},
          1);
    BackendMessageSourceOptions wire;
    wire.tokenSource = [token = alice.accessToken]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    wire.transport = &HttpTransport::instance();
    wire.chat = chat.get();
    auto aliceOutbox =
        std::make_unique<OptimisticOutbox>(*queues, alice.userId, std::make_shared<BackendMessageSource>(std::move(wire)));
    const qint64 epoch = queues->releaseEpoch();
    // Alice signs out while her file is on its way up.
    QObject::connect(backend.operator->(), &devbackend::DevBackend::requestReceived,
                     [&aliceOutbox](const QByteArray&, const QString& path) {
                         if (path.endsWith(QLatin1String("/uploads")) && aliceOutbox)
                             aliceOutbox->release();
                     });

    EXPECT_EQ(test::waitForTask(service->syncPendingUploads()), 0);
    ASSERT_GT(queues->releaseEpoch(), epoch);
    EXPECT_TRUE(stored(roomA).isEmpty());
    EXPECT_EQ(queuedUploads(), QStringList{"u1"}) << "kept for alice";
    EXPECT_TRUE(finishedReports().isEmpty());
    EXPECT_EQ(changes, 0);
}

TEST_F(OfflineUploadSyncTest, RefusedUploadsCountAgainstThreeTries)
{
    queue({.id = QStringLiteral("u1"), .room = roomA, .fileName = QStringLiteral("a.png"),
           .fileType = QStringLiteral("image")},
          1);
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}});
    refused.times = 0;
    backend->overrideRoute("POST", uploadLinkPath(roomA), refused);

    for (int pass = 1; pass <= 3; ++pass) {
        EXPECT_EQ(test::waitForTask(service->syncPendingUploads()), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT retry_count FROM upload_queue WHERE id = 'u1'")), pass);
    }
    EXPECT_FALSE(test::waitForTask(service->hasPendingWork())) << "out of tries until the engine resets it";
    EXPECT_EQ(finishedReports(), (QMap<QString, QString>{{"u1", "permanent"}}));
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_media_upload_finished")).size(), 3);
    EXPECT_EQ(statusOf(QStringLiteral("u1")), QStringLiteral("pending"));
}

TEST_F(OfflineUploadSyncTest, WithoutASessionTheEngineMakesNoUploadCallAndWaitsAMinute)
{
    test::FakeClock clock;
    queue({.id = QStringLiteral("u1"), .room = roomA, .fileName = QStringLiteral("a.png"),
           .fileType = QStringLiteral("image")},
          1);
    signedIn.reset();
    int passes = 0;
    int uploadPasses = 0;
    int settled = 0; // passes that reached their timer decision
    SyncEngine::Stages stages;
    stages.drainChatActions = [&passes]() -> QCoro::Task<int> {
        ++passes;
        co_return 0;
    };
    OfflineUploadSyncService* uploads = service.get();
    stages.syncUploads = [uploads, &uploadPasses]() -> QCoro::Task<int> {
        const int synced = co_await uploads->syncPendingUploads();
        ++uploadPasses;
        co_return synced;
    };
    stages.uploadsPending = [uploads] { return uploads->hasPendingWork(); };
    stages.uploadsBlockedOnSignIn = [uploads, &settled] {
        ++settled;
        return uploads->blockedOnSignIn();
    };
    SyncEngine engine(stages);

    engine.initialize();
    ASSERT_TRUE(test::pumpUntil([&] { return settled == 1; }));
    EXPECT_EQ(uploadPasses, 1);
    EXPECT_EQ(clock.pendingTimers(), 1);
    EXPECT_TRUE(service->blockedOnSignIn());
    clock.advanceMs(59'999);
    test::drainEvents();
    EXPECT_EQ(passes, 1);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return settled == 2; }));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(uploadLinkRequests(), 0);
    EXPECT_EQ(queuedUploads(), QStringList{"u1"});

    // Signed in again, the next pass sends it and nothing stays armed.
    signedIn = alice.userId;
    clock.advanceMs(60'000);
    ASSERT_TRUE(test::pumpUntil([&] { return settled == 3; }));
    EXPECT_TRUE(queuedUploads().isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(uploadLinkRequests(), 1);
    engine.dispose();
}

} // namespace
} // namespace tolvik
