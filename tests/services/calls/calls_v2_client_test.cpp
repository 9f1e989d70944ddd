#include "services/calls/calls_v2_client.h"

#include "core/config/app_constants.h"
#include "models/calls/call_session.h"
#include "services/calls/call_trace.h"
#include "services/http/http_transport.h"
#include "utils/async/completer.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// Every send fails before anything left the machine; the times of the attempts are kept.
class RefusingTransport final : public HttpTransport
{
public:
    explicit RefusingTransport(const Clock& clock) : _clock(clock) {}
    QCoro::Task<HttpResponse> send(HttpRequest) override
    {
        attemptsAt.append(_clock.monotonicMicros() / 1000);
        throw TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("Connection refused"));
        co_return HttpResponse();
    }
    QList<qint64> attemptsAt;

private:
    const Clock& _clock;
};

// The first send stays on the wire until the test fails it, as a loaded machine leaves a request
// pending past its client; later sends are only counted.
class HeldTransport final : public HttpTransport
{
public:
    QCoro::Task<HttpResponse> send(HttpRequest) override
    {
        ++attempts;
        if (attempts == 1)
            co_await held.task();
        throw TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("Connection refused"));
    }
    int attempts = 0;
    Completer<void> held;
};

QList<CallTraceEntry> callsV2Reports()
{
    QList<CallTraceEntry> reports;
    for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
        if (entry.message == QLatin1String("call intent got no reply"))
            reports.append(entry);
    }
    return reports;
}

class CallsV2ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallTrace::instance().clear();
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId, {ada.userId, bob.userId});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        CallTrace::instance().clear();
    }

    // Runs a task on the fake clock: time moves on only while the task waits on it.
    template<typename T>
    // `wireMs`: how long a step waits for requests on the wire (short where the test stalls them).
    T drive(QCoro::Task<T> task, qint64 stepMs = 100, qint64 capMs = 60000, int wireMs = 300)
    {
        auto outcome = test::followTask(std::move(task));
        for (qint64 spent = 0; !outcome->done && spent < capMs; spent += stepMs) {
            // Fake time moves only while no request is on the wire, so transfer time-outs hold.
            test::pumpUntil([&] { return outcome->done || HttpTransport::requestsInFlight() == 0; }, wireMs);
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
    void create(const QString& callId)
    {
        std::optional<Json> made = test::waitForTask(
            client.create(ada.accessToken, callId, {bob.userId}, roomId, QStringLiteral("voice")));
        ASSERT_TRUE(made);
    }
    qsizetype sent(const QString& suffix) { return backend->requestsTo(QStringLiteral("/api/v1/calls/") + suffix).size(); }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
    CallsV2Client client{{HttpTransport::instance(), clock, [this] { return backend.baseUrl().toString(); }}};
};

TEST_F(CallsV2ClientTest, AnAcceptFailingBeforeSendingTriesThreeTimesAndReportsOnce)
{
    RefusingTransport refusing(clock);
    CallsV2Client offline({refusing, clock, [] { return QStringLiteral("http://127.0.0.1:9"); }});

    const std::optional<Json> answer
        = drive(offline.accept(QStringLiteral("t"), QStringLiteral("in_app"), QStringLiteral("c1")), 50);

    EXPECT_FALSE(answer);
    ASSERT_EQ(refusing.attemptsAt.size(), 3);
    EXPECT_EQ(refusing.attemptsAt[1] - refusing.attemptsAt[0], 250);
    EXPECT_EQ(refusing.attemptsAt[2] - refusing.attemptsAt[1], 750);
    const QList<CallTraceEntry> reports = callsV2Reports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].channel, QStringLiteral("signal"));
    EXPECT_EQ(reports[0].level, TraceLevel::error);
    EXPECT_EQ(reports[0].errorCode, std::optional<TraceErrorCode>(TraceErrorCode::network));
    EXPECT_EQ(reports[0].fields["attempts"], 3);
    EXPECT_EQ(reports[0].fields["intent"], "accept");
    EXPECT_EQ(reports[0].fields["path"], "/c1/accept");
}

// A request that fails after its client went (the account signed out meanwhile) is not tried
// again: the client's transport and scheduler may be gone with it.
TEST_F(CallsV2ClientTest, ARequestFailingAfterItsClientWentIsNotTriedAgain)
{
    HeldTransport held;
    auto offline = std::make_unique<CallsV2Client>(
        CallsV2Client::Options{held, clock, [] { return QStringLiteral("http://127.0.0.1:9"); }});
    auto answer = test::followTask(offline->accept(QStringLiteral("t"), QStringLiteral("in_app"), QStringLiteral("c1")));
    ASSERT_EQ(held.attempts, 1);
    offline.reset();

    held.held.fail(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("Connection refused")));
    for (int step = 0; step < 20 && !answer->done; ++step) {
        test::drainEvents();
        clock.advanceMs(100);
    }
    ASSERT_TRUE(answer->done);
    ASSERT_TRUE(answer->value.has_value());
    EXPECT_FALSE(*answer->value);
    EXPECT_EQ(held.attempts, 1) << "no attempt after the client went";
}

