#include "services/calls/supabase_call_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/calls/call_backend_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include "store.h"

#include <gtest/gtest.h>

namespace tolvik {

class SupabaseCallServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId, {ada.userId, bob.userId});
        test::showProcessTokens([this]() -> std::optional<QString> {
            if (!signedIn)
                return std::nullopt;
            return asBob ? bob.accessToken : ada.accessToken;
        });
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    std::optional<CallSession> create(const QString& callId, CallType type = CallType::voice)
    {
        return test::waitForTask(service.createCall(callId, type, roomId, {ada.userId, bob.userId}));
    }
    int puts(const QString& callId)
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1/calls/") + callId, "PUT").size());
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
    bool signedIn = true;
    bool asBob = false;
    SupabaseCallService service{{.userId = [this]() -> std::optional<QString> {
                                     if (!signedIn)
                                         return std::nullopt;
                                     return asBob ? bob.userId : ada.userId;
                                 },
                                 .transport = &HttpTransport::instance(),
                                 .scheduler = &Scheduler::instance(),
                                 .clock = &Clock::instance(),
                                 .accessToken = process_sign_in::tokenSource()}};
};

TEST_F(SupabaseCallServiceTest, ACreatedCallRingsEveryoneButTheCallerAndListsEveryParticipant)
{
    const std::optional<CallSession> session = create(QStringLiteral("call-1"), CallType::video);

    ASSERT_TRUE(session);
    EXPECT_EQ(session->sessionId, QStringLiteral("call-1"));
    EXPECT_TRUE(session->isVideo());
    EXPECT_EQ(session->chatRoomId, std::optional<QString>(roomId));
    EXPECT_EQ(session->participants, (QStringList{ada.userId, bob.userId}));
    ASSERT_TRUE(session->media);
    EXPECT_FALSE(session->media->token.isEmpty());
    EXPECT_EQ(session->roomName, std::optional<QString>(session->media->room));
    const QList<devbackend::HttpRequest> sent = backend->requestsTo(QStringLiteral("/api/v1/calls/call-1"), "PUT");
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent.first().body.toStdString());
    EXPECT_EQ(body, (Json{{"chat_id", roomId.toStdString()},
                          {"callee_ids", Json::array({bob.userId.toStdString()})},
                          {"media", "video"}}));
}

TEST_F(SupabaseCallServiceTest, RefusalsAndAnswersWithoutMediaCreateNoSessionExceptABusyCaller)
{
    struct Case
    {
        const char* callId;
        int status;
        Json body;
        bool busy;
    };
    const Case cases[] = {
        {"call-busy", 409, Json{{"detail", {{"reason", "caller_already_in_a_call"}}}}, true},
        {"call-refused", 403, Json{{"detail", "not allowed"}}, false},
        {"call-down", 503, Json{{"detail", "down"}}, false},
        {"call-no-media", 200, Json{{"success", true}, {"call_id", "call-no-media"}, {"pk", "p1"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callId);
        backend->overrideRoute("PUT", QStringLiteral("/api/v1/calls/") + QString::fromLatin1(c.callId),
                               devbackend::ScriptedAnswer::json(c.status, c.body));
        if (c.busy) {
            try {
                create(QString::fromLatin1(c.callId));
                ADD_FAILURE() << "a busy caller must hear it";
            } catch (const UserBusyException& error) {
                EXPECT_STREQ(error.what(), "You are already in a call");
            }
        } else {
            EXPECT_FALSE(create(QString::fromLatin1(c.callId)));
        }
    }
}

TEST_F(SupabaseCallServiceTest, SignedOutNothingIsSent)
{
    signedIn = false;
    try {
        create(QStringLiteral("call-out"));
        ADD_FAILURE() << "must fail signed out";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "User not authenticated");
    }
    EXPECT_EQ(puts(QStringLiteral("call-out")), 0);
}

TEST_F(SupabaseCallServiceTest, APressJoinsTheRoomsLiveCallUnlessThisAccountIsInItAlready)
{
    const QString group = backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ada.userId,
                                              {ada.userId, bob.userId});
    EXPECT_EQ(test::waitForTask(service.resolveGroupCallIntent(group)), std::nullopt) << "no call yet";

    // Bob starts a video call in the room; Ada's press joins it.
    asBob = true;
    ASSERT_TRUE(test::waitForTask(service.createCall(QStringLiteral("call-live"), CallType::video, group,
                                                     {ada.userId, bob.userId})));
    EXPECT_EQ(test::waitForTask(service.resolveGroupCallIntent(group)), std::nullopt)
        << "Bob is counted in his own call";
    asBob = false;
    EXPECT_EQ(test::waitForTask(service.resolveGroupCallIntent(group)),
              (GroupCallJoin{QStringLiteral("call-live"), QStringLiteral("video")}));

    EXPECT_TRUE(test::waitForTask(service.joinCallSession(QStringLiteral("CALL_call-live"))));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/calls/call-live/join"), "POST").size(), 1)
        << "joined under the canonical id";
    EXPECT_EQ(test::waitForTask(service.resolveGroupCallIntent(group)), std::nullopt) << "already in it";

    // Once Bob ends it, the room has no live call for anyone, and a join of it is refused.
    asBob = true;
    test::waitForTask(service.hangUpCallSession(QStringLiteral("call-live")));
    asBob = false;
    EXPECT_EQ(test::waitForTask(service.resolveGroupCallIntent(group)), std::nullopt);
    EXPECT_FALSE(test::waitForTask(service.joinCallSession(QStringLiteral("call-live")))) << "an ended call is not joined";

    // A failed lookup places a new call.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/calls/live"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_EQ(test::waitForTask(service.resolveGroupCallIntent(group)), std::nullopt);
}

