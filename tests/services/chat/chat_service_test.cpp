#include "services/chat/chat_service.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_json_decode.h"
#include "services/http/http_transport.h"
#include "support/main_thread_gaps.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

namespace tolvik {
namespace {

Json chatRowBase()
{
    return Json{{"id", "m1"}, {"created_at", "2024-05-01T10:00:00Z"}, {"room_id", "r1"}, {"content", "hi"}};
}

Json chatRowWith(const char* key, const Json& value)
{
    Json row = chatRowBase();
    row[key] = value;
    return row;
}

Instant chatServiceTestAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

} // namespace

TEST(ChatServiceRows, RequiredFieldsAndTimes)
{
    for (const Json& row : {Json{{"created_at", "2024-05-01T10:00:00Z"}}, chatRowWith("id", ""),
                            chatRowWith("created_at", "yesterday"), Json::array()})
        EXPECT_EQ(ChatService::mapServerRow(row, std::nullopt), std::nullopt) << toJsonString(row).toStdString();

    struct Case
    {
        const char* createdAt;
        const char* utc;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00", "2024-05-01T10:00:00Z"},
        {"2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00Z"},
        {"2024-05-01T10:00:00+0200", "2024-05-01T08:00:00Z"},
    };
    for (const Case& c : cases) {
        const auto message = ChatService::mapServerRow(chatRowWith("created_at", c.createdAt), std::nullopt);
        ASSERT_TRUE(message) << c.createdAt;
        EXPECT_EQ(message->createdAt, chatServiceTestAt(c.utc)) << c.createdAt;
    }
}

TEST(ChatServiceRows, FieldFallbacks)
{
    EXPECT_EQ(ChatService::mapServerRow(chatRowWith("server_seq_id", 17.9), std::nullopt)->serverSeqId, 17);
    EXPECT_EQ(ChatService::mapServerRow(chatRowWith("server_seq_id", "17"), std::nullopt)->serverSeqId, std::nullopt);
    EXPECT_EQ(ChatService::mapToChatMessage(chatRowWith("server_seq_id", 17))->serverSeqId, std::nullopt);

    EXPECT_TRUE(ChatService::mapServerRow(chatRowWith("is_deleted", 1), std::nullopt)->isDeleted);
    EXPECT_FALSE(ChatService::mapServerRow(chatRowWith("is_edited", 1), std::nullopt)->isEdited);
    EXPECT_TRUE(ChatService::mapServerRow(chatRowWith("is_edited", true), std::nullopt)->isEdited);

    EXPECT_EQ(ChatService::mapServerRow(chatRowWith("call_status", "no_answer"), std::nullopt)->callStatus, CallStatus::answered);
    EXPECT_EQ(ChatService::mapServerRow(chatRowWith("call_status", "noAnswer"), std::nullopt)->callStatus, CallStatus::noAnswer);
    EXPECT_EQ(ChatService::mapServerRow(chatRowWith("call_status", 3), std::nullopt)->callStatus, std::nullopt);

    const auto external = ChatService::mapServerRow(chatRowWith("sender", Json{{"kind", "external"}, {"id", "x"}}), std::nullopt);
    EXPECT_EQ(external->senderId, QStringLiteral("x"));
    EXPECT_EQ(external->senderExternalIdentityId, QStringLiteral("x"));
    EXPECT_EQ(external->actorKind, std::nullopt);

    Json agentRow = chatRowWith("sender", Json{{"kind", "agent"}, {"display_name", "Snapshot"}, {"id", "a1"}});
    agentRow["sender_name"] = "Pinned";
    EXPECT_EQ(ChatService::mapServerRow(agentRow, std::nullopt)->senderName, QStringLiteral("Pinned"));
    Json personRow = chatRowWith("sender", Json{{"kind", "human"}, {"display_name", "Snapshot"}, {"id", "u1"}});
    personRow["sender_name"] = "Flat";
    EXPECT_EQ(ChatService::mapServerRow(personRow, std::nullopt)->senderName, QStringLiteral("Snapshot"));

    EXPECT_EQ(ChatService::mapServerRow(chatRowBase(), std::nullopt)->audience, QStringLiteral("internal"));
    EXPECT_EQ(ChatService::mapServerRow(chatRowWith("actions", Json::array()), std::nullopt)->actions, std::nullopt);
    const auto noActions = ChatService::mapServerRow(chatRowWith("actions", Json::array({Json{{"x", 1}}})), std::nullopt)->actions;
    ASSERT_TRUE(noActions);
    EXPECT_TRUE(noActions->isEmpty());

    EXPECT_EQ(ChatService::mapServerRow(chatRowWith("mentions", "[{\"user_id\":\"u2\",\"username\":\"Bo\"}]"), std::nullopt)->mentions.size(), 1);
    EXPECT_TRUE(ChatService::mapServerRow(chatRowWith("mentions", ""), std::nullopt)->mentions.isEmpty());

    const auto reactions = ChatService::mapServerRow(chatRowWith(
        "reactions", Json{{"👍", Json::array({"u1", "u2", 3})}, {"x", "bare"}}), std::nullopt)->reactions;
    EXPECT_EQ(reactions, (MessageReactions{{QStringLiteral("👍"), {QStringLiteral("u1"), QStringLiteral("u2")}}}));

    // Server rows speak "reply_to_message_id"; the cache's keys are not read.
    Json reply = chatRowWith("reply_to_message_id", "m0");
    reply["status"] = "failed";
    reply["is_read"] = true;
    reply["suppress_push"] = true;
    const auto replied = ChatService::mapServerRow(reply, std::nullopt);
    EXPECT_EQ(replied->replyToId, QStringLiteral("m0"));
    EXPECT_EQ(replied->status, MessageStatus::sent);
    EXPECT_FALSE(replied->isRead);
    EXPECT_TRUE(replied->isDelivered);
    EXPECT_EQ(replied->suppressPush, std::nullopt);

    // An album id given only in the metadata joins the AI context.
    const auto album = ChatService::mapServerRow(chatRowWith("metadata", "{\"media_group_id\":\"g1\"}"), std::nullopt);
    EXPECT_EQ(album->aiContext, (Json{{"media_group_id", "g1"}}));
}

TEST(ChatServiceRows, ARowReadInPlaceMapsAsTheSameRowCopiedWithoutTheCachesKeys)
{
    // A live row without cache-only keys is read as it is; with one it is read from a copy that leaves
    // the key out. Both must end the same, field for field.
    const Json sender{{"actor_id", "u2"}, {"kind", "human"}, {"display_name", "Bo"}};
    const Json rows[] = {
        chatRowBase(),
        Json{{"id", "m2"},
             {"room_id", "r1"},
             {"sender_id", "u2"},
             {"sender_name", "Bo"},
             {"sender", sender},
             {"message_type", "text"},
             {"content", "hello @Bo"},
             {"created_at", "2024-05-01T10:00:00Z"},
             {"updated_at", "2024-05-01T10:00:05Z"},
             {"server_seq_id", 42},
             {"reply_to_message_id", "m1"},
             {"is_edited", true},
             {"file_url", nullptr},
             {"metadata", "{\"media_group_id\":\"g1\"}"},
             {"mentions", Json::array({Json{{"user_id", "u1"}, {"username", "Al"}}})},
             {"reactions", Json{{"x", Json::array({"u1"})}}}},
    };
    for (const Json& row : rows) {
        SCOPED_TRACE(toJsonString(row).toStdString());
        Json withCacheKey = row;
        withCacheKey["read_at"] = "2024-05-01T11:00:00Z";
        const std::optional<ChatMessage> inPlace = ChatService::mapServerRow(row, std::nullopt);
        const std::optional<ChatMessage> copied = ChatService::mapServerRow(withCacheKey, std::nullopt);
        ASSERT_TRUE(inPlace && copied);
        EXPECT_EQ(inPlace->toMap(), copied->toMap());
        EXPECT_EQ(copied->readAt, std::nullopt) << "the cache's read time is not a server field";
    }
}

TEST(ChatServiceRows, ListsDropWhatDoesNotMap)
{
    const Json rows = Json::array({chatRowWith("id", "a"), Json("text"), Json{{"id", "b"}}, chatRowWith("id", "c")});
    const QList<ChatMessage> messages = ChatService::mapMessageRows(rows, std::nullopt);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].id, QStringLiteral("a"));
    EXPECT_EQ(messages[1].id, QStringLiteral("c"));
}

