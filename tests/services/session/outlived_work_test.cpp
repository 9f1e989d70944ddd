// Work of an account's service that is still waiting on the backend when the service ends: the
// answer arrives for a service that is gone, and the work must stop there. Each case holds one
// answer at the stand-in, ends the service while it is held, lets it go, and checks that what the
// rest of the work would have done (the next request, a queue row settled, a notice) never
// happens: only a continuation that read its freed service could do it.
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/messages/chat_message.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "services/session/account_session.h"
#include "services/sync/chat_action_sync_processor.h"
#include "services/sync/initial_sync_service.h"
#include "services/sync/message_sync_processor.h"
#include "services/sync/offline_upload_sync_service.h"
#include "services/users/gateway_identity_service.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json_read.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

namespace tolvik {
namespace {

// Ada signed in with a room she shares with Bob; the services under test are made over her
// session's members, so only the service itself ends.
struct OutlivedRig
{
    OutlivedRig()
        : ada(process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")))
        , bob(process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob")))
        , room(process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), QString(), ada.userId,
                                             {ada.userId, bob.userId}))
        , session(std::make_unique<test::TestSession>(process, ada))
    {
    }
    ~OutlivedRig()
    {
        process.backend()->stopHolding();
        test::settleRequests();
    }

    AccountSession& account() { return session->session(); }
    ChatSendQueueStore& queues() { return account().chatDatabase().queues(); }
    int requests(const QString& path, const QByteArray& method = "POST")
    {
        return int(process.backend()->requestsTo(path, method).size());
    }
    int requestsUnder(const QString& prefix)
    {
        int count = 0;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog())
            count += request.path.startsWith(prefix) ? 1 : 0;
        return count;
    }
    // A chat service of Ada's own, over her session's credentials and cache.
    std::shared_ptr<ChatService> ownChat()
    {
        ChatServiceOptions options;
        options.currentToken = account().credentials().currentToken;
        options.freshToken = account().credentials().freshToken;
        options.signedInUserId = [id = ada.userId]() -> std::optional<QString> { return id; };
        options.transport = &process.context().transport;
        options.chatCache = &account().chatDatabase();
        return std::make_shared<ChatService>(std::move(options));
    }
    // A file of Ada's to attach.
    QString writeFile(const QString& name)
    {
        const QString path = QDir(session->folder()).absoluteFilePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
        return path;
    }
    QStringList ids(const QList<Json>& rows) const
    {
        QStringList found;
        for (const Json& row : rows)
            found.append(JsonRead::text(row, "id").value_or(QString()));
        return found;
    }
    // A pending media message of Ada's whose file waits in the upload queue.
    void queueUpload(const QString& id)
    {
        const QString path = QDir(session->folder()).absoluteFilePath(id + QStringLiteral(".png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
        file.close();
        ChatMessage message;
        message.id = id;
        message.roomId = room;
        message.senderId = ada.userId;
        message.senderName = QStringLiteral("Ada");
        message.messageType = MessageType::image;
        message.status = MessageStatus::pending;
        message.fileName = id + QStringLiteral(".png");
        message.createdAt = process.clock().now();
        test::waitForTask(account().chatDatabase().messages().saveMessages({message}));
        test::waitForTask(queues().queueUpload(id, room, path, id + QStringLiteral(".png"), QStringLiteral("image"),
                                               std::nullopt));
    }
    void queueLegacy(const QString& id)
    {
        ChatSendQueueStore::QueuedMessage message;
        message.id = id;
        message.chatId = room;
        message.content = QStringLiteral("text of ") + id;
        message.messageType = QStringLiteral("text");
        message.senderId = ada.userId;
        message.senderName = QStringLiteral("Ada");
        test::waitForTask(queues().queueMessageForRetry(message));
    }

    test::TestProcessContext process;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString room;
    std::unique_ptr<test::TestSession> session;
    QList<double> progress;
    int delivered = 0;
};

// The work as the case starts it: the service (ended by resetting `owner`) and the wait for what
// the work answers.
struct StartedWork
{
    std::shared_ptr<void> owner;
    std::function<int()> finish;
};

template <typename T>
StartedWork startedWith(std::shared_ptr<T> service, QCoro::Task<int> work)
{
    auto task = std::make_shared<QCoro::Task<int>>(std::move(work));
    return StartedWork{std::move(service), [task] { return test::waitForTask(std::move(*task)); }};
}

// For work that spawns its read: done once the stand-in has answered and nothing is in flight.
std::function<int()> outlivedSpawnedReadAnswered(OutlivedRig& rig)
{
    return [&rig] {
        // A bound for loopback work, not a figure: loaded machines have taken over 5 s.
        EXPECT_TRUE(test::pumpUntil([&] {
            return rig.process.backend()->heldCount() == 0 && HttpTransport::requestsInFlight() == 0;
        }, 30000));
        test::drainEvents();
        return 0;
    };
}

QCoro::Task<int> outlivedAsCount(QCoro::Task<void> work)
{
    co_await std::move(work);
    co_return 0;
}

// 1 when the work stopped by throwing, 0 when it answered.
template <typename T>
QCoro::Task<int> outlivedAsThrown(QCoro::Task<T> work)
{
    try {
        co_await std::move(work);
    } catch (const std::exception&) {
        co_return 1;
    }
    co_return 0;
}

QCoro::Task<int> outlivedLimit(QCoro::Task<std::optional<qint64>> work)
{
    const std::optional<qint64> limit = co_await std::move(work);
    co_return limit ? int(*limit) : -1;
}

struct OutlivedCase
{
    const char* name;
    QByteArray heldMethod;
    std::function<QString(const OutlivedRig&)> heldPath;
    std::function<void(OutlivedRig&)> seed;
    std::function<StartedWork(OutlivedRig&)> start;
    // What the ended work answers.
    int answer = 0;
    std::function<void(OutlivedRig&)> check;
};

std::ostream& operator<<(std::ostream& out, const OutlivedCase& c)
{
    return out << c.name;
}

QString outlivedRoomPath(const OutlivedRig& rig, const char* form)
{
    return QString::fromLatin1(form).arg(rig.room);
}

const std::vector<OutlivedCase>& outlivedCases()
{
    static const std::vector<OutlivedCase> cases{
        {"UploadsStopBeforeSendingTheMessage", "POST",
         [](const OutlivedRig& rig) { return outlivedRoomPath(rig, "/api/v1/chat/rooms/%1/uploads"); },
         [](OutlivedRig& rig) { rig.queueUpload(QStringLiteral("up-1")); },
         [](OutlivedRig& rig) {
             AccountSession& a = rig.account();
             auto service = std::make_shared<OfflineUploadSyncService>(
                 OfflineUploadSyncService::Options{&a.chatDatabase(), &a.chat(), &a.outboxCache(), &a.outbox()});
             return startedWith(service, service->syncPendingUploads());
         },
         0,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/chat/send")), 0) << "the message went out after its service";
             EXPECT_EQ(rig.ids(test::waitForTask(rig.queues().getPendingUploads())), QStringList{QStringLiteral("up-1")})
                 << "the row is the account's next pass's";
             const std::optional<ChatMessage> message
                 = test::waitForTask(rig.account().chatDatabase().messages().getMessageById(QStringLiteral("up-1")));
             ASSERT_TRUE(message);
             EXPECT_EQ(message->status, MessageStatus::pending);
         }},
        {"MessageResendsStopAfterTheOneOut", "POST",
         [](const OutlivedRig&) { return QStringLiteral("/api/v1/chat/send"); },
         [](OutlivedRig& rig) {
             rig.queueLegacy(QStringLiteral("q-1"));
             rig.queueLegacy(QStringLiteral("q-2"));
         },
         [](OutlivedRig& rig) {
             AccountSession& a = rig.account();
             MessageSyncProcessor::Options options;
             options.database = &a.chatDatabase();
             options.chatService = &a.chat();
             options.api = &a.api();
             options.outbox = &a.outbox();
             options.deviceId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("dev-1"); };
             auto processor = std::make_shared<MessageSyncProcessor>(std::move(options));
             return startedWith(processor, processor->drainOfflineMessageQueue());
         },
         0,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/chat/send")), 1) << "the next row was sent after its processor";
             EXPECT_EQ(rig.ids(test::waitForTask(rig.queues().getPendingMessages())),
                       (QStringList{QStringLiteral("q-1"), QStringLiteral("q-2")}));
         }},
        {"RoomActionsStopAfterTheOneOut", "POST",
         [](const OutlivedRig& rig) { return outlivedRoomPath(rig, "/api/v1/chat/rooms/%1/read"); },
         [](OutlivedRig& rig) {
             test::waitForTask(rig.queues().queueChatAction(QStringLiteral("read"), QStringLiteral("2026-01-01T10:00:00Z"), rig.room));
             test::waitForTask(rig.queues().queueChatAction(QStringLiteral("clear"), QStringLiteral("2026-01-01T10:01:00Z"), rig.room));
         },
         [](OutlivedRig& rig) {
             AccountSession& a = rig.account();
             auto processor = std::make_shared<ChatActionSyncProcessor>(
                 [&rig](const QString&) { ++rig.delivered; }, a.chat(), a.chatDatabase());
             return startedWith(processor, processor->drainChatActionQueue());
         },
         0,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.requests(outlivedRoomPath(rig, "/api/v1/chats/%1/clear")), 0)
                 << "the next action was replayed after its processor";
             EXPECT_EQ(rig.delivered, 0) << "a read was released by a processor that is gone";
             EXPECT_EQ(test::waitForTask(rig.queues().getPendingChatActions()).size(), 2);
         }},
        {"TheFirstSyncRestoresNoRoomAndReportsNoMore", "GET",
         [](const OutlivedRig&) { return QStringLiteral("/api/v1/chat/"); },
         [](OutlivedRig&) {},
         [](OutlivedRig& rig) {
             AccountSession& a = rig.account();
             auto sync = std::make_shared<InitialSyncService>(a.chat(), a.chatDatabase());
             InitialSyncService::Progress progress = [&rig](double fraction, const QString&) {
                 rig.progress.append(fraction);
             };
             return startedWith(sync, outlivedAsCount(sync->syncAfterLogin(std::move(progress), rig.ada.userId)));
         },
         0,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.progress.size(), 1) << "progress was reported after the sync's service ended";
             EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/chat/messages"), "GET"), 0)
                 << "a room was restored after the sync's service ended";
         }},
        {"AnIdentityReadDeliversNothing", "POST",
         [](const OutlivedRig&) { return QStringLiteral("/api/v1/users/identities"); },
         [](OutlivedRig&) {},
         [](OutlivedRig& rig) {
             AccountSession& a = rig.account();
             auto identities = std::make_shared<GatewayIdentityService>(
                 a.gateway(), GatewayIdentityService::backendFetcher(a.credentials().currentToken), [] { return true; });
             identities->setIdentityCallback(&rig, [&rig](const QString&, const std::optional<QString>&,
                                                          const std::optional<QString>&, qint64) { ++rig.delivered; });
             identities->watch({rig.bob.userId});
             // The read is spawned; the case ends once the stand-in has answered it.
             return StartedWork{identities, outlivedSpawnedReadAnswered(rig)};
         },
         0,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/users/identities")), 1);
             EXPECT_EQ(rig.delivered, 0) << "an identity reached the callback of a service that is gone";
         }},
        {"TheSessionsIdentityReadDeliversNothingOnceTheSessionEnded", "POST",
         [](const OutlivedRig&) { return QStringLiteral("/api/v1/users/identities"); },
         [](OutlivedRig&) {},
         [](OutlivedRig& rig) {
             GatewayIdentityService& identities = rig.account().identities();
             identities.setIdentityCallback(&rig, [&rig](const QString&, const std::optional<QString>&,
                                                         const std::optional<QString>&, qint64) { ++rig.delivered; });
             identities.watch({rig.bob.userId});
             // The whole session ends here, the service with it.
             std::shared_ptr<test::TestSession> session(std::move(rig.session));
             return StartedWork{session, outlivedSpawnedReadAnswered(rig)};
         },
         0,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/users/identities")), 1);
             EXPECT_EQ(rig.delivered, 0) << "an identity reached the callback of a session that is gone";
         }},
        {"AFileGoesNoFurtherThanItsUploadLink", "POST",
         [](const OutlivedRig& rig) { return outlivedRoomPath(rig, "/api/v1/chat/rooms/%1/uploads"); },
         [](OutlivedRig&) {},
         [](OutlivedRig& rig) {
             auto chat = rig.ownChat();
             const QString path = rig.writeFile(QStringLiteral("plan.png"));
             return startedWith(chat, outlivedAsThrown(chat->uploadChatFile(rig.room, path, QStringLiteral("plan.png"),
                                                                              QStringLiteral("image/png"), {})));
         },
         1,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.requests(outlivedRoomPath(rig, "/api/v1/chat/rooms/%1/uploads")), 1)
                 << "an ended service asked for a second link";
             EXPECT_EQ(rig.requestsUnder(QStringLiteral("/storage/")), 0) << "the file went to storage after its service";
         }},
        {"TheRoomListReadsAndStoresNoMore", "GET",
         [](const OutlivedRig&) { return QStringLiteral("/api/v1/chat/rooms/summaries"); },
         [](OutlivedRig&) {},
         [](OutlivedRig& rig) {
             auto chat = rig.ownChat();
             return startedWith(chat, outlivedAsThrown(chat->getChatRooms(rig.ada.userId)));
         },
         1,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/chat/rooms/summaries"), "GET"), 1)
                 << "the next page was asked through an ended service";
             EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/chat/unread-counts"), "GET"), 0);
             EXPECT_TRUE(test::waitForTask(rig.account().chatDatabase().rooms().getChatRooms()).isEmpty())
                 << "rooms were stored after their service ended";
         }},
        {"ASentMessageIsNotCachedByAnEndedService", "POST",
         [](const OutlivedRig&) { return QStringLiteral("/api/v1/chat/send"); },
         [](OutlivedRig&) {},
         [](OutlivedRig& rig) {
             auto chat = rig.ownChat();
             ChatSendMessageOptions options;
             options.withId = QStringLiteral("m-1");
             return startedWith(chat, outlivedAsThrown(chat->sendMessage(QStringLiteral("hi"), MessageType::text,
                                                                           rig.room, rig.ada.userId,
                                                                           QStringLiteral("Ada"), options)));
         },
         0,
         [](OutlivedRig& rig) {
             EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/chat/send")), 1);
             EXPECT_FALSE(test::waitForTask(rig.account().chatDatabase().messages().getMessageById(QStringLiteral("m-1"))))
                 << "the message was cached by a service that is gone";
         }},
        {"AnUploadLimitIsNotKeptByAnEndedService", "GET",
         [](const OutlivedRig&) { return QStringLiteral("/api/v1/chat/uploads/limits"); },
         [](OutlivedRig& rig) { rig.process.backend()->setMaxUploadBytes(4096); },
         [](OutlivedRig& rig) {
             auto chat = rig.ownChat();
             return startedWith(chat, outlivedLimit(chat->maxUploadBytes()));
         },
         -1,
         [](OutlivedRig& rig) { EXPECT_EQ(rig.requests(QStringLiteral("/api/v1/chat/uploads/limits"), "GET"), 1); }},
    };
    return cases;
}

class OutlivedWorkTest : public ::testing::TestWithParam<OutlivedCase>
{
};

TEST_P(OutlivedWorkTest, AnAnswerArrivingAfterItsServiceEndedStopsTheWork)
{
    const OutlivedCase& c = GetParam();
    OutlivedRig rig;
    c.seed(rig);
    rig.process.backend()->clearRequestLog();
    rig.process.backend()->holdAnswers(c.heldMethod, c.heldPath(rig));
    StartedWork work = c.start(rig);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.process.backend()->heldCount() == 1; }))
        << "the work never reached " << c.heldPath(rig).toStdString();
    work.owner.reset();
    rig.process.backend()->stopHolding();
    EXPECT_EQ(work.finish(), c.answer);
    test::settleRequests();
    c.check(rig);
}

INSTANTIATE_TEST_SUITE_P(Services, OutlivedWorkTest, ::testing::ValuesIn(outlivedCases()),
                         [](const ::testing::TestParamInfo<OutlivedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvik
