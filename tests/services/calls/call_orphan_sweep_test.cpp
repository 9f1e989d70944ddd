#include "services/calls/supabase_call_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_api_exception.h"
#include "services/calls/call_trace.h"
#include "services/http/http_transport.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

OrphanedCallInfo orphan(const char* id, const char* status, const char* holder = "", bool ended = false)
{
    OrphanedCallInfo info;
    info.callId = QLatin1String(id);
    info.status = QLatin1String(status);
    info.heldByDevice = QLatin1String(holder);
    if (ended)
        info.endedAt = Instant::fromSeconds(1);
    return info;
}

QStringList idsOf(const QList<OrphanedCallInfo>& calls)
{
    QStringList ids;
    for (const OrphanedCallInfo& call : calls)
        ids.append(call.callId);
    return ids;
}

TEST(CallOrphanSweep, LeavesWhatThisDeviceNoLongerShowsAndKeepsCallsHeldElsewhere)
{
    CallTrace::instance().clear();
    QStringList leaves;
    std::function<QCoro::Task<void>(QString)> leave = [&](QString id) -> QCoro::Task<void> {
        leaves.append(id);
        if (id == QLatin1String("fails"))
            throw std::runtime_error("refused");
        co_return;
    };
    const QList<OrphanedCallInfo> orphans = {orphan("over", "ended"), orphan("mine", "ongoing", "dev-1"),
                                             orphan("theirs", "ongoing", "dev-2"), orphan("nobody", "ongoing"),
                                             orphan("stale", "ongoing", "", true), orphan("fails", "missed")};
    const OrphanSweepOutcome outcome = test::waitForTask(
        SupabaseCallService::leaveOrphans(orphans, QStringLiteral("dev-1"), leave, [] { return CallSweepSignals{}; }));
    EXPECT_EQ(leaves, (QStringList{"over", "mine", "stale", "fails"}));
    EXPECT_EQ(idsOf(outcome.left), (QStringList{"over", "mine", "stale"})) << "a failed leave is in neither list";
    EXPECT_EQ(idsOf(outcome.heldElsewhere), (QStringList{"theirs", "nobody"}));

    // A call live on this device stands the sweep down before each leave.
    leaves.clear();
    int asked = 0;
    const OrphanSweepOutcome stood = test::waitForTask(SupabaseCallService::leaveOrphans(
        {orphan("a", "ended"), orphan("b", "ended")}, QString(), leave, [&] {
            CallSweepSignals signals;
            signals.callPageActive = ++asked == 2;
            return signals;
        }));
    EXPECT_EQ(leaves, QStringList{"a"});
    EXPECT_EQ(idsOf(stood.left), QStringList{"a"});
    bool traced = false;
    for (const CallTraceEntry& entry : CallTrace::instance().entries())
        traced = traced || entry.message == QLatin1String("orphan sweep stood down instead of leaving");
    EXPECT_TRUE(traced);
    CallTrace::instance().clear();
}

TEST(CallOrphanSweep, AMistypedRowEndsTheReadingAndKeepsWhatCameBefore)
{
    const Json rows = Json::array({Json{{"call_id", "a"}, {"pk", "1"}, {"status", "ended"}, {"other_active_count", 2.0}},
                                   Json{{"call_id", "no-pk"}},
                                   Json{{"call_id", "b"}, {"pk", "2"}, {"status", 3}},
                                   Json{{"call_id", "c"}, {"pk", "3"}}});
    const QList<OrphanedCallInfo> read = SupabaseCallService::orphansOfJoinedRows(rows);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].callId, QStringLiteral("a"));
    EXPECT_EQ(read[0].otherActiveParticipants, 2);
}

