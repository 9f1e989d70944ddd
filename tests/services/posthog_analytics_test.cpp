#include "services/analytics/noop_analytics.h"
#include "services/analytics/posthog_analytics.h"
#include "services/http/http_transport.h"
#include "support/fakes/fake_clock.h"
#include "support/http_test_server.h"
#include "support/fakes/recording_analytics.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tolvik {

namespace {

using AnalyticsServer = test::HttpTestServer;

Json batchOf(const AnalyticsServer::Request& request)
{
    return Json::parse(request.body.toStdString());
}

std::vector<std::string> eventNamesOf(const Json& body)
{
    std::vector<std::string> names;
    for (const Json& item : body["batch"])
        names.push_back(item["event"].get<std::string>());
    return names;
}

void pumpAnalyticsEvents(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

class PostHogAnalyticsTest : public ::testing::Test
{
protected:
    PostHogAnalytics::Options options(int maxBatch = 50) const
    {
        PostHogAnalytics::Options o;
        o.flushIntervalMs = 10000;
        o.flushAt = 100;
        o.maxBatchSize = maxBatch;
        return o;
    }

    test::FakeClock clock;
    AnalyticsServer server;
    HttpTransport transport;
};

TEST_F(PostHogAnalyticsTest, TimerSendsQueuedEventsAsOneBatch)
{
    PostHogAnalytics analytics(server.url(QStringLiteral("/")).toString(), QStringLiteral("phc_key"), options(), &transport);
    const std::string anonymous = analytics.distinctId().toStdString();
    analytics.capture(QStringLiteral("app_opened"), Json{{"cold", true}});
    clock.advanceMs(1500);
    analytics.capture(QStringLiteral("room_viewed"), Json{{"room", "r1"}});
    analytics.capture(QStringLiteral("no_props"));

    clock.advanceMs(8000);
    pumpAnalyticsEvents(50);
    EXPECT_TRUE(server.requests().isEmpty()); // not before the interval

    clock.advanceMs(2000);
    ASSERT_TRUE(server.waitForRequests(1));
    const AnalyticsServer::Request& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/batch/");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const Json body = batchOf(request);
    EXPECT_EQ(body["api_key"], "phc_key");
    ASSERT_EQ(body["batch"].size(), 3u);
    EXPECT_EQ(eventNamesOf(body), (std::vector<std::string>{"app_opened", "room_viewed", "no_props"}));
    const Json& first = body["batch"][0];
    EXPECT_EQ(first["distinct_id"], anonymous);
    EXPECT_EQ(first["properties"]["cold"], true);
    EXPECT_EQ(first["properties"]["platform"], "macos");
    // Each event keeps the time it was captured at (the fake clock starts at 10:00:00).
    EXPECT_EQ(first["timestamp"], "2024-05-01T10:00:00.000Z");
    EXPECT_EQ(body["batch"][1]["timestamp"], "2024-05-01T10:00:01.500Z");
    EXPECT_EQ(body["batch"][1]["properties"]["room"], "r1");

    // The answer is taken in once it comes back, however long that takes under load.
    EXPECT_TRUE(test::tryUntil([&] { return analytics.queuedCount() == 0; }, 10000)) << analytics.queuedCount();
    clock.advanceMs(20000);
    pumpAnalyticsEvents(50);
    EXPECT_EQ(server.requests().size(), 1); // nothing left, nothing re-sent
}

TEST_F(PostHogAnalyticsTest, IdentifyAndResetChangeWhoLaterEventsBelongTo)
{
    PostHogAnalytics analytics(server.url(QString()).toString(), QStringLiteral("k"), options(), &transport);
    const std::string firstAnonymous = analytics.distinctId().toStdString();
    analytics.capture(QStringLiteral("before_sign_in"));
    analytics.identify(QStringLiteral("user-42"), Json{{"email", "ada@example.com"}});
    analytics.capture(QStringLiteral("signed_in_event"));
    analytics.reset();
    const std::string secondAnonymous = analytics.distinctId().toStdString();
    analytics.capture(QStringLiteral("after_sign_out"));

    test::waitForTask(analytics.flush());
    ASSERT_EQ(server.requests().size(), 1);
    const Json batch = batchOf(server.requests()[0])["batch"];
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0]["distinct_id"], firstAnonymous);
    EXPECT_EQ(batch[1]["event"], "$identify");
    EXPECT_EQ(batch[1]["distinct_id"], "user-42");
    EXPECT_EQ(batch[1]["properties"]["$anon_distinct_id"], firstAnonymous);
    EXPECT_EQ(batch[1]["properties"]["$set"]["email"], "ada@example.com");
    EXPECT_EQ(batch[2]["distinct_id"], "user-42");
    EXPECT_EQ(batch[3]["distinct_id"], secondAnonymous);
    EXPECT_NE(secondAnonymous, firstAnonymous);
    EXPECT_NE(secondAnonymous, "user-42");
}

