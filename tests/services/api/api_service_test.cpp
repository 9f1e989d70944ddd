#include "core/config/app_constants.h"
#include "models/chat/composer/chat_send_fields.h"
#include "models/chat/media/video_analysis.h"
#include "models/chat/media/video_analysis_retries_exhausted.h"
#include "models/connectors/tool_permission_writes.h"
#include "services/backend/api_errors.h"
#include "services/api/api_service.h"
#include "models/agents/approval_outcome.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_send_request.h"
#include "services/connectors/connectors_service.h"
#include "services/http/http_transport.h"
#include "chat/chat_service.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace tolvik {
namespace {

// The exception a task ends with; a failure when it ends without one.
template<typename E, typename T>
E apiFailureOf(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
        ADD_FAILURE() << "the call succeeded instead of failing";
    } catch (const E& error) {
        return error;
    }
    throw std::runtime_error("no failure");
}

Json requestBodyJson(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

QStringList keysOf(const Json& object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

class ApiServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), QString(), alice.userId,
                                     {alice.userId, bob.userId});
        token = alice.accessToken;
        backend->clearRequestLog();
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    ApiService service{ApiService::Options{[this] { return token; }, [this] { return timeZone; }, nullptr}};

    ChatSendFields message(const QString& id) const
    {
        ChatSendFields fields;
        fields.id = id;
        fields.roomId = roomId;
        fields.content = QStringLiteral("hello");
        return fields;
    }

    SendPermit permitFor(const QString& owner)
    {
        SendPermit permit;
        permit.ownerUserId = owner;
        permit.maySend = [this] { return maySend; };
        permit.isRefused = [this] { return refused; };
        return permit;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    QString roomId;
    std::optional<QString> token;
    QString timeZone = QStringLiteral("Europe/Oslo");
    bool maySend = true;
    bool refused = false;
};

