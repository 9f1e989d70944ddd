#include "services/chat/chat_trace.h"

#include "core/config/app_constants.h"
#include "services/chat/chat_analytics.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tolvik {
namespace {

Json chatTraceTestBody(const devbackend::HttpRequest& request)
{
    return Json::parse(request.body.toStdString());
}

class ChatTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = backend.createAccount(QStringLiteral("tracer@example.com"));
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        AppConstants::loadEnvironment({});
    }
    void TearDown() override
    {
        AppConstants::unloadEnvironmentForTesting();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    DurableTraceQueueOptions options()
    {
        DurableTraceQueueOptions o;
        o.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(account.accessToken); };
        o.rootFolder = dir.path();
        return o;
    }

    QList<devbackend::HttpRequest> posts() { return backend->requestsTo(QStringLiteral("/api/v1/chat/trace")); }
    // Waits until `count` posts were answered.
    bool waitForPosts(qsizetype count)
    {
        return test::pumpUntil([&] { return posts().size() >= count; });
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    QTemporaryDir dir;
};

TEST_F(ChatTraceTest, StepsArePostedAsOneBatchAfterTheDelayWithTheirShape)
{
    ChatTrace trace(options());
    trace.trace(QStringLiteral("send_request"), Json{{"ok", true}, {"error", nullptr}}, QStringLiteral("c1"),
                QStringLiteral(""), 12.0);
    trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m1"), QStringLiteral("r1"), 0);
    EXPECT_EQ(trace.queue().pendingCount(), 2);

    clock.advanceMs(799);
    test::drainEvents();
    EXPECT_TRUE(posts().isEmpty());
    clock.advanceMs(1);
    ASSERT_TRUE(waitForPosts(1));
    const auto request = posts().front();
    EXPECT_EQ(QString::fromUtf8(request.bearerToken()), account.accessToken) << account.userId.toStdString();
    const Json body = chatTraceTestBody(request);
    EXPECT_EQ(body["source"], DurableTraceQueue::kClientKind);
    EXPECT_EQ(body["platform"], "macos");
    ASSERT_EQ(body["events"].size(), 2u);
    const Json& first = body["events"][0];
    EXPECT_EQ(first, (Json{{"step", "send_request"}, {"message_id", "c1"}, {"client_ts", clock.now().millis() - 800},
                           {"duration_ms", 12.0}, {"fields", {{"ok", true}}}}));
    EXPECT_EQ(body["events"][1]["room_id"], "r1");
    ASSERT_TRUE(test::pumpUntil([&] { return !trace.queue().isPosting(); }));
    EXPECT_EQ(trace.queue().pendingCount(), 0);

    // Fifty pending go at once, without waiting for the timer.
    for (int i = 0; i < DurableTraceQueue::kBatchSize; ++i)
        trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m%1").arg(i), QStringLiteral("r1"), 0);
    ASSERT_TRUE(waitForPosts(2));
    EXPECT_EQ(chatTraceTestBody(posts()[1])["events"].size(), 50u);
}

TEST_F(ChatTraceTest, TheSwitchTurnsRecordingAndMarkingOff)
{
    struct Case
    {
        std::optional<QString> value;
        bool on;
    };
    const Case cases[] = {{std::nullopt, true}, {QStringLiteral("yes"), true}, {QStringLiteral("  Off "), false},
                          {QStringLiteral("0"), false},  {QStringLiteral("FALSE"), false}, {QStringLiteral("no"), false}};
    for (const Case& c : cases) {
        QHash<QString, QString> env;
        if (c.value)
            env.insert(QStringLiteral("CHAT_TRACES_ENABLED"), *c.value);
        AppConstants::loadEnvironment(env);
        ChatTrace trace(options());
        trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m1"), std::nullopt, 0);
        EXPECT_EQ(trace.queue().pendingCount(), c.on ? 1 : 0) << c.value.value_or("absent").toStdString();
        EXPECT_EQ(trace.markReceiveOnce(QStringLiteral("m1")), c.on);
        EXPECT_EQ(trace.markRenderOnce(QStringLiteral("m1")), c.on);
        EXPECT_FALSE(trace.markReceiveOnce(QStringLiteral("m1")));
    }
}

