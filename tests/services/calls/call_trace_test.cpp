#include "services/calls/call_trace.h"

#include "core/config/app_constants.h"
#include "services/http/http_transport.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/http_test_server.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvik {
namespace {

const QString kCallTracePath = QStringLiteral("/api/v1/calls/trace");

// The call trace over the stand-in, on a fake clock.
class CallTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ada = backend.createAccount(QStringLiteral("ada@example.com"));
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        AppConstants::loadEnvironment({});
        DurableTraceQueueOptions options;
        // A copy: co_return of a member would move from it.
        options.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(ada.accessToken);
        };
        options.rootFolder = dir.path();
        trace = std::make_unique<CallTrace>(std::move(options));
        trace->bindUser(ada.userId);
    }
    void TearDown() override
    {
        // Let the last file write land before the folder goes.
        test::waitForTask(trace->queue().settled());
        trace.reset();
        AppConstants::unloadEnvironmentForTesting();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void step(const QString& callId, const QString& message = QStringLiteral("media room joined"))
    {
        CallTraceOptions options;
        options.callId = callId;
        trace->trace(QStringLiteral("media"), message, std::move(options));
        // Steps reach the queue on the next turn.
        test::drainEvents(1);
    }
    QList<devbackend::HttpRequest> posts() { return backend->requestsTo(kCallTracePath); }
    Json batch(qsizetype i) { return Json::parse(posts()[i].body.toStdString()); }
    bool waitForPosts(qsizetype count) { return test::pumpUntil([&] { return posts().size() >= count; }); }
    bool settled() { return test::pumpUntil([&] { return !trace->queue().isPosting(); }); }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    QTemporaryDir dir;
    std::unique_ptr<CallTrace> trace;
};

TEST_F(CallTraceTest, EventsCarryTheirKeysInOrderWithTheErrorCutTo200)
{
    CallTraceOptions options;
    options.callId = QStringLiteral("c1");
    options.step = QStringLiteral("screen_share_permission");
    options.level = TraceLevel::warn;
    options.errorCode = TraceErrorCode::permission;
    options.errorMessage = QString(250, QLatin1Char('x'));
    options.durationMs = 12.5;
    options.fields = Json{{"kept", 1}, {"absent", nullptr}};
    trace->trace(QStringLiteral("media"), QStringLiteral("screen share refused"), std::move(options));
    CallTraceOptions plain;
    trace->trace(QStringLiteral("ring"), QStringLiteral("ring shown"), std::move(plain));
    test::drainEvents(1);

    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(1));
    const Json events = batch(0)["events"];
    ASSERT_EQ(events.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : events[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"feature", "message", "call_id", "step", "level", "error_code",
                                              "error_message", "client_ts", "duration_ms", "fields"}));
    EXPECT_EQ(events[0]["error_message"].get<std::string>(), std::string(200, 'x'));
    EXPECT_EQ(events[0]["client_ts"], clock.now().millis() - 800);
    EXPECT_EQ(events[0]["fields"], (Json{{"kept", 1}}));
    // An ordinary event leaves out what it does not have.
    EXPECT_FALSE(events[1].contains("call_id"));
    EXPECT_FALSE(events[1].contains("level"));
    EXPECT_FALSE(events[1].contains("error_message"));
    EXPECT_EQ(events[1]["duration_ms"], 0);
    EXPECT_TRUE(settled());
}

TEST_F(CallTraceTest, TheFiftiethEventPostsAtOnceAndASingleOneAfter800Ms)
{
    for (int i = 0; i < 49; ++i)
        step(QStringLiteral("c1"));
    test::drainEvents();
    EXPECT_TRUE(posts().isEmpty());
    step(QStringLiteral("c1"));
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(batch(0)["events"].size(), 50u);
    ASSERT_TRUE(settled());

    step(QStringLiteral("c1"));
    clock.advanceMs(799);
    test::drainEvents();
    EXPECT_EQ(posts().size(), 1);
    clock.advanceMs(1);
    ASSERT_TRUE(waitForPosts(2));
    EXPECT_EQ(batch(1)["events"].size(), 1u);
    EXPECT_TRUE(settled());
}

TEST_F(CallTraceTest, AFailedPostBacksOffWhileAnImmediateFlushIgnoresTheWait)
{
    devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json::object());
    failing.times = 0;
    backend->overrideRoute("POST", kCallTracePath, failing);
    step(QStringLiteral("c1"));
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(settled());
    qsizetype seen = 1;
    for (const qint64 wait : {2000, 4000}) {
        clock.advanceMs(wait - 1);
        test::drainEvents();
        EXPECT_EQ(posts().size(), seen) << "posted before " << wait << " ms";
        clock.advanceMs(1);
        ASSERT_TRUE(waitForPosts(++seen));
        ASSERT_TRUE(settled());
    }
    trace->flush(true);
    ASSERT_TRUE(waitForPosts(++seen));
    ASSERT_TRUE(settled());
    EXPECT_EQ(trace->queue().pendingCount(), 1);
}