TEST_F(SupabaseCallServiceTest, GroupCallDecisionReadsOnlyJoinableCallsOfTheRoom)
{
    const Json sessions = Json::array({
        {{"id", "p0"}, {"session_id", "other-room"}, {"status", "ongoing"}, {"chat_room_id", "r2"}},
        {{"id", "p1"}, {"session_id", "ended"}, {"status", "ended"}, {"chat_room_id", "r1"}},
        {{"id", "p2"}, {"session_id", "live"}, {"status", "ringing"}, {"chat_room_id", "r1"}},
    });
    EXPECT_EQ(SupabaseCallService::groupCallAction(QStringLiteral("r1"), sessions, {}),
              (GroupCallJoin{QStringLiteral("live"), QStringLiteral("voice")}))
        << "no call type reads as voice";
    EXPECT_EQ(SupabaseCallService::groupCallAction(QStringLiteral("r1"), sessions, {QStringLiteral("p2")}), std::nullopt);
    EXPECT_EQ(SupabaseCallService::groupCallAction(QStringLiteral("r3"), sessions, {}), std::nullopt);
}

TEST_F(SupabaseCallServiceTest, AFiredCreationIsKeptForTheCallSurfaceFailuresAsNone)
{
    service.fireSessionCreation(QStringLiteral("call-fired"), CallType::voice, roomId, {ada.userId, bob.userId});
    EXPECT_TRUE(service.hasPendingSession());
    const std::optional<CallSession> session = test::waitForTask(service.consumePendingSession());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->sessionId, QStringLiteral("call-fired"));
    EXPECT_FALSE(service.hasPendingSession());

    signedIn = false;
    service.fireSessionCreation(QStringLiteral("call-out"), CallType::voice, roomId, {ada.userId});
    EXPECT_EQ(test::waitForTask(service.consumePendingSession()), std::nullopt);
}

TEST_F(SupabaseCallServiceTest, ACallIsLookedUpWithItsStatusAndCreationTimeUntilSomeoneElseJoins)
{
    ASSERT_TRUE(create(QStringLiteral("call-look")));
    const CallBackendClient calls(process_sign_in::tokenSource());

    const std::optional<Json> made = test::waitForTask(calls.call(QStringLiteral("call-look")));
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)["status"], "initiated");
    EXPECT_EQ((*made)["chat_room_id"], roomId.toStdString());
    EXPECT_TRUE((*made)["ended_at"].is_null());
    EXPECT_TRUE((*made)["created_at"].is_string());

    asBob = true;
    const BackendJsonClient client(process_sign_in::tokenSource());
    test::waitForTask(client.post(QStringLiteral("/calls/call-look/join"), BackendRequestBody(Json::object())));
    const std::optional<Json> joined = test::waitForTask(calls.call(QStringLiteral("call-look")));
    ASSERT_TRUE(joined);
    EXPECT_EQ((*joined)["status"], "ongoing");

    EXPECT_EQ(test::waitForTask(calls.call(QStringLiteral("no-such-call"))), std::nullopt);
}

} // namespace tolvik