TEST(ChatServiceErrors, RoomCommandExceptionShapes)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString message;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {403, R"({"detail":"Not allowed here"})", QStringLiteral("Not allowed here"), std::nullopt},
        {409, R"({"error":{"code":"conflict","message":"Already moved"}})", QStringLiteral("Already moved"),
         QStringLiteral("conflict")},
        {422, R"({"detail":{"code":"bad","message":"Bad input"}})", QStringLiteral("Bad input"), QStringLiteral("bad")},
        {500, "<html>oops</html>", QStringLiteral("Request failed (500)"), std::nullopt},
        {400, R"({"detail":""})", QStringLiteral("Request failed (400)"), std::nullopt},
    };
    for (const Case& c : cases) {
        const RoomCommandException error = RoomCommandException::fromResponse(c.status, c.body);
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.message(), c.message) << c.body.constData();
        EXPECT_EQ(error.code(), c.code) << c.body.constData();
    }
}

TEST(ChatServiceIdentity, SignedInChecksAndHeaders)
{
    test::ScratchChatDatabase database;
    std::optional<QString> user;
    std::optional<QString> token;
    ChatService service(ChatService::Options{[&token] { return token; },
                                             [&token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                             [&user] { return user; }, &HttpTransport::instance(), 0, database.get()});
    EXPECT_TRUE(service.isSignedInAs(QStringLiteral("anyone")));
    EXPECT_NO_THROW(service.requireSignedInAs(QStringLiteral("anyone")));
    user = QStringLiteral("alice");
    EXPECT_TRUE(service.isSignedInAs(QStringLiteral("alice")));
    EXPECT_FALSE(service.isSignedInAs(QStringLiteral("bob")));
    EXPECT_THROW(service.requireSignedInAs(QStringLiteral("bob")), AccountChangedException);

    EXPECT_EQ(service.authHeaders(), (ChatHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}));
    token = QStringLiteral("t1");
    EXPECT_EQ(test::waitForTask(service.freshAuthHeaders()).value(QStringLiteral("Authorization")),
              QStringLiteral("Bearer t1"));

    SendPermit withheld{QStringLiteral("alice"), [] { return false; }, {}, {}};
    EXPECT_THROW(service.headersFor(withheld), SendWithheldException);
    token.reset();
    SendPermit open{QStringLiteral("alice"), [] { return true; }, {}, {}};
    EXPECT_THROW(service.headersFor(open), NotSignedInException);
    EXPECT_NO_THROW(ChatService::allow(std::nullopt, {}));
    EXPECT_THROW(ChatService::allow(open, {}), NotSignedInException);
}

