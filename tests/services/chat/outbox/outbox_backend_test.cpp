#include "outbox_test_support.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "services/chat/chat_service.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fixtures/devbackend_fixture.h"

namespace tolvik::test {
namespace {

// The outbox over the real message source and the in-process stand-in.
class OutboxBackendTest : public OutboxTest
{
protected:
    void SetUp() override
    {
        OutboxTest::SetUp();
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        const QString teamId = backend->createTeam(QStringLiteral("Ops"), QStringLiteral("team"), alice.userId);
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), teamId, alice.userId,
                                     {alice.userId});
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        AppConstants::loadEnvironment({});
    }
    void TearDown() override
    {
        AppConstants::unloadEnvironmentForTesting();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        OutboxTest::TearDown();
    }

    std::shared_ptr<IMessageSource> realSource()
    {
        BackendMessageSourceOptions o;
        o.tokenSource = [t = alice.accessToken]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(t);
        };
        o.gatewayClient = []() -> GatewayClient* { return nullptr; };
        o.transport = &HttpTransport::instance();
        o.chat = &chat;
        return std::make_shared<BackendMessageSource>(std::move(o));
    }
    ChatMessage message(const QString& id)
    {
        ChatMessage m = outboxText(id, alice.userId, clock.now(), roomId);
        m.senderName = QStringLiteral("Alice");
        return m;
    }

    DevBackendFixture backend;
    DevBackendAccount alice;
    QString roomId;
    ScratchChatDatabase chatDatabase;
    ChatService chat{ChatServiceOptions{[this] { return std::optional<QString>(alice.accessToken); },
                                        [this]() -> QCoro::Task<std::optional<QString>> {
                                            co_return std::optional<QString>(alice.accessToken);
                                        },
                                        [this] { return std::optional<QString>(alice.userId); }, &HttpTransport::instance(), 0, chatDatabase.get()}};
};

TEST_F(OutboxBackendTest, MessagesQueuedWhileTheBackendIsDownAreSentInOrderAfterARestart)
{
    backend.stop();
    {
        OutboxChatStateHarness state(*outboxes);
        OptimisticOutbox& outbox = state.bind(alice.userId, realSource());
        for (const char* id : {"m1", "m2", "m3"}) {
            waitForTask(outbox.enqueue(message(QString::fromLatin1(id))));
            waitForTask(outbox.drain()); // refused: worth a retry
        }
        EXPECT_TRUE(state.sent.isEmpty());
        EXPECT_EQ(state.retryRequests.size(), 3);
        EXPECT_EQ(outbox.length(), 3);
    }
    EXPECT_EQ(idsInFile(alice.userId), (QStringList{"m1", "m2", "m3"}));

    backend.startAgain();
    backend->clearRequestLog();
    OutboxChatStateHarness state(*outboxes);
    waitForTask(state.bind(alice.userId, realSource()).restoreAndDrain());

    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST");
    ASSERT_EQ(posts.size(), 3);
    const QStringList ids{"m1", "m2", "m3"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parseJson(QByteArrayView(posts[i].body)).value()["id"], ids[i].toStdString());
        EXPECT_EQ(posts[i].header("Idempotency-Key"), ids[i].toUtf8());
    }
    EXPECT_EQ(state.sentIds(), ids);
    for (const ChatMessage& sent : state.sent) {
        EXPECT_EQ(sent.status, MessageStatus::sent);
        EXPECT_TRUE(sent.serverSeqId.has_value());
    }
    EXPECT_EQ(readFile(fileOf(alice.userId)), "[]");
}

TEST_F(OutboxBackendTest, RefusalsOfTheBackendAreJudgedByTheirStatus)
{
    struct Case
    {
        int status;
        const char* body;
        bool sentB;   // reported through onSent
        bool failedB; // reported through onFailed
        bool sentC;
    };
    const Case cases[] = {
        {503, "", false, false, false},
        {400, R"({"detail":"bad"})", false, true, true},
        {409, R"({"detail":"duplicate key value"})", true, false, true},
        {400, R"({"detail":"content longer than 500 characters"})", false, true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        const QString suffix = QString::number(++round);
        const QString a = QStringLiteral("A") + suffix, b = QStringLiteral("B") + suffix, cId = QStringLiteral("C") + suffix;
        backend->clearRequestLog();
        OutboxChatStateHarness state(*outboxes);
        // The refusal answers the request after A's: B's.
        state.afterSent = [&](const ChatMessage& m) {
            if (m.id != a)
                return;
            devbackend::ScriptedAnswer answer;
            answer.status = c.status;
            answer.body = c.body;
            backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"), answer);
        };
        OptimisticOutbox& outbox = state.bind(alice.userId, realSource());
        for (const QString& id : {a, b, cId})
            waitForTask(outbox.enqueue(message(id)));
        waitForTask(outbox.drain());

        EXPECT_TRUE(state.sentIds().contains(a)) << c.status;
        EXPECT_EQ(state.sentIds().contains(b), c.sentB) << c.body;
        EXPECT_EQ(state.failed.size() == 1 && state.failed[0].first.id == b, c.failedB) << c.body;
        EXPECT_EQ(state.sentIds().contains(cId), c.sentC) << c.body;
        EXPECT_EQ(state.retryRequests.size(), c.status == 503 ? 1 : 0) << c.body;
        if (c.status == 503) {
            EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/send")).size(), 2);
            EXPECT_EQ(rowsOf(alice.userId)[0]["retryCount"], 1);
        }
        if (c.sentB) { // a duplicate answer carries no sequence
            EXPECT_FALSE(state.sent[1].serverSeqId.has_value());
        }
        outbox.release();
    }
}

} // namespace
} // namespace tolvik::test