TEST_F(PostHogAnalyticsTest, FlushSplitsIntoBatchesInOrder)
{
    PostHogAnalytics analytics(server.url(QString()).toString(), QStringLiteral("k"), options(2), &transport);
    for (int i = 1; i <= 5; ++i)
        analytics.capture(QStringLiteral("e%1").arg(i));
    test::waitForTask(analytics.flush());
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(eventNamesOf(batchOf(server.requests()[0])), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(eventNamesOf(batchOf(server.requests()[1])), (std::vector<std::string>{"e3", "e4"}));
    EXPECT_EQ(eventNamesOf(batchOf(server.requests()[2])), (std::vector<std::string>{"e5"}));
}

TEST_F(PostHogAnalyticsTest, FailedSendsAreKeptButRefusedBatchesAreDropped)
{
    int status = 503;
    server.setHandler([&status](const AnalyticsServer::Request&) { return AnalyticsServer::Reply::json(status, "{}"); });
    PostHogAnalytics analytics(server.url(QString()).toString(), QStringLiteral("k"), options(), &transport);
    analytics.capture(QStringLiteral("kept"));
    test::waitForTask(analytics.flush());
    EXPECT_EQ(analytics.queuedCount(), 1);

    status = 200;
    analytics.capture(QStringLiteral("later"));
    // The retry timer sends the kept event without another flush() call.
    clock.advanceMs(10000);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(eventNamesOf(batchOf(server.requests()[1])), (std::vector<std::string>{"kept", "later"}));
    // The answer is taken in once it comes back, however long that takes under load.
    EXPECT_TRUE(test::tryUntil([&] { return analytics.queuedCount() == 0; }, 10000)) << analytics.queuedCount();

    status = 400;
    analytics.capture(QStringLiteral("malformed"));
    test::waitForTask(analytics.flush());
    EXPECT_EQ(analytics.queuedCount(), 0);
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(PostHogAnalyticsTest, UnreachableServiceKeepsEventsAndFlushStillEnds)
{
    // Nothing listens on port 1: the connection is refused.
    PostHogAnalytics analytics(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"), options(), &transport);
    analytics.capture(QStringLiteral("offline"));
    test::waitForTask(analytics.flush());
    EXPECT_EQ(analytics.queuedCount(), 1);
}

TEST_F(PostHogAnalyticsTest, PropertiesThatAreNotUtf8DoNotJamTheQueue)
{
    PostHogAnalytics analytics(server.url(QString()).toString(), QStringLiteral("k"), options(), &transport);
    analytics.capture(QStringLiteral("file_opened"), Json{{"name", std::string("caf\xe9.txt")}});
    test::waitForTask(analytics.flush());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(batchOf(server.requests()[0])["batch"][0]["properties"]["name"], "caf\xef\xbf\xbd.txt");
    analytics.capture(QStringLiteral("next"));
    test::waitForTask(analytics.flush());
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(PostHogAnalyticsTest, ConcurrentFlushesSendEachEventOnce)
{
    PostHogAnalytics analytics(server.url(QString()).toString(), QStringLiteral("k"), options(1), &transport);
    analytics.capture(QStringLiteral("a"));
    analytics.capture(QStringLiteral("b"));
    auto first = analytics.flush();
    analytics.capture(QStringLiteral("c"));
    auto second = analytics.flush();
    test::waitForTask(std::move(second));
    // The second flush ends only after everything queued before it went out.
    EXPECT_EQ(server.requests().size(), 3);
    test::waitForTask(std::move(first));
    std::vector<std::string> sent;
    for (const auto& request : server.requests())
        for (const std::string& name : eventNamesOf(batchOf(request)))
            sent.push_back(name);
    EXPECT_EQ(sent, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(PostHogAnalyticsTest, ExceptionsCarryLevelMessageAndStack)
{
    PostHogAnalytics analytics(server.url(QString()).toString(), QStringLiteral("k"), options(), &transport);
    analytics.captureException(QStringLiteral("null room"), QStringLiteral("#0 open()\n#1 main()"), false);
    // A fatal error is sent at once, without waiting for the timer.
    analytics.captureException(QStringLiteral("abort"), QString(), true);
    ASSERT_TRUE(server.waitForRequests(1));
    const Json batch = batchOf(server.requests()[0])["batch"];
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]["event"], "$exception");
    EXPECT_EQ(batch[0]["properties"]["$exception_level"], "error");
    EXPECT_EQ(batch[0]["properties"]["$exception_message"], "null room");
    EXPECT_EQ(batch[0]["properties"]["$exception_stack_trace_raw"], "#0 open()\n#1 main()");
    EXPECT_EQ(batch[0]["properties"]["$exception_list"][0]["mechanism"]["handled"], true);
    EXPECT_EQ(batch[1]["properties"]["$exception_level"], "fatal");
    EXPECT_EQ(batch[1]["properties"]["$exception_list"][0]["mechanism"]["handled"], false);
    EXPECT_FALSE(batch[1]["properties"].contains("$exception_stack_trace_raw"));
}

TEST(AnalyticsInstance, IsTheServiceClientOnlyWhenConfigured)
{
    EXPECT_NE(dynamic_cast<NoopAnalytics*>(&Analytics::instance()), nullptr);
    Analytics::configure(QStringLiteral("https://eu.i.posthog.example"), QString());
    EXPECT_NE(dynamic_cast<NoopAnalytics*>(&Analytics::instance()), nullptr);
    Analytics::configure(QStringLiteral("https://eu.i.posthog.example"), QStringLiteral("phc_key"));
    EXPECT_NE(dynamic_cast<PostHogAnalytics*>(&Analytics::instance()), nullptr);
    {
        test::RecordingAnalytics recorder;
        Analytics::instance().capture(QStringLiteral("x"), Json{{"n", 1}});
        Analytics::instance().identify(QStringLiteral("u"), Json::object());
        Analytics::instance().captureException(QStringLiteral("boom"), QString(), true);
        EXPECT_EQ(recorder.events(), QStringList{QStringLiteral("x")});
        ASSERT_EQ(recorder.calls().size(), 3);
        EXPECT_EQ(recorder.calls()[1].kind, test::RecordingAnalytics::Kind::Identify);
        EXPECT_TRUE(recorder.calls()[2].fatal);
    }
    Analytics::configure(QString(), QString());
    EXPECT_NE(dynamic_cast<NoopAnalytics*>(&Analytics::instance()), nullptr);
}

} // namespace tolvik