TEST_F(CallTraceTest, ARefusedBatchIsCountedOnTheNextAcceptedBatchWithACallId)
{
    backend->overrideRoute("POST", kCallTracePath, devbackend::ScriptedAnswer::json(422, Json::object()));
    step(QStringLiteral("c1"));
    step(QStringLiteral("c1"));
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(settled());
    EXPECT_EQ(trace->queue().droppedCount(), 2);

    CallTraceOptions none;
    trace->trace(QStringLiteral("ring"), QStringLiteral("ring shown"), std::move(none));
    step(QStringLiteral("c2"));
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(2));
    const Json events = batch(1)["events"];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0]["fields"].contains("trace_events_dropped"));
    EXPECT_EQ(events[1]["fields"]["trace_events_dropped"], 2);
    ASSERT_TRUE(test::pumpUntil([&] { return trace->queue().droppedCount() == 0 && !trace->queue().isPosting(); }));
    // The stand-in kept the accepted batch.
    EXPECT_EQ(backend->requestsTo(kCallTracePath).size(), 2);
}

TEST_F(CallTraceTest, SigningInAsAnotherUserLoadsTheirFileAndLeavesTheFirstOnDisk)
{
    backend->overrideRoute("POST", kCallTracePath, [] {
        devbackend::ScriptedAnswer failing = devbackend::ScriptedAnswer::json(500, Json::object());
        failing.times = 0;
        return failing;
    }());
    step(QStringLiteral("c1"), QStringLiteral("ada's step"));
    test::waitForTask(trace->queue().settled());
    const std::optional<QString> adaFile = trace->queue().filePath();
    ASSERT_TRUE(adaFile);
    EXPECT_TRUE(adaFile->endsWith(QStringLiteral("/call_trace_queue/trace_") + ada.userId + QStringLiteral(".json")));

    trace->bindUser(QStringLiteral("bob"));
    EXPECT_EQ(trace->queue().pendingCount(), 0);
    EXPECT_TRUE(QFile::exists(*adaFile));

    trace->bindUser(ada.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return trace->queue().pendingCount() + int(trace->queue().isPosting()) >= 1; }));
    EXPECT_EQ(trace->queue().events().front()["message"], "ada's step");
}

TEST_F(CallTraceTest, BindingAUserRemovesTheTemporaryFilesOfKilledWrites)
{
    trace->bindUser(QStringLiteral("bob"));
    const std::optional<QString> bobFile = trace->queue().filePath();
    ASSERT_TRUE(bobFile);
    const QFileInfo info(*bobFile);
    ASSERT_TRUE(QDir().mkpath(info.absolutePath()));
    const QString leftover = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-k1ll");
    {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"dropped\":0,\"ev");
    }
    trace->bindUser(ada.userId);
    EXPECT_TRUE(QFile::exists(leftover)) << "only the bound user's own leftovers go";
    trace->bindUser(QStringLiteral("bob"));
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(trace->queue().pendingCount(), 0);
}

TEST_F(CallTraceTest, TracingNeverSendsWhenSwitchedOffOrBeforeAnAccountIsBound)
{
    AppConstants::loadEnvironment({{QStringLiteral("CALL_TRACES_ENABLED"), QStringLiteral(" Off ")}});
    step(QStringLiteral("c1"));
    EXPECT_EQ(trace->queue().pendingCount(), 0);
    EXPECT_EQ(trace->entries().size(), 1u);

    AppConstants::loadEnvironment({});
    DurableTraceQueueOptions options;
    options.rootFolder = dir.path();
    CallTrace unbound(std::move(options));
    CallTraceOptions early;
    early.callId = QStringLiteral("c1");
    unbound.trace(QStringLiteral("ring"), QStringLiteral("ring before sign-in"), std::move(early));
    test::drainEvents();
    clock.advanceMs(5000);
    test::drainEvents();
    EXPECT_EQ(unbound.queue().pendingCount(), 0);
    EXPECT_TRUE(posts().isEmpty());
}

