#include "services/calls/supabase_call_service.h"

#include "core/config/app_constants.h"
#include "services/http/http_transport.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The call facade over the stand-in, on a fake clock, with the sign-in as ports.
class CallFacadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId, {ada.userId, bob.userId});
        token = bob.accessToken;
        userId = bob.userId;
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    SupabaseCallService::Options options()
    {
        SupabaseCallService::Options o;
        o.userId = [this] { return userId; };
        o.transport = &HttpTransport::instance();
        o.scheduler = &clock;
        o.clock = &clock;
        o.accessToken = [this] { return token; };
        o.refreshSession = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        o.sessionDeferred = [this] { return deferred; };
        o.recoverSession = [this]() -> QCoro::Task<bool> {
            ++recoveries;
            co_return false;
        };
        o.backendUrl = [this] { return backend.baseUrl().toString(); };
        return o;
    }
    template<typename T>
    T drive(QCoro::Task<T> task, qint64 stepMs = 100, qint64 capMs = 60000)
    {
        auto outcome = test::followTask(std::move(task));
        for (qint64 spent = 0; !outcome->done && spent < capMs; spent += stepMs) {
            // Fake time moves only while no request is on the wire, so transfer time-outs hold.
            test::pumpUntil([&] { return outcome->done || HttpTransport::requestsInFlight() == 0; }, 300);
            test::drainEvents();
            if (outcome->done)
                break;
            clock.advanceMs(stepMs);
        }
        test::pumpUntil([&] { return outcome->done; });
        EXPECT_TRUE(outcome->done);
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*outcome->value);
    }
    std::optional<CallSession> adaCalls(const QString& callId)
    {
        userId = ada.userId;
        token = ada.accessToken;
        std::optional<CallSession> session
            = drive(service.createCall(callId, CallType::voice, roomId, {ada.userId, bob.userId}));
        userId = bob.userId;
        token = bob.accessToken;
        return session;
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
    std::optional<QString> token;
    std::optional<QString> userId;
    bool deferred = false;
    int refreshes = 0;
    int recoveries = 0;
    SupabaseCallService service{options()};
};

TEST_F(CallFacadeTest, AnAcceptWithADeferredSessionAndNoTokenWaitsThenSendsNothing)
{
    deferred = true;
    token.reset();
    const qint64 start = clock.monotonicMicros() / 1000;

    const Json answer = drive(service.acceptCallSession(QStringLiteral("CALL_X1"), QStringLiteral("in_app")));

    EXPECT_EQ(answer, (Json{{"success", false}, {"error", "not_authenticated"}}));
    const qint64 waited = clock.monotonicMicros() / 1000 - start;
    EXPECT_GE(waited, 20000 + 8000);
    EXPECT_LE(waited, 20000 + 8000 + 500);
    EXPECT_GE(recoveries, 19);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/calls/x1/accept")).isEmpty());
}

TEST_F(CallFacadeTest, AnAcceptOfACallThatIsOverIsNotJoinable)
{
    ASSERT_TRUE(adaCalls(QStringLiteral("c1")));
    const Json joined = drive(service.acceptCallSession(QStringLiteral("Call_C1"), QStringLiteral("in_app")));
    EXPECT_EQ(joined["success"], true);
    EXPECT_EQ(joined["session_status"], "ongoing");
    EXPECT_TRUE(SupabaseCallService::mediaOfAnswer(joined));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c1/accept"),
                           devbackend::ScriptedAnswer::json(200, Json{{"success", true}, {"session_status", "ended"}}));
    const Json over = drive(service.acceptCallSession(QStringLiteral("c1"), QStringLiteral("in_app")));
    EXPECT_EQ(over["success"], false);
    EXPECT_EQ(over["error"], "session_not_joinable");
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c1/accept"),
                           devbackend::ScriptedAnswer::json(200, Json{{"success", true}, {"session_status", "active"}}));
    EXPECT_EQ(drive(service.acceptCallSession(QStringLiteral("c1"), QStringLiteral("in_app")))["success"], true);
}

TEST_F(CallFacadeTest, ACancelFallsBackToTheHistoryRouteAndGivesUpAfterFourTries)
{
    ASSERT_TRUE(adaCalls(QStringLiteral("c2")));
    userId = ada.userId;
    token = ada.accessToken;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c2/cancel"),
                           devbackend::ScriptedAnswer::json(503, Json::object()));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/call_history/cancel"),
                           devbackend::ScriptedAnswer::json(200, Json::object()));
    const Json cancelled = drive(service.cancelCallSession(QStringLiteral("c2")));
    EXPECT_EQ(cancelled, (Json{{"success", true}, {"session_status", "cancelled"}}));
    const QList<devbackend::HttpRequest> fallbacks = backend->requestsTo(QStringLiteral("/api/v1/call_history/cancel"));
    ASSERT_EQ(fallbacks.size(), 1);
    EXPECT_EQ(Json::parse(fallbacks[0].body.toStdString()), (Json{{"session_id", "c2"}}));

    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(503, Json::object());
    failing.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c2/cancel"), failing);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/call_history/cancel"), failing);
    const qint64 start = clock.monotonicMicros() / 1000;
    const Json undelivered = drive(service.cancelCallSession(QStringLiteral("c2")));
    EXPECT_EQ(undelivered, (Json{{"success", false}, {"error", "undelivered"}, {"session_status", "cancelled"}}));
    EXPECT_GE(clock.monotonicMicros() / 1000 - start, 17000);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/call_history/cancel")).size(), 1 + 4);
}

TEST_F(CallFacadeTest, ACreatedCallRingsEveryoneButTheCallerAndKeepsTheRowKeyApart)
{
    const std::optional<CallSession> session = adaCalls(QStringLiteral("c3"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->sessionId, QStringLiteral("c3"));
    EXPECT_FALSE(session->id.isEmpty());
    EXPECT_NE(session->id, session->sessionId);
    EXPECT_EQ(session->callerId, ada.userId);
    EXPECT_EQ(session->createdAt, clock.now());
    EXPECT_EQ(session->participants, (QStringList{ada.userId, bob.userId}));
    const QList<devbackend::HttpRequest> puts = backend->requestsTo(QStringLiteral("/api/v1/calls/c3"), "PUT");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(Json::parse(puts[0].body.toStdString())["callee_ids"], Json::array({bob.userId.toStdString()}));
}

TEST_F(CallFacadeTest, ActiveSessionsTellAFailedReadFromNone)
{
    ASSERT_TRUE(adaCalls(QStringLiteral("c4")));
    userId = ada.userId;
    token = ada.accessToken;
    const std::optional<QList<CallSession>> live = drive(service.getActiveSessions());
    ASSERT_TRUE(live);
    ASSERT_EQ(live->size(), 1);
    EXPECT_EQ(live->front().sessionId, QStringLiteral("c4"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/calls/mine/joined"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_FALSE(drive(service.getActiveSessions()));

    drive(service.hangUpCallSession(QStringLiteral("C4")));
    const std::optional<QList<CallSession>> after = drive(service.getActiveSessions());
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isEmpty());
}

} // namespace
} // namespace tolvik