TEST_F(ChatTraceTest, TheMarkRegisterKeepsTheLatestFiveHundredIds)
{
    ChatTrace trace(options());
    for (int i = 0; i <= ChatTrace::kMarkedIdLimit; ++i)
        ASSERT_TRUE(trace.markReceiveOnce(QStringLiteral("m%1").arg(i)));
    EXPECT_TRUE(trace.markReceiveOnce(QStringLiteral("m0")));   // evicted by the 501st
    EXPECT_FALSE(trace.markReceiveOnce(QStringLiteral("m500"))); // still held
    EXPECT_TRUE(trace.markRenderOnce(QStringLiteral("m500")));   // the registers are apart
}

TEST_F(ChatTraceTest, FailuresBackOffRefusalsCountAsDroppedAndTheCountRidesOnARoomEvent)
{
    ChatTrace trace(options());
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/trace"), devbackend::ScriptedAnswer::json(503, {}));
    trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m1"), QStringLiteral("r1"), 0);
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(test::pumpUntil([&] { return trace.queue().pendingCount() == 1; }));
    // The first failure waits 2 s, not the usual 800 ms.
    clock.advanceMs(1999);
    test::drainEvents();
    EXPECT_EQ(posts().size(), 1);
    clock.advanceMs(1);
    ASSERT_TRUE(waitForPosts(2));
    ASSERT_TRUE(test::pumpUntil([&] { return !trace.queue().isPosting(); }));
    EXPECT_EQ(trace.queue().droppedCount(), 0);

    // A refused batch is dropped and counted.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/trace"), devbackend::ScriptedAnswer::json(422, {}));
    trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m2"), QStringLiteral("r1"), 0);
    trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m3"), QStringLiteral("r1"), 0);
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(3));
    ASSERT_TRUE(test::pumpUntil([&] { return trace.queue().droppedCount() == 2; }));

    // A batch without a room event carries no count; the count waits.
    trace.trace(QStringLiteral("send_click"), Json::object(), QStringLiteral("c4"), std::nullopt, 0);
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(4));
    EXPECT_FALSE(chatTraceTestBody(posts()[3])["events"][0]["fields"].contains("trace_events_dropped"));
    ASSERT_TRUE(test::pumpUntil([&] { return !trace.queue().isPosting(); }));
    EXPECT_EQ(trace.queue().droppedCount(), 2);

    // The next one rides on the first event with a room, and is settled on acceptance.
    trace.trace(QStringLiteral("send_click"), Json::object(), QStringLiteral("c5"), std::nullopt, 0);
    trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m5"), QStringLiteral("r1"), 0);
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(5));
    const Json events = chatTraceTestBody(posts()[4])["events"];
    EXPECT_FALSE(events[0]["fields"].contains("trace_events_dropped"));
    EXPECT_EQ(events[1]["fields"]["trace_events_dropped"], 2);
    EXPECT_TRUE(test::pumpUntil([&] { return trace.queue().droppedCount() == 0; }));
}