TEST_F(ApiServiceTest, WithoutSessionEveryCallFailsBeforeSending)
{
    token.reset();
    const std::vector<std::pair<std::function<QCoro::Task<void>()>, QString>> cases = {
        {[this]() -> QCoro::Task<void> { co_await sendChatMessage(service, message(QStringLiteral("m1")), QStringLiteral("k")); },
         QStringLiteral("Not signed in.")},
        {[this]() -> QCoro::Task<void> { co_await service.fetchMessagesSince(roomId, 0, 10); }, QStringLiteral("Not signed in.")},
        {[this]() -> QCoro::Task<void> {
             StartThreadRequest request{QStringLiteral("s"), QStringLiteral("c"), QStringLiteral("m")};
             co_await service.startThread(std::move(request));
         },
         QStringLiteral("Not signed in.")},
        {[this]() -> QCoro::Task<void> { co_await service.rejectAction(QStringLiteral("a1")); }, QStringLiteral("Not signed in.")},
        {[this]() -> QCoro::Task<void> { co_await service.retryVideoAnalysis(QStringLiteral("m1")); },
         QStringLiteral("Not signed in.")},
        {[this]() -> QCoro::Task<void> { co_await service.analyzeSession(QStringLiteral("s1")); },
         QStringLiteral("No authentication token available. Please log in first.")},
        {[this]() -> QCoro::Task<void> { co_await service.transcribeAudioFile("RIFF", QStringLiteral("a.wav")); },
         QStringLiteral("No authentication token available. Please log in first.")},
    };
    for (const auto& [call, expected] : cases) {
        const ApiError error = apiFailureOf<ApiError>(call());
        EXPECT_EQ(error.message(), expected);
        EXPECT_EQ(error.toString(), QStringLiteral("Exception: ") + expected);
    }
    // The settings writes fail like the JSON client.
    const auto refusal = apiFailureOf<BackendApiException>(service.setToolsRisk({QStringLiteral("gmail.send")}, ToolChoice::Auto));
    EXPECT_EQ(refusal.code(), QStringLiteral("not_authenticated"));
    EXPECT_FALSE(refusal.status().has_value());
    // Nothing reached the backend, and the time zone sync stays quiet.
    test::waitForTask(service.syncTimezone());
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ApiServiceTest, ChatSendCarriesTheBodyInOrderAndAnyTwoHundredSucceeds)
{
    ChatSendFields fields = message(QStringLiteral("m-1"));
    fields.messageType = QStringLiteral("text");
    fields.replyToMessageId = QStringLiteral("m-0");
    fields.fileSize = 12;
    fields.isForwarded = true;
    fields.shareUnreadable = {};
    fields.workTaskId = QStringLiteral("t-1");
    fields.createdAt = Instant::fromMillis(1714557600123);
    fields.turnContext = Json{{"a", 1}};

    const Json stored = test::waitForTask(sendChatMessage(service, fields, QStringLiteral("key-1")));
    EXPECT_EQ(stored["id"], "m-1");
    EXPECT_EQ(stored["server_seq_id"], 1);

    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/send"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), QByteArray("key-1"));
    EXPECT_EQ(sent[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent[0].bearerToken(), alice.accessToken.toUtf8());
    const Json body = requestBodyJson(sent[0]);
    EXPECT_EQ(keysOf(body), (QStringList{"id", "room_id", "content", "message_type", "reply_to_message_id", "file_size",
                                        "is_forwarded", "work_task_id", "created_at", "turn_context"}));
    EXPECT_EQ(body["created_at"], "2024-05-01T10:00:00.123Z");

    // The same key again is the stored message, answered 200.
    const Json again = test::waitForTask(sendChatMessage(service, fields, QStringLiteral("key-1")));
    EXPECT_EQ(again["id"], "m-1");
    EXPECT_EQ(again["server_seq_id"], 1);
    EXPECT_EQ(backend->roomMessages(roomId).size(), 1);

    // The chat send is the message source's HTTP send: any 2xx is sent.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(201, Json{{"id", "m-2"}, {"server_seq_id", 2}}));
    const Json created = test::waitForTask(sendChatMessage(service, message(QStringLiteral("m-2")), QStringLiteral("key-2")));
    EXPECT_EQ(created["server_seq_id"], 2);
}

TEST_F(ApiServiceTest, ChatSendRefusalsAreBackendHttpExceptionsWithStatusAndBody)
{
    const QByteArray html = "<html><body>Bad gateway</body></html>";
    const std::pair<int, QByteArray> cases[] = {
        {400, R"({"detail":"Room is archived"})"}, {500, ""}, {502, html}, {401, R"({"detail":"expired"})"}};
    for (const auto& [status, body] : cases) {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"), {status, {}, body});
        const auto error = apiFailureOf<BackendHttpException>(sendChatMessage(service, message(QStringLiteral("m")), QStringLiteral("k")));
        EXPECT_EQ(error.status(), status);
        EXPECT_EQ(error.body(), QString::fromUtf8(body));
        EXPECT_EQ(error.operation(), QStringLiteral("send"));
    }
    // Every refusal was one request: nothing is repeated.
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/send")).size(), static_cast<qsizetype>(std::size(cases)));
}

TEST_F(ApiServiceTest, SendPermitGuardsTheAccountAndTheWritersWish)
{
    // Another account's permit: withheld, nothing sent.
    EXPECT_THROW(test::waitForTask(sendChatMessage(service, message(QStringLiteral("m")), QStringLiteral("k"), permitFor(bob.userId))),
                 SendWithheldException);
    // The writer withdrew the message.
    maySend = false;
    EXPECT_THROW(test::waitForTask(sendChatMessage(service, message(QStringLiteral("m")), QStringLiteral("k"), permitFor(alice.userId))),
                 SendWithheldException);
    maySend = true;
    // A pre-send check that says no, or fails.
    SendPermit checked = permitFor(alice.userId);
    checked.preSendCheck = []() -> QCoro::Task<bool> { co_return false; };
    EXPECT_THROW(test::waitForTask(sendChatMessage(service, message(QStringLiteral("m")), QStringLiteral("k"), checked)),
                 SendWithheldException);
    checked.preSendCheck = []() -> QCoro::Task<bool> { throw std::runtime_error("offline"); co_return true; };
    EXPECT_THROW(test::waitForTask(sendChatMessage(service, message(QStringLiteral("m")), QStringLiteral("k"), checked)),
                 SendWithheldException);
    // No token with a permit.
    token.reset();
    EXPECT_THROW(test::waitForTask(sendChatMessage(service, message(QStringLiteral("m")), QStringLiteral("k"), permitFor(alice.userId))),
                 NotSignedInException);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/send")).isEmpty());

    // A 401: the permit judges the token read afresh.
    token = alice.accessToken;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(401, Json{{"detail", "Your session has expired."}}));
    const auto expired = apiFailureOf<BackendHttpException>(
        sendChatMessage(service, message(QStringLiteral("m")), QStringLiteral("k"), permitFor(alice.userId)));
    EXPECT_EQ(expired.status(), 401);

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(401, Json{{"detail", "Your session has expired."}}));
    SendPermit refusedMeanwhile = permitFor(alice.userId);
    refusedMeanwhile.isRefused = [] { return true; };
    EXPECT_THROW(test::waitForTask(sendChatMessage(service, message(QStringLiteral("m")), QStringLiteral("k"), refusedMeanwhile)),
                 SendWithheldException);

    // With an allowed permit the send goes out.
    backend->clearOverrides();
    const Json stored = test::waitForTask(sendChatMessage(service, message(QStringLiteral("m9")), QStringLiteral("k9"), permitFor(alice.userId)));
    EXPECT_EQ(stored["id"], "m9");
}