TEST_F(CallsV2ClientTest, ALeaveWithoutReplyIsSentAgainAfterItsDeadlineAtMostThreeTimes)
{
    create(QStringLiteral("c1"));
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    silent.times = 1;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c1/leave"), silent);

    const std::optional<Json> answer
        = drive(client.leave(ada.accessToken, QStringLiteral("dev-1"), QStringLiteral("c1")), 200, 60000, 30);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["success"], true);
    EXPECT_EQ(sent(QStringLiteral("c1/leave")), 2);
    EXPECT_EQ(Json::parse(backend->requestsTo(QStringLiteral("/api/v1/calls/c1/leave"))[1].body.toStdString()),
              (Json{{"device_id", "dev-1"}}));

    // Always silent: three tries, then nothing; a replay reports nothing.
    silent.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c1/end"), silent);
    const qint64 before = clock.monotonicMicros() / 1000;
    EXPECT_FALSE(drive(client.end(ada.accessToken, QStringLiteral("c1")), 200, 60000, 30));
    EXPECT_EQ(sent(QStringLiteral("c1/end")), 3);
    const qint64 took = clock.monotonicMicros() / 1000 - before;
    EXPECT_GE(took, 3 * 5000 + 2 * 400);
    EXPECT_LE(took, 3 * 5000 + 2 * 400 + 200);
    EXPECT_TRUE(callsV2Reports().isEmpty());

    // A refusal stops at once.
    backend->clearOverrides();
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c1/leave"),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "not_in_call"}}));
    EXPECT_FALSE(drive(client.leave(ada.accessToken, std::nullopt, QStringLiteral("c1"))));
    EXPECT_EQ(sent(QStringLiteral("c1/leave")), 3);
}

// The account signs out while an end is replayed: the replay stops with its client, sends
// nothing more and touches nothing of it.
TEST_F(CallsV2ClientTest, AReplayWhoseClientIsGoneStopsAndSendsNoMore)
{
    create(QStringLiteral("c1"));
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c1/end"), silent);
    auto doomed = std::make_unique<CallsV2Client>(
        CallsV2Client::Options{HttpTransport::instance(), clock, [this] { return backend.baseUrl().toString(); }});
    QCoro::Task<std::optional<Json>> ending = doomed->end(ada.accessToken, QStringLiteral("c1"));
    ASSERT_TRUE(test::pumpUntil([this] { return sent(QStringLiteral("c1/end")) == 1; }));
    doomed.reset();

    EXPECT_FALSE(drive(std::move(ending), 200, 60000, 30));
    EXPECT_EQ(sent(QStringLiteral("c1/end")), 1) << "no try after the client went";
}

// A leave between tries when its account (and the client with it) goes: the later tries never
// run on the gone client, and the leave answers nothing.
TEST_F(CallsV2ClientTest, AReplayedIntentWhoseClientWentStopsBetweenTries)
{
    RefusingTransport refusing(clock);
    auto offline = std::make_unique<CallsV2Client>(
        CallsV2Client::Options{refusing, clock, [] { return QStringLiteral("http://127.0.0.1:9"); }});
    auto leaving = test::followTask(offline->leave(QStringLiteral("t"), std::nullopt, QStringLiteral("c1")));
    test::drainEvents();
    ASSERT_EQ(refusing.attemptsAt.size(), 1);
    ASSERT_FALSE(leaving->done) << "waits before its next try";
    offline.reset();
    for (int step = 0; step < 20 && !leaving->done; ++step) {
        clock.advanceMs(500);
        test::drainEvents();
    }
    ASSERT_TRUE(leaving->done);
    EXPECT_FALSE(leaving->error);
    EXPECT_FALSE(leaving->value && *leaving->value);
    EXPECT_EQ(refusing.attemptsAt.size(), 1);
}

TEST_F(CallsV2ClientTest, UnusableIdsSendNothingAndRefusalsAnswerAsTheirIntentSays)
{
    EXPECT_FALSE(drive(client.end(ada.accessToken, QStringLiteral(".."))));
    EXPECT_FALSE(drive(client.leave(ada.accessToken, std::nullopt, QStringLiteral("a/b"))));
    EXPECT_TRUE(backend->requestLog().isEmpty() || sent(QStringLiteral("..")) == 0);

    // A call that is gone answers join with "ended", unreported; accept reports the 404.
    const std::optional<Json> join = drive(client.join(ada.accessToken, QStringLiteral("gone")));
    ASSERT_TRUE(join);
    EXPECT_EQ(*join, (Json{{"success", false}, {"session_status", "ended"}, {"error", "not_found"}}));
    EXPECT_TRUE(callsV2Reports().isEmpty());
    EXPECT_FALSE(drive(client.accept(ada.accessToken, QStringLiteral("in_app"), QStringLiteral("gone"))));
    ASSERT_EQ(callsV2Reports().size(), 1);
    EXPECT_EQ(callsV2Reports()[0].fields["status"], 404);
    EXPECT_EQ(callsV2Reports()[0].errorCode, std::optional<TraceErrorCode>(TraceErrorCode::refused));
}