TEST_F(ChatTraceTest, EventsOutliveTheProcessInTheUsersFileUntilCleared)
{
    {
        ChatTrace trace(options());
        trace.bindUser(account.userId);
        trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m1"), QStringLiteral("r1"), 0);
        trace.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m2"), QStringLiteral("r1"), 0);
        test::waitForTask(trace.queue().settled());
        const QString path = dir.path() + QStringLiteral("/chat_trace_queue/trace_") + account.userId + ".json";
        EXPECT_EQ(trace.queue().filePath(), path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Json saved = Json::parse(file.readAll().toStdString());
        EXPECT_EQ(saved["dropped"], 0);
        EXPECT_EQ(saved["events"].size(), 2u);
    }
    ChatTrace again(options());
    again.bindUser(account.userId);
    EXPECT_EQ(again.queue().pendingCount(), 2);
    clock.advanceMs(800);
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(chatTraceTestBody(posts()[0])["events"].size(), 2u);

    const QString path = *again.queue().filePath();
    again.clearForUser();
    test::waitForTask(again.queue().settled());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(again.queue().pendingCount(), 0);

    // A user id that is no safe file name is kept in memory only.
    again.bindUser(QStringLiteral("../escape"));
    again.trace(QStringLiteral("render"), Json::object(), QStringLiteral("m3"), QStringLiteral("r1"), 0);
    test::waitForTask(again.queue().settled());
    EXPECT_EQ(again.queue().filePath(), std::nullopt);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/chat_trace_queue/trace_../escape.json")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/escape.json")));
}

TEST(ChatAnalyticsTest, EventsCarryTheirTraceIdAndTheCommonPropertiesWhereDue)
{
    test::FakeClock clock;
    test::RecordingAnalytics recorder;
    AppConstants::loadEnvironment({});
    ChatAnalytics analytics;
    const int tracedBefore = ChatTrace::instance().queue().pendingCount();

    analytics.sendStarted(QStringLiteral("c1"), MessageType::text, std::nullopt);
    clock.advanceMs(250);
    analytics.sendSuccess(QStringLiteral("c1"), QStringLiteral("m1"), QStringLiteral("r1"), 7);
    analytics.sendSuccess(QStringLiteral("c1"), QStringLiteral("m1"), QStringLiteral("r1"), std::nullopt);
    analytics.reconnect();
    analytics.roomOpened(true, 3, QStringLiteral("r1"));
    analytics.cacheHit();

    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 6);
    EXPECT_EQ(calls[0].name, QStringLiteral("chat_send_started"));
    EXPECT_EQ(calls[0].properties, (Json{{"platform", "macos"}, {"chat_v2", true}, {"room_id", ""},
                                         {"client_msg_id", "c1"}, {"message_type", "text"}, {"trace_id", "c1"}}));
    EXPECT_EQ(calls[1].properties, (Json{{"platform", "macos"}, {"chat_v2", true}, {"room_id", "r1"},
                                         {"message_id", "m1"}, {"server_seq_id", 7}, {"client_msg_id", "c1"},
                                         {"send_latency_ms", 250}, {"trace_id", "m1"}}));
    // The stopwatch went with the first success.
    EXPECT_FALSE(calls[2].properties.contains("send_latency_ms"));
    EXPECT_FALSE(calls[2].properties.contains("server_seq_id"));
    EXPECT_EQ(calls[3].properties, (Json{{"platform", "macos"}, {"chat_v2", true}, {"reason", "realtime_reconnect"}}));
    EXPECT_EQ(calls[4].properties, (Json{{"room_id", "r1"}, {"from_cache", true}, {"message_count", 3}}));
    EXPECT_EQ(calls[5].properties["platform"], "macos");

    // The click is a trace step; a message received twice is traced once but counted twice.
    // A fresh id each run: the trace keeps the ids it has seen for the whole process.
    static int run = 0;
    const QString id = QStringLiteral("analytics-received-%1").arg(++run);
    analytics.receiveSuccess(id, QStringLiteral("r1"), clock.now().plusMillis(-1500), QStringLiteral("realtime"));
    analytics.receiveSuccess(id, QStringLiteral("r1"), clock.now(), QStringLiteral("realtime"));
    EXPECT_EQ(recorder.captured(QStringLiteral("chat_receive_success")).size(), 2);
    EXPECT_EQ(ChatTrace::instance().queue().pendingCount(), tracedBefore + 2);
    AppConstants::unloadEnvironmentForTesting();
}

} // namespace
} // namespace tolvik