TEST_F(ApiServiceTest, CatchUpReadsTheMessagesAfterASequence)
{
    for (const char* id : {"a", "b", "c"})
        backend->chat().send(bob.userId, Json{{"id", id}, {"room_id", roomId.toStdString()}, {"content", id}}, QString());
    const QList<Json> all = backend->roomMessages(roomId);
    ASSERT_EQ(all.size(), 3);
    const qint64 firstSeq = all[0]["server_seq_id"].get<qint64>();

    const QList<Json> after = test::waitForTask(service.fetchMessagesSince(roomId, firstSeq, 1));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0]["id"], "b");
    const auto requests = backend->requestsTo(QStringLiteral("/api/v1/chat/since"), "GET");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("room_id")), roomId);
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("after_seq")), QString::number(firstSeq));
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("limit")), QStringLiteral("1"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"), {403, {}, ""});
    EXPECT_EQ(apiFailureOf<ApiError>(service.fetchMessagesSince(roomId, 0, 5)).message(),
              QStringLiteral("chat since failed (status 403)"));
}

TEST_F(ApiServiceTest, ThreadsStartShareAndUnshare)
{
    StartThreadRequest start{QStringLiteral("src-1"), QStringLiteral("first reply"), QStringLiteral("msg-1")};
    start.replyToId = QStringLiteral("m-0");
    start.isPrivate = true;
    start.audience = Json("everyone");
    const Json started = test::waitForTask(service.startThread(start));
    const QString threadId = started["thread"]["id"].get<QString>();
    const auto startRequest = backend->requestsTo(QStringLiteral("/api/v1/chat/threads"), "POST").value(0);
    EXPECT_EQ(startRequest.header("Idempotency-Key"), QByteArray("msg-1"));
    EXPECT_EQ(keysOf(requestBodyJson(startRequest)),
              (QStringList{"source_message_id", "id", "content", "reply_to_message_id", "private", "audience"}));

    // The same key again is the same thread; another start on the same source is a conflict with its status.
    EXPECT_EQ(test::waitForTask(service.startThread(start))["thread"]["id"], started["thread"]["id"]);
    StartThreadRequest other{QStringLiteral("src-1"), QStringLiteral("again"), QStringLiteral("msg-2")};
    const ApiStatusException conflict = apiFailureOf<ApiStatusException>(service.startThread(other));
    EXPECT_EQ(conflict.status(), 409);
    EXPECT_EQ(conflict.message(), QStringLiteral("A thread already exists for this message."));

    // Preview with no actors names the room; the share adds the room's members.
    const Json preview = test::waitForTask(service.previewThreadShare(threadId, {{}, roomId}));
    EXPECT_EQ(requestBodyJson(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/share-preview")).value(0)),
              (Json{{"target_room_id", roomId.toStdString()}}));
    EXPECT_EQ(preview["actors_to_add"], Json::array({bob.userId.toStdString()}));
    EXPECT_EQ(preview["actors_gaining_access"], Json::array({bob.userId.toStdString()}));
    const Json shared = test::waitForTask(service.shareThread(threadId, {{QStringLiteral("actor-7")}, roomId}));
    EXPECT_EQ(requestBodyJson(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/shares")).value(0)),
              (Json{{"target_actor_ids", {"actor-7"}}}));

    EXPECT_EQ(shared["actors_granted"], 1);

    // The thread's own placement comes first, then the share.
    const QList<Json> placements = test::waitForTask(service.listThreadPlacements(threadId));
    ASSERT_EQ(placements.size(), 2);
    EXPECT_EQ(placements[0]["placement_kind"], "origin");
    EXPECT_EQ(placements[1]["id"], shared["placement"]["id"]);
    const QStringList removed = test::waitForTask(service.unshareThread(threadId, placements[1]["id"].get<QString>()));
    EXPECT_EQ(removed, QStringList{QStringLiteral("actor-7")});
    EXPECT_EQ(test::waitForTask(service.listThreadPlacements(threadId)).size(), 1);
    EXPECT_EQ(apiFailureOf<ApiError>(service.unshareThread(threadId, QStringLiteral("gone"))).message(),
              QStringLiteral("Placement not found"));

    // An unusable id is refused before anything is sent.
    backend->clearRequestLog();
    const auto refused = apiFailureOf<BackendApiException>(service.listThreadPlacements(QStringLiteral("..")));
    EXPECT_EQ(refused.status(), 404);
    EXPECT_EQ(refused.code(), QStringLiteral("not_found"));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ApiServiceTest, StandaloneThreadSendsOnlyWhatWasGiven)
{
    StandaloneThreadRequest both;
    both.taskId = QStringLiteral("task-1");
    both.parentRoomId = roomId;
    both.name = QStringLiteral("Launch");
    const Json thread = test::waitForTask(service.startStandaloneThread(both))["thread"];
    EXPECT_EQ(thread["task_id"], "task-1");
    EXPECT_FALSE(thread.contains("parent_room_id"));

    StandaloneThreadRequest inRoom;
    inRoom.parentRoomId = roomId;
    inRoom.isPrivate = true;
    inRoom.seatActorIds = {bob.userId};
    test::waitForTask(service.startStandaloneThread(inRoom));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(requestBodyJson(sent[0]), (Json{{"task_id", "task-1"}, {"name", "Launch"}}));
    EXPECT_EQ(requestBodyJson(sent[1]),
              (Json{{"parent_room_id", roomId.toStdString()}, {"private", true}, {"seat_actor_ids", {bob.userId.toStdString()}}}));
}

TEST_F(ApiServiceTest, ApprovalsSendTheirDecisionOnce)
{
    const Json approved = test::waitForTask(service.approveAction(QStringLiteral("ap-1"), Json{{"to", "x@y.z"}}, true));
    EXPECT_EQ(approved["status"], "approved");
    EXPECT_EQ(approved["edited_arguments"], (Json{{"to", "x@y.z"}}));
    EXPECT_EQ(requestBodyJson(backend->requestsTo(QStringLiteral("/api/v1/approvals/ap-1/approve")).value(0)),
              (Json{{"execute", true}, {"edited_arguments", {{"to", "x@y.z"}}}, {"remember", true}}));
    test::waitForTask(service.approveAction(QStringLiteral("ap-2")));
    EXPECT_EQ(requestBodyJson(backend->requestsTo(QStringLiteral("/api/v1/approvals/ap-2/approve")).value(0)),
              (Json{{"execute", true}}));

    EXPECT_EQ(test::waitForTask(service.rejectAction(QStringLiteral("ap-3")))["status"], "rejected");
    const auto reject = backend->requestsTo(QStringLiteral("/api/v1/approvals/ap-3/reject")).value(0);
    EXPECT_EQ(reject.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(reject.body.isEmpty());

    // A second answer is refused, naming who answered first and how.
    const ApiError late = apiFailureOf<ApiError>(service.rejectAction(QStringLiteral("ap-1")));
    EXPECT_EQ(late.message(), QStringLiteral("Approval already answered"));
    EXPECT_EQ(late.details()["decision"].value("status", std::string()), "approved");
    EXPECT_FALSE(late.details()["decision"].value("decided_by_name", std::string()).empty()) << late.details().dump();
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/ap-9/approve"), {500, {}, ""});
    EXPECT_EQ(apiFailureOf<ApiError>(service.approveAction(QStringLiteral("ap-9"))).message(),
              QStringLiteral("Approval failed (status 500)"));
}

TEST_F(ApiServiceTest, AnyTwoHundredAnswersAnApproval)
{
    // 201 with a body and 204 without one are answers, not failures.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/c1/approve"), {201, {}, R"({"status":"approved"})"});
    EXPECT_EQ(test::waitForTask(service.approveAction(QStringLiteral("c1")))["status"], "approved");
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/c2/reject"), {204, {}, ""});
    EXPECT_EQ(test::waitForTask(service.rejectAction(QStringLiteral("c2"))), Json::object());
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/c3/approve"), {302, {}, ""});
    EXPECT_EQ(apiFailureOf<ApiError>(service.approveAction(QStringLiteral("c3"))).message(),
              QStringLiteral("Approval failed (status 302)"));
}

TEST_F(ApiServiceTest, TheStandInRunsTheApprovedToolAndDropsTheButtons)
{
    Json row{{"id", "msg-t1"}, {"room_id", roomId.toStdString()}, {"content", "Shall I create it?"},
             {"actions", Json::array({Json{{"approval_id", "t1"}, {"label", "Create"}, {"verb", "approve"}},
                                      Json{{"approval_id", "t1"}, {"label", "Skip"}, {"verb", "reject"}},
                                      Json{{"approval_id", "t2"}, {"label", "Send"}, {"verb", "approve"}}})},
             {"ai_context", {{"approval_previews", {{"t1", {{"type", "task"}, {"title", "Ship"}}}}}}}};
    backend->store().insertMessage(roomId, row, alice.userId, QStringLiteral("k-t1"), 1);
    const Json answer = test::waitForTask(service.approveAction(QStringLiteral("t1")));
    EXPECT_EQ(answer["tool_result"]["data"]["route"], "/app/tasks/t1");
    EXPECT_EQ(approvalOutcomeFrom(false, answer), (ApprovalOutcome{QStringLiteral("Created \"Ship\""), QStringLiteral("/app/tasks/t1"), false}));
    const Json after = *backend->store().messageById(QStringLiteral("msg-t1"));
    ASSERT_EQ(after["actions"].size(), 1u);
    EXPECT_EQ(after["actions"][0]["approval_id"], "t2");
    const QString refusal = apiFailureOf<ApiError>(service.rejectAction(QStringLiteral("t1"))).message();
    EXPECT_EQ(refusal, QStringLiteral("Approval already answered"));
    EXPECT_TRUE(approvalIsSpent(refusal));
}

TEST_F(ApiServiceTest, AgentRunsAndMediaRetries)
{
    struct StopCase
    {
        QByteArray body;
        bool stopped;
    };
    for (const StopCase& c : std::vector<StopCase>{{R"({"stopped":true})", true}, {R"({"stopped":false})", false}, {"{}", false}}) {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/runs/r1/stop"), {200, {}, c.body});
        EXPECT_EQ(test::waitForTask(service.stopAgentRun(QStringLiteral("r1"))), c.stopped) << c.body.toStdString();
    }
    EXPECT_FALSE(test::waitForTask(service.stopRoomAgents(roomId)));
    EXPECT_EQ(apiFailureOf<ApiError>(service.retryAgentTurn(QStringLiteral("r1"))).message(), QStringLiteral("Run not found"));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/runs/r1/retry"), {204, {}, ""});
    EXPECT_EQ(apiFailureOf<ApiError>(service.retryAgentTurn(QStringLiteral("r1"))).message(),
              QStringLiteral("Couldn't retry. Try again. (status 204)"));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/runs/r1/retry"), {200, {}, "{}"});
    test::waitForTask(service.retryAgentTurn(QStringLiteral("r1")));

    // Three retries are allowed, the fourth is refused with its own error.
    for (int i = 1; i <= 3; ++i) {
        const std::optional<Json> updated = test::waitForTask(service.retryVideoAnalysis(QStringLiteral("vid-1")));
        ASSERT_TRUE(updated.has_value());
        EXPECT_EQ((*updated)["video_analysis_retries"], i);
    }
    EXPECT_THROW(test::waitForTask(service.retryVideoAnalysis(QStringLiteral("vid-1"))), VideoAnalysisRetriesExhausted);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/vid-2/video-analysis/retry"), {200, {}, "{}"});
    EXPECT_FALSE(test::waitForTask(service.retryVideoAnalysis(QStringLiteral("vid-2"))).has_value());

    EXPECT_EQ((*test::waitForTask(service.retryTranscription(QStringLiteral("voice-1"))))["transcription_status"], "pending");
}

TEST_F(ApiServiceTest, AStoredVideosAnalysisRetryAnswersItsMessageQueuedAgain)
{
    const devbackend::SendOutcome stored = backend->chat().send(
        alice.userId,
        Json{{"id", "vid-s"}, {"room_id", roomId.toStdString()}, {"content", "🎥 Video"}, {"message_type", "video"},
             {"file_url", "chat_uploads/r/clip.mp4"},
             {"ai_context", {{"input_video", {{"analysis_status", "failed"}, {"attempts", 1}}}}}},
        QString());
    ASSERT_FALSE(stored.refusal.has_value());
    const std::optional<Json> answer = test::waitForTask(service.retryVideoAnalysis(QStringLiteral("vid-s")));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["room_id"], roomId.toStdString());
    EXPECT_EQ((*answer)["file_url"], "chat_uploads/r/clip.mp4");
    const std::optional<VideoAnalysis> analysis = VideoAnalysis::fromAiContext((*answer)["ai_context"]);
    ASSERT_TRUE(analysis.has_value());
    EXPECT_EQ(analysis->status, TranscriptionStatus::queued);
    EXPECT_EQ(analysis->attempts, 1);

    // Someone outside the room learns nothing of it.
    const test::DevBackendAccount carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    token = carol.accessToken;
    EXPECT_THROW(test::waitForTask(service.retryVideoAnalysis(QStringLiteral("vid-s"))), ApiError);
}

TEST_F(ApiServiceTest, CallAnalysisAndTranscriptionWordTheirFailures)
{
    const Json analysis = test::waitForTask(service.analyzeSession(QStringLiteral("sess-1")));
    EXPECT_EQ(analysis["session_id"], "sess-1");

    const Json transcript = test::waitForTask(service.transcribeAudioFile(QByteArray("RIFF-audio"), QStringLiteral("note.wav")));
    EXPECT_EQ(transcript["file_name"], "note.wav");
    EXPECT_EQ(transcript["size"], 10);
    EXPECT_EQ(transcript["service"], "assemblyai");
    EXPECT_EQ(transcript["language"], "en");
    EXPECT_EQ(transcript["expected_languages"], "en");

    struct Case
    {
        QByteArray body;
        QString analysisMessage;
        QString transcriptionMessage;
    };
    const std::vector<Case> cases = {
        {R"({"detail":"Session not found"})", QStringLiteral("Session not found"), QStringLiteral("Session not found")},
        {R"({"message":"busy"})", QStringLiteral("busy"), QStringLiteral("busy")},
        {R"([1,2])", QStringLiteral("Call analysis failed"), QStringLiteral("Transcription failed")},
        {R"({"detail":{"code":"x"}})", QStringLiteral(R"({"detail":{"code":"x"}})"), QStringLiteral(R"({"detail":{"code":"x"}})")},
        {"", QStringLiteral("Unknown error (Status: 500)"), QStringLiteral("Unknown error (Status: 500)")},
        {"upstream down", QStringLiteral("upstream down"), QStringLiteral("upstream down")},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/call_history/analyze-session"), {500, {}, c.body});
        backend->overrideRoute("POST", QStringLiteral("/api/v1/transcription/transcribe"), {500, {}, c.body});
        EXPECT_EQ(apiFailureOf<ApiError>(service.analyzeSession(QStringLiteral("s"))).message(), c.analysisMessage);
        EXPECT_EQ(apiFailureOf<ApiError>(service.transcribeAudioFile("x", QStringLiteral("a.wav"))).message(),
                  c.transcriptionMessage);
    }
}

TEST_F(ApiServiceTest, ToolPermissionsResetThenOverride)
{
    const auto waivable = [](const char* name, ToolChoice byDefault, std::optional<ToolChoice> setting) {
        ConnectorTool tool;
        tool.name = QString::fromLatin1(name);
        tool.defaultChoice = byDefault;
        tool.setting = setting;
        tool.waivable = true;
        return tool;
    };
    const ToolPermissionWrites setOnly({waivable("gmail.send", ToolChoice::Ask, std::nullopt),
                                        waivable("slack.post", ToolChoice::Ask, std::nullopt),
                                        waivable("linear.create", ToolChoice::Ask, ToolChoice::Ask)},
                                       ToolChoice::Auto);
    test::waitForTask(service.applyToolPermissions(setOnly));
    const auto firstRequests = backend->requestLog();
    ASSERT_EQ(firstRequests.size(), 1);
    EXPECT_EQ(firstRequests[0].method, QByteArray("PUT"));
    EXPECT_EQ(requestBodyJson(firstRequests[0]),
              (Json{{"tool_names", {"gmail.send", "slack.post", "linear.create"}}, {"risk_override", "auto"}}));

    const ToolPermissionWrites both({waivable("gmail.send", ToolChoice::Ask, ToolChoice::Auto),
                                     waivable("notion.write", ToolChoice::Auto, std::nullopt)},
                                    ToolChoice::Ask);
    test::waitForTask(service.applyToolPermissions(both));
    // What the stand-in keeps now: the reset one is gone, the new one asks.
    backend->clearRequestLog();
    test::showProcessTokens([this] { return std::optional<QString>(alice.accessToken); });
    const Json stored = test::waitForTask(BackendJsonClient(process_sign_in::tokenSource()).get(QStringLiteral("/approvals/settings/tools")));
    test::hideProcessTokens();
    EXPECT_EQ(stored["overrides"],
              (Json{{"slack.post", "auto"}, {"linear.create", "auto"}, {"notion.write", "approval_required"}}));

    // A failed reset stops the sequence; a refused override keeps the JSON client's rules.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/settings/tools/reset"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    const auto resetFailure = apiFailureOf<BackendApiException>(service.applyToolPermissions(both));
    EXPECT_EQ(resetFailure.status(), 500);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/approvals/settings/tools"), "PUT").isEmpty());

    backend->overrideRoute("PUT", QStringLiteral("/api/v1/approvals/settings/tools"),
                           devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "forbidden"}, {"message", "Admins only"}}}}));
    const auto forbidden = apiFailureOf<BackendApiException>(service.applyToolPermissions(setOnly));
    EXPECT_EQ(forbidden.status(), 403);
    EXPECT_EQ(forbidden.code(), QStringLiteral("forbidden"));
    EXPECT_EQ(forbidden.message(), QStringLiteral("Admins only"));

    backend->overrideRoute("PUT", QStringLiteral("/api/v1/approvals/settings/tools"), {502, {}, "<html>bad</html>"});
    const auto notJson = apiFailureOf<BackendApiException>(service.setToolsRisk({QStringLiteral("a")}, ToolChoice::Ask));
    EXPECT_EQ(notJson.code(), QStringLiteral("http_502"));
    EXPECT_EQ(notJson.message(), QStringLiteral("Request failed (502)"));
}