namespace {
// No user, no token: what the tests below need of a service.
ChatService chatServiceSignedOut(ChatDatabaseHelper& database)
{
    return ChatService(ChatService::Options{{}, {}, {}, &HttpTransport::instance(), 0, &database});
}
} // namespace

TEST(ChatServiceIdentity, NoServiceWithoutItsTransportOrDatabase)
{
    // Nothing may fall back to the process's objects: another account's would answer.
    test::ScratchChatDatabase database;
    EXPECT_THROW(ChatService(ChatService::Options{{}, {}, {}, nullptr, 0, database.get()}),
                 std::invalid_argument);
    EXPECT_THROW(ChatService(ChatService::Options{{}, {}, {}, &HttpTransport::instance(), 0, nullptr}),
                 std::invalid_argument);
    ChatService signedOut = chatServiceSignedOut(*database);
    EXPECT_FALSE(signedOut.signedInUserId());
    EXPECT_EQ(signedOut.authHeaders().value(QStringLiteral("Authorization")), QString());
}

TEST(ChatServiceSignals, EmptySeatingOutcomesAreNotPublished)
{
    test::ScratchChatDatabase database;
    ChatService service = chatServiceSignedOut(*database);
    QSignalSpy spy(&service, &ChatService::mentionSeatingOutcome);
    service.reportMentionSeating(MentionSeatingOutcome{QStringLiteral("r1"), {}, {}, {}});
    EXPECT_EQ(spy.count(), 0);
    service.reportMentionSeating(MentionSeatingOutcome{QStringLiteral("r1"), {QStringLiteral("u2")}, {}, {}});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<MentionSeatingOutcome>().seatedActorIds, QStringList{QStringLiteral("u2")});
}