TEST_F(CallsV2ClientTest, ACreateRefusedAsBusyThrowsAndOtherConflictsGiveNothing)
{
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/calls/c2"),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "caller_already_in_a_call"}}));
    EXPECT_THROW(drive(client.create(ada.accessToken, QStringLiteral("c2"), {bob.userId}, roomId, QStringLiteral("voice"))),
                 UserBusyException);
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/calls/c2"),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "call_exists"}}));
    EXPECT_FALSE(drive(client.create(ada.accessToken, QStringLiteral("c2"), {bob.userId}, roomId, QStringLiteral("voice"))));

    // The stand-in itself refuses a caller who is in a running call.
    create(QStringLiteral("c3"));
    ASSERT_TRUE(drive(client.accept(bob.accessToken, QStringLiteral("in_app"), QStringLiteral("c3"))));
    EXPECT_THROW(drive(client.create(ada.accessToken, QStringLiteral("c4"), {bob.userId}, roomId, QStringLiteral("voice"))),
                 UserBusyException);
}

TEST_F(CallsV2ClientTest, RingsThrowOnlyWhenRecipientsWereNamed)
{
    create(QStringLiteral("c5"));
    const devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(409, Json{{"detail", "group_call_live"}});
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c5/ring"), refused);
    try {
        drive(client.ring(ada.accessToken, QStringLiteral("c5"), QStringList{bob.userId}));
        ADD_FAILURE() << "a named ring refused did not throw";
    } catch (const CallInviteException& refusal) {
        EXPECT_EQ(refusal.reason(), std::optional<QString>(QStringLiteral("group_call_live")));
    }
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c5/ring"), refused);
    EXPECT_FALSE(drive(client.ring(ada.accessToken, QStringLiteral("c5"), std::nullopt)));
    const std::optional<Json> rung = drive(client.ring(ada.accessToken, QStringLiteral("c5"), std::nullopt));
    ASSERT_TRUE(rung);
    EXPECT_EQ((*rung)["session_status"], "ringing");
    EXPECT_TRUE(rung->contains("expires_at"));
}

TEST_F(CallsV2ClientTest, RepliesNormaliseToOneFlatAnswer)
{
    const struct
    {
        const char* body;
        const char* expected;
    } cases[] = {
        {R"({"ok": 1})", R"({"success": true, "session_status": "declined"})"},
        {R"({"status": "ended"})", R"({"success": true, "session_status": "ended"})"},
        {R"({"success": false, "error": null, "media": null, "extra": 1})",
         R"({"success": false, "session_status": "declined", "media": null})"},
        {R"({"session_status": "ongoing", "error": "x", "seq": 4})",
         R"({"success": true, "session_status": "ongoing", "error": "x", "seq": 4})"},
    };
    for (const auto& c : cases) {
        const std::optional<Json> answer = CallsV2Client::normaliseResponse(QByteArray(c.body), QStringLiteral("declined"));
        ASSERT_TRUE(answer) << c.body;
        EXPECT_EQ(*answer, Json::parse(c.expected)) << c.body;
    }
    EXPECT_FALSE(CallsV2Client::normaliseResponse("[1]", QStringLiteral("declined")));
    EXPECT_THROW(CallsV2Client::normaliseResponse(R"({"status": 3})", QStringLiteral("declined")), std::invalid_argument);
    EXPECT_EQ(CallsV2Client::deadlineMs(QStringLiteral("renewToken")), 20000);
    EXPECT_EQ(CallsV2Client::deadlineMs(QStringLiteral("accept")), 0);
    try {
        CallsV2Client::deadlineMs(QStringLiteral("dance"));
        ADD_FAILURE() << "an unknown intent has no deadline";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "No deadline registered for call intent \"dance\"");
    }
}

TEST_F(CallsV2ClientTest, ARingingAcknowledgementNeverTakesTheBearerToAnotherHost)
{
    create(QStringLiteral("c6"));
    test::HttpTestServer other;
    const QString otherBase = other.url(QStringLiteral("/")).toString();

    const std::optional<Json> acked
        = drive(client.ackRinging(bob.accessToken, std::nullopt, QStringLiteral("c6"), otherBase));
    ASSERT_TRUE(acked);
    EXPECT_TRUE(other.requests().isEmpty());
    ASSERT_EQ(sent(QStringLiteral("c6/ringing")), 1);

    // The configured backend given with trailing slashes is used as itself.
    const std::optional<Json> again = drive(client.ackRinging(
        bob.accessToken, QStringLiteral("ack-1"), QStringLiteral("c6"), backend.baseUrl().toString() + QStringLiteral("//")));
    ASSERT_TRUE(again);
    const QList<devbackend::HttpRequest> acks = backend->requestsTo(QStringLiteral("/api/v1/calls/c6/ringing"));
    ASSERT_EQ(acks.size(), 2);
    EXPECT_EQ(Json::parse(acks[1].body.toStdString()), (Json{{"ack_token", "ack-1"}}));
    EXPECT_TRUE(other.requests().isEmpty());
}

} // namespace
} // namespace tolvik