TEST_F(ApiServiceTest, StoredToolChoicesComeBackInTheConnectorsToolListsAndAny2xxIsSuccess)
{
    const auto githubTools = [this] {
        test::showProcessTokens([this] { return std::optional<QString>(alice.accessToken); });
        const QList<ConnectorTool> tools = test::waitForTask(ConnectorsService(BackendJsonClient(process_sign_in::tokenSource())).connectorTools(QStringLiteral("github")));
        test::hideProcessTokens();
        return tools;
    };
    QList<ConnectorTool> tools = githubTools();
    ASSERT_EQ(tools.size(), 3);
    for (const ConnectorTool& tool : tools)
        EXPECT_FALSE(tool.setting) << tool.name.toStdString();

    // Two write tools asked by default move to "Always allow": both get an override.
    test::waitForTask(service.applyToolPermissions(ToolPermissionWrites(tools.mid(1), ToolChoice::Auto)));
    tools = githubTools();
    EXPECT_FALSE(tools[0].setting);
    EXPECT_EQ(tools[1].setting, ToolChoice::Auto);
    EXPECT_EQ(tools[2].setting, ToolChoice::Auto);

    // Back to their default: a reset, and the list follows its default again.
    test::waitForTask(service.applyToolPermissions(ToolPermissionWrites({tools[1]}, ToolChoice::Ask)));
    tools = githubTools();
    EXPECT_FALSE(tools[1].setting);
    EXPECT_EQ(tools[2].setting, ToolChoice::Auto);

    // A 204 without a body is a success: the set still follows the reset.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/approvals/settings/tools/reset"), {204, {}, {}});
    backend->clearRequestLog();
    ConnectorTool resettable = tools[2];
    resettable.defaultChoice = ToolChoice::Ask;
    ConnectorTool overridden = tools[0];
    test::waitForTask(service.applyToolPermissions(ToolPermissionWrites({resettable, overridden}, ToolChoice::Ask)));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/approvals/settings/tools/reset"), "POST").size(), 1);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/approvals/settings/tools"), "PUT").size(), 1);
}