TEST(ChatServiceDecode, LargeAnswersDecodeOnThePoolAndFailuresCarryOver)
{
    QString large = QStringLiteral("{\"messages\":[");
    for (int i = 0; large.size() <= kChatDecodeOffThreadChars; ++i)
        large += QStringLiteral("{\"id\":\"m%1\",\"created_at\":\"2024-05-01T10:00:00Z\"},").arg(i);
    large += QStringLiteral("{\"id\":\"last\",\"created_at\":\"2024-05-01T10:00:00Z\"}]}");
    const Json decoded = test::waitForTask(decodeJsonOffMainThread(large));
    EXPECT_EQ(decoded["messages"].back()["id"], "last");

    EXPECT_THROW(test::waitForTask(decodeJsonOffMainThread(large.chopped(2))), JsonFormatError);
    EXPECT_THROW(test::waitForTask(decodeJsonOffMainThread(QStringLiteral("{"))), JsonFormatError);

    test::ScratchChatDatabase database;
    ChatService service = chatServiceSignedOut(*database);
    const QList<ChatMessage> rows = test::waitForTask(
        service.messageRowsFrom(ChatHttpResponse{200, large.toUtf8()}, QUrl(QStringLiteral("http://x/api/v1/m"))));
    EXPECT_EQ(rows.last().id, QStringLiteral("last"));
    EXPECT_TRUE(test::waitForTask(service.messageRowsFrom(ChatHttpResponse{200, "{}"}, QUrl())).isEmpty());
    EXPECT_THROW(test::waitForTask(service.messageRowsFrom(ChatHttpResponse{200, "[]"}, QUrl())), JsonFormatError);
    try {
        test::waitForTask(service.messageRowsFrom(ChatHttpResponse{502, ""}, QUrl(QStringLiteral("http://x/api/v1/m?a=1"))));
        ADD_FAILURE() << "a 502 was read as messages";
    } catch (const ChatHttpException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("GET /api/v1/m failed: 502"));
    }
}

TEST(ChatServiceDecode, ALargeRefusalIsReadOffTheMainThreadAndKeepsItsWordsAndKind)
{
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"detail", "Internal"}});
    test::ScratchChatDatabase database;
    ChatService service = chatServiceSignedOut(*database);
    std::optional<ChatHttpException> refusal;
    qint64 longestMs = 0;
    {
        const test::MainThreadGaps gaps;
        try {
            test::waitForTask(service.messageRowsFrom(ChatHttpResponse{500, big.text},
                                                      QUrl(QStringLiteral("http://x/api/v1/m"))));
        } catch (const ChatHttpException& error) {
            refusal = error;
        }
        longestMs = gaps.longestMs();
    }
    std::printf("[ chat refusal ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(longestMs));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), QStringLiteral("GET /api/v1/m failed: 500"));
    EXPECT_EQ(refusal->error().kind, BackendErrorKind::server);
    EXPECT_EQ(refusal->error().status, 500);
    EXPECT_LT(longestMs, big.parseOnMainMs / 2);
}

class ChatServiceBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    ChatService serviceWith(qint64 timeoutMs = 0)
    {
        const QString token = alice.accessToken;
        return ChatService(ChatService::Options{
            [token] { return std::optional<QString>(token); },
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            [this] { return std::optional<QString>(alice.userId); }, &HttpTransport::instance(), timeoutMs, chatDatabase.get()});
    }

    test::DevBackendFixture backend;
    test::ScratchChatDatabase chatDatabase;
    test::DevBackendAccount alice;
};

TEST_F(ChatServiceBackendTest, UnsafeIdsFailBeforeAnyRequest)
{
    ChatService service = serviceWith();
    for (const QString& id : {QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
        using Mark = QCoro::Task<void> (ChatService::*)(QString) const;
        for (const Mark command : {&ChatService::starMessage, &ChatService::unstarMessage, &ChatService::pinMessage,
                                   &ChatService::unpinMessage}) {
            try {
                test::waitForTask((service.*command)(id));
                ADD_FAILURE() << "a command with id " << id.toStdString() << " was sent";
            } catch (const BackendApiException& error) {
                EXPECT_EQ(error.status(), 404);
                EXPECT_EQ(error.code(), QStringLiteral("not_found"));
                EXPECT_EQ(error.message(), QStringLiteral("Not found"));
            }
        }
    }
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ChatServiceBackendTest, RefusedMarksNameMethodPathStatusAndBody)
{
    ChatService service = serviceWith();
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/m 1/pin"),
                           devbackend::ScriptedAnswer{403, {}, "no pins here"});
    try {
        test::waitForTask(service.pinMessage(QStringLiteral("m 1")));
        ADD_FAILURE() << "a refused pin succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "POST /api/v1/chat/messages/m 1/pin failed: 403 no pins here");
    }
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/m 1/pin"), "POST");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + alice.accessToken.toUtf8());
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

TEST_F(ChatServiceBackendTest, SilentServerTimesOut)
{
    ChatService service = serviceWith(200);
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms"), silent);
    try {
        test::waitForTask(service.getBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/rooms"))));
        ADD_FAILURE() << "a silent server answered";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportErrorKind::Timeout);
    }
    EXPECT_EQ(ChatService::kDefaultRequestTimeoutMs, 30000);
}

TEST_F(ChatServiceBackendTest, JsonReadsDecodeObjectsAndNameFailures)
{
    ChatService service = serviceWith();
    const Json rooms = test::waitForTask(service.getBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/rooms"))));
    EXPECT_TRUE(rooms.contains("data"));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/anything"), devbackend::ScriptedAnswer{418, {}, "{}"});
    try {
        test::waitForTask(service.postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/anything")), Json::object()));
        ADD_FAILURE() << "a 418 was read as an answer";
    } catch (const ChatHttpException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("POST /api/v1/chat/anything failed: 418"));
    }
}

TEST_F(ChatServiceBackendTest, TheStandInsStoredRowsMapToMessages)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Rows"), QString(), alice.userId,
                                               {alice.userId});
    ChatService service = serviceWith();
    const Json body{{"id", "local_1"}, {"room_id", roomId}, {"content", "hello"}};
    const Json answer = test::waitForTask(
        service.postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), body));
    const std::optional<ChatMessage> message = ChatService::mapServerRow(answer, std::nullopt);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, QStringLiteral("local_1"));
    EXPECT_EQ(message->senderId, alice.userId);
    EXPECT_EQ(message->senderName, QStringLiteral("Alice"));
    EXPECT_EQ(message->serverSeqId, 1);
    EXPECT_EQ(message->roomId, roomId);
    EXPECT_TRUE(message->updatedAt.has_value());
    EXPECT_FALSE(message->isDeleted);
    EXPECT_EQ(message->audience, QStringLiteral("internal"));
    EXPECT_EQ(message->status, MessageStatus::sent);
}

} // namespace tolvik