TEST(CallOrphanSweep, OverTheStandInADeclinedCallIsLeftAndTheRingDedupCleared)
{
    test::FakeClock clock;
    test::DevBackendFixture backend;
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    const test::DevBackendAccount ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString roomId
        = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId, {ada.userId, bob.userId});
    QStringList cleared;
    SupabaseCallService::Options options;
    options.userId = [&]() -> std::optional<QString> { return ada.userId; };
    options.transport = &HttpTransport::instance();
    options.scheduler = &clock;
    options.clock = &clock;
    options.accessToken = [&]() -> std::optional<QString> { return ada.accessToken; };
    options.backendUrl = [&] { return backend.baseUrl().toString(); };
    options.installId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("dev-ada"); };
    options.clearRingDedup = [&](const QString& id) { cleared.append(id); };
    SupabaseCallService ada_calls(std::move(options));

    ASSERT_TRUE(test::waitForTask(ada_calls.createCall(QStringLiteral("c1"), CallType::voice, roomId, {bob.userId})));
    ASSERT_TRUE(test::waitForTask(ada_calls.intents().decline(bob.accessToken, QStringLiteral("c1"), std::nullopt)));

    const OrphanSweepOutcome outcome
        = test::waitForTask(ada_calls.cleanupOrphanedCallParticipation([] { return CallSweepSignals{}; }));
    EXPECT_EQ(idsOf(outcome.left), QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(outcome.heldElsewhere.isEmpty());
    const QList<devbackend::HttpRequest> leaves = backend->requestsTo(QStringLiteral("/api/v1/calls/c1/leave"));
    ASSERT_EQ(leaves.size(), 1);
    EXPECT_EQ(Json::parse(leaves[0].body.toStdString()).value("device_id", std::string()), "dev-ada");
    EXPECT_EQ(cleared, QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(test::waitForTask(ada_calls.cleanupOrphanedCallParticipation({})).left.isEmpty()) << "no longer joined";

    test::waitForTask(ada_calls.hangUpCallSession(QStringLiteral("CALL_c1")));
    EXPECT_EQ(cleared.size(), 2) << "a hang-up clears the dedup whatever the intent came to";

    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

// The session can end (a sign-out) while a create or a read of the joined calls is out: each still
// answers its caller, and nothing of the ended service is read for the answer.
TEST(CallOrphanSweep, ACreateOrJoinedReadAnsweredAfterTheServiceWentReachesItsCaller)
{
    test::FakeClock clock;
    test::DevBackendFixture backend;
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    const test::DevBackendAccount ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString roomId
        = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId, {ada.userId, bob.userId});
    auto make = [&] {
        SupabaseCallService::Options options;
        options.userId = [&]() -> std::optional<QString> { return ada.userId; };
        options.transport = &HttpTransport::instance();
        options.scheduler = &clock;
        options.clock = &clock;
        options.accessToken = [&]() -> std::optional<QString> { return ada.accessToken; };
        options.backendUrl = [&] { return backend.baseUrl().toString(); };
        return std::make_unique<SupabaseCallService>(std::move(options));
    };

    auto calls = make();
    QCoro::Task<std::optional<CallSession>> creating
        = calls->createCall(QStringLiteral("c2"), CallType::video, roomId, {ada.userId, bob.userId});
    calls.reset();
    const std::optional<CallSession> made = test::waitForTask(std::move(creating));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->chatRoomId, std::optional<QString>(roomId));

    calls = make();
    QCoro::Task<std::optional<QList<CallSession>>> reading = calls->getActiveSessions();
    calls.reset();
    const std::optional<QList<CallSession>> joined = test::waitForTask(std::move(reading));
    ASSERT_TRUE(joined) << "the read was answered";
    EXPECT_EQ(joined->size(), 1);

    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

// The session ends while the sweep's read or a ringing call's cancel is out: the sweep leaves
// nothing and the cancel tries no fallback or retry, so nothing more is sent for the ended service.
TEST(CallOrphanSweep, ASweepOrCancelWhoseServiceWentSendsNothingMore)
{
    test::FakeClock clock;
    test::DevBackendFixture backend;
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    const test::DevBackendAccount ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString roomId
        = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId, {ada.userId, bob.userId});
    auto make = [&] {
        SupabaseCallService::Options options;
        options.userId = [&]() -> std::optional<QString> { return ada.userId; };
        options.transport = &HttpTransport::instance();
        options.scheduler = &clock;
        options.clock = &clock;
        options.accessToken = [&]() -> std::optional<QString> { return ada.accessToken; };
        options.backendUrl = [&] { return backend.baseUrl().toString(); };
        options.installId = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("dev-ada"); };
        return std::make_unique<SupabaseCallService>(std::move(options));
    };
    auto calls = make();
    ASSERT_TRUE(test::waitForTask(calls->createCall(QStringLiteral("c4"), CallType::voice, roomId, {bob.userId})));
    ASSERT_TRUE(test::waitForTask(calls->intents().decline(bob.accessToken, QStringLiteral("c4"), std::nullopt)));

    QCoro::Task<OrphanSweepOutcome> sweeping = calls->cleanupOrphanedCallParticipation({});
    calls.reset();
    const OrphanSweepOutcome swept = test::waitForTask(std::move(sweeping));
    EXPECT_TRUE(swept.left.isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/calls/c4/leave")).isEmpty());

    // The cancel intent is refused, so a live service would go on to the fallback route.
    calls = make();
    devbackend::ScriptedAnswer refused;
    refused.status = 500;
    refused.times = 0;
    refused.body = "{}";
    backend->overrideRoute("POST", QStringLiteral("/api/v1/calls/c4/cancel"), refused);
    // Out, and waiting for the refusal, which no event has delivered yet.
    QCoro::Task<Json> cancelling = calls->cancelCallSession(QStringLiteral("c4"));
    calls.reset();
    EXPECT_THROW(test::waitForTask(std::move(cancelling)), BackendApiException);
    ASSERT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 30000));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/call_history/cancel")).isEmpty());

    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

} // namespace
} // namespace tolvik