TEST_F(ApiServiceTest, AssistantHomeAndTimeZone)
{
    const Json home = test::waitForTask(service.getAssistantHome());
    EXPECT_EQ(test::waitForTask(service.getAssistantHome())["room_id"], home["room_id"]);
    const QString teamId = backend->createTeam(QStringLiteral("Ops"), QStringLiteral("team"), alice.userId);
    const Json teamHome = test::waitForTask(service.getAssistantHome(teamId));
    EXPECT_NE(teamHome["room_id"], home["room_id"]);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/assistant-home")).value(2).queryValue(QStringLiteral("team_id")), teamId);

    test::waitForTask(service.syncTimezone());
    const auto put = backend->requestsTo(QStringLiteral("/api/v1/users/me/timezone"), "PUT");
    ASSERT_EQ(put.size(), 1);
    EXPECT_EQ(requestBodyJson(put[0]), (Json{{"timezone", "Europe/Oslo"}}));

    // An empty zone sends nothing; a refusal or a dead port is swallowed.
    timeZone.clear();
    test::waitForTask(service.syncTimezone());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/users/me/timezone"), "PUT").size(), 1);
    timeZone = QStringLiteral("Asia/Tokyo");
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/users/me/timezone"), {500, {}, ""});
    EXPECT_NO_THROW(test::waitForTask(service.syncTimezone()));
    AppConstants::setBackendUrl(QStringLiteral("http://127.0.0.1:1"));
    EXPECT_NO_THROW(test::waitForTask(service.syncTimezone()));
}