TEST_F(CallTraceTest, AConfiguredBackgroundBatchCarriesItsTokenAndDeviceAndNeverGoesToAnotherHost)
{
    test::HttpTestServer elsewhere;
    QStringList keys;
    QStringList lines;
    trace->setBreadcrumbs({[&](const QString& key, const QString& value) { keys.append(key + QLatin1Char('=') + value); },
                           [&](const QString& line) { lines.append(line); }});
    int asked = 0;
    trace->setDeviceIdSource([&]() -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return QStringLiteral("dev-1");
    });
    trace->configure(QStringLiteral("ack-1"), elsewhere.url(QString()).toString());

    CallTraceOptions options;
    options.callId = QStringLiteral("c1");
    options.step = QStringLiteral("ring_shown");
    trace->trace(QStringLiteral("ring"), QStringLiteral("ring shown"), std::move(options));
    test::drainEvents(1);
    trace->flush(true);
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(settled());
    const Json body = batch(0);
    EXPECT_EQ(body["source"], "desktop_bg");
    EXPECT_EQ(body["ack_token"], "ack-1");
    EXPECT_EQ(body["device_id"], "dev-1");
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the bearer never goes to the push's host";
    EXPECT_TRUE(keys.contains(QStringLiteral("call.id=c1")));
    EXPECT_TRUE(keys.contains(QStringLiteral("call.step=ring_shown")));
    EXPECT_TRUE(keys.contains(QStringLiteral("call.feature=ring")));
    EXPECT_TRUE(lines.contains(QStringLiteral("ring: ring shown")));
    bool refusedTraced = false;
    for (const CallTraceEntry& entry : trace->entries())
        refusedTraced = refusedTraced || entry.message.startsWith(QLatin1String("trace address is not the configured"));
    EXPECT_TRUE(refusedTraced);

    step(QStringLiteral("c2"));
    trace->flush(true);
    ASSERT_TRUE(waitForPosts(2));
    ASSERT_TRUE(settled());
    EXPECT_EQ(asked, 1) << "a device id once known is kept";
}

TEST(CallTraceBackground, WithoutASessionAnAcknowledgedBatchGoesWithoutABearer)
{
    test::FakeClock clock;
    test::DevBackendFixture backend;
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    AppConstants::loadEnvironment({});
    QTemporaryDir dir;
    DurableTraceQueueOptions options;
    options.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    options.rootFolder = dir.path();
    auto trace = std::make_unique<CallTrace>(std::move(options));
    trace->bindUser(QStringLiteral("u1"));
    trace->configure(QStringLiteral("ack-2"), backend.baseUrl().toString() + QStringLiteral("/"));
    CallTraceOptions step;
    step.callId = QStringLiteral("c1");
    trace->trace(QStringLiteral("ring"), QStringLiteral("ring acknowledged"), std::move(step));
    test::drainEvents(1);
    trace->flush(true);
    ASSERT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(kCallTracePath).isEmpty(); }));
    const devbackend::HttpRequest sent = backend->requestsTo(kCallTracePath).first();
    EXPECT_TRUE(sent.bearerToken().isEmpty());
    EXPECT_EQ(Json::parse(sent.body.toStdString())["ack_token"], "ack-2");
    ASSERT_TRUE(test::pumpUntil([&] { return !trace->queue().isPosting(); }));
    EXPECT_EQ(trace->queue().pendingCount(), 0) << "accepted";
    test::waitForTask(trace->queue().settled());
    trace.reset();
    AppConstants::unloadEnvironmentForTesting();
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

// Without tokens of its own the queue speaks with the account start-up hands it: only while that
// account is the one its events belong to, and not at all once the account's session ended.
TEST(CallTraceBackground, BatchesGoWithTheHandedAccountsTokenOnlyForItsOwnEvents)
{
    test::FakeClock clock;
    test::DevBackendFixture backend;
    const test::DevBackendAccount ada = backend.createAccount(QStringLiteral("ada@example.com"));
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"));
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    AppConstants::loadEnvironment({});
    QTemporaryDir dir;
    DurableTraceQueueOptions options;
    options.rootFolder = dir.path();
    auto trace = std::make_unique<CallTrace>(std::move(options));
    trace->bindUser(ada.userId);
    const auto tokenOf = [](QString token) {
        return [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
    };
    const auto postAStep = [&] {
        CallTraceOptions step;
        step.callId = QStringLiteral("c1");
        trace->trace(QStringLiteral("media"), QStringLiteral("media room joined"), std::move(step));
        test::drainEvents(1);
        trace->flush(true);
        EXPECT_TRUE(test::pumpUntil([&] { return !trace->queue().isPosting(); }));
        test::drainEvents();
    };

    // Bob's session began while the queue still holds Ada's events: they do not go with his token.
    trace->setAccountTokens(bob.userId, tokenOf(bob.accessToken));
    postAStep();
    EXPECT_TRUE(backend->requestsTo(kCallTracePath).isEmpty());

    trace->setAccountTokens(ada.userId, tokenOf(ada.accessToken));
    postAStep();
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(kCallTracePath).size() == 1; }));
    EXPECT_EQ(backend->requestsTo(kCallTracePath).first().bearerToken(), ada.accessToken.toUtf8());
    ASSERT_TRUE(test::pumpUntil([&] { return trace->queue().pendingCount() == 0; }));

    // Her session ended: nothing more goes, with any token.
    trace->setAccountTokens(std::nullopt);
    postAStep();
    EXPECT_EQ(backend->requestsTo(kCallTracePath).size(), 1);
    EXPECT_EQ(trace->queue().pendingCount(), 1) << "kept for her next session";

    test::waitForTask(trace->queue().settled());
    trace.reset();
    AppConstants::unloadEnvironmentForTesting();
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

} // namespace
} // namespace tolvik