// A large answer is read without holding the main thread: the longest stretch the event loop
// went without turning stays well under what parsing that answer on the main thread takes.
TEST_F(ApiServiceTest, LargeAnswersKeepTheMainThreadTurning)
{
    struct Route
    {
        const char* name;
        QByteArray method;
        QString path;
        std::function<QCoro::Task<Json>()> call;
    };
    const QList<Route> routes = {
        {"assistant home", "GET", QStringLiteral("/api/v1/chat/assistant-home"),
         [this] { return service.getAssistantHome(); }},
        {"approval", "POST", QStringLiteral("/api/v1/approvals/a1/approve"),
         [this] { return service.approveAction(QStringLiteral("a1"), std::nullopt, false); }},
    };
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"room_id", "r-big"}, {"ok", true}});
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        backend->overrideRoute(route.method, route.path, {200, {}, big.text});
        Json answer;
        qint64 longestMs = 0;
        {
            const test::MainThreadGaps gaps;
            answer = test::waitForTask(route.call());
            longestMs = gaps.longestMs();
        }
        std::printf("[ %s ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n", route.name,
                    qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(longestMs));
        EXPECT_EQ(answer.value("room_id", ""), "r-big");
        EXPECT_LT(longestMs, big.parseOnMainMs / 2);
    }
}

} // namespace tolvik
