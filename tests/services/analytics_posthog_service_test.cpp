#include "services/analytics/analytics.h"
#include "services/analytics/crash_reporter.h"
#include "services/analytics/firebase_crash_reporter.h"
#include "services/analytics/posthog_analytics.h"
#include "services/analytics/posthog_service.h"
#include "services/http/http_transport.h"
#include "support/fakes/tracking_transport.h"
#include "support/fakes/fake_clock.h"
#include "support/http_test_server.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QTest>

namespace tolvik {

namespace {

class AnalyticsPostHogServiceTest : public ::testing::Test
{
protected:
    PostHogService::ClientFactory factory()
    {
        return [this](const QString& host, const QString& key) -> std::unique_ptr<Analytics> {
            PostHogAnalytics::Options options;
            options.flushAt = 100;
            options.keepFailedBatches = false;
            return std::make_unique<PostHogAnalytics>(host, key, options, &transport);
        };
    }
    // Every event sent so far, in order.
    std::vector<Json> sentEvents()
    {
        std::vector<Json> events;
        for (const auto& request : server.requests()) {
            const Json body = Json::parse(request.body.toStdString());
            for (const Json& event : body["batch"])
                events.push_back(event);
        }
        return events;
    }
    std::vector<std::string> sentNames()
    {
        std::vector<std::string> names;
        for (const Json& event : sentEvents())
            names.push_back(event["event"].get<std::string>());
        return names;
    }

    test::FakeClock clock;
    test::HttpTestServer server;
    test::TrackingTransport transport;
};

TEST_F(AnalyticsPostHogServiceTest, WithoutAnApiKeyNothingIsSent)
{
    PostHogService service(factory());
    EXPECT_FALSE(service.initialize(QString(), server.url(QString()).toString()));
    EXPECT_FALSE(service.initialize(QStringLiteral("  "), server.url(QString()).toString()));
    service.setSharingAllowed(true);
    service.capture(QStringLiteral("app_opened"));
    service.screenView(QStringLiteral("/tasks"));
    service.captureException(QStringLiteral("StateError"), QStringLiteral("boom"), std::nullopt, Json::object());
    service.identify({QStringLiteral("u1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada")});
    service.reset();
    test::waitForTask(service.flush());
    clock.advanceMs(60000);
    ASSERT_TRUE(transport.waitUntilIdle());
    EXPECT_EQ(transport.started(), 0);
    EXPECT_FALSE(service.isInitialized());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AnalyticsPostHogServiceTest, EventsNeedSharingButTheUserIsKeptLocalUntilAllowed)
{
    PostHogService service(factory());
    ASSERT_TRUE(service.initialize(QStringLiteral("phc_key"), server.url(QString()).toString()));

    service.identify({QStringLiteral("u1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada")});
    service.capture(QStringLiteral("room_opened"));
    service.screenView(QStringLiteral("/chats"));
    test::waitForTask(service.flush());
    // Sharing off: neither events nor the e-mail and name leave the device.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(service.identifiedUserId(), QStringLiteral("u1"));

    service.setSharingAllowed(true);
    service.capture(QStringLiteral("room_opened"), Json{{"room", "r1"}});
    service.screenView(QStringLiteral("/chats"));
    test::waitForTask(service.flush());
    const std::vector<Json> events = sentEvents();
    ASSERT_EQ(sentNames(), (std::vector<std::string>{"$identify", "room_opened", "$screen"}));
    EXPECT_EQ(events[0]["distinct_id"], "u1");
    EXPECT_EQ(events[0]["properties"]["$set"], (Json{{"email", "ada@example.com"}, {"name", "Ada"}, {"platform", "macos"}}));
    EXPECT_EQ(events[1]["distinct_id"], "u1");
    EXPECT_EQ(events[2]["properties"]["$screen_name"], "/chats");

    // Sharing switched off again, then sign-out: reset still happens, nothing is sent.
    service.setSharingAllowed(false);
    service.reset();
    service.capture(QStringLiteral("after_sign_out"));
    test::waitForTask(service.flush());
    EXPECT_EQ(sentEvents().size(), 3u);
    EXPECT_EQ(service.identifiedUserId(), std::nullopt);
    // The next user is identified once sharing is allowed, never the old one again.
    service.setSharingAllowed(true);
    test::waitForTask(service.flush());
    EXPECT_EQ(sentEvents().size(), 3u);
}

TEST_F(AnalyticsPostHogServiceTest, ExceptionsCarryTypeMessageOptionalStackAndCallerProperties)
{
    PostHogService service(factory());
    ASSERT_TRUE(service.initialize(QStringLiteral("phc_key"), server.url(QString()).toString()));
    service.setSharingAllowed(true);
    service.captureException(QStringLiteral("AuthException"), QStringLiteral("refresh failed"), std::nullopt,
                             Json{{"auth_context", "refresh_session"}, {"platform", "macOS"}});
    service.captureException(QStringLiteral("StateError"), QStringLiteral("computed"), QStringLiteral("#0 main"),
                             Json{{"$exception_message", "given"}});
    test::waitForTask(service.flush());
    const std::vector<Json> events = sentEvents();
    ASSERT_EQ(events.size(), 2u);
    const Json& first = events[0]["properties"];
    EXPECT_EQ(events[0]["event"], "$exception");
    EXPECT_EQ(first["$exception_type"], "AuthException");
    EXPECT_EQ(first["$exception_message"], "refresh failed");
    EXPECT_FALSE(first.contains("$exception_stack_trace_raw"));
    EXPECT_EQ(first["auth_context"], "refresh_session");
    const Json& second = events[1]["properties"];
    EXPECT_EQ(second["$exception_stack_trace_raw"], "#0 main");
    EXPECT_EQ(second["$exception_message"], "given");
}

TEST_F(AnalyticsPostHogServiceTest, ProcessAnalyticsFollowsTheSameRulesAndFailedBatchesAreDropped)
{
    PostHogService service(factory());
    ASSERT_TRUE(service.initialize(QStringLiteral("phc_key"), server.url(QString()).toString()));
    // Callers of Analytics::instance() are gated by the sharing flag too.
    Analytics::instance().capture(QStringLiteral("hidden"));
    test::waitForTask(service.flush());
    EXPECT_TRUE(server.requests().isEmpty());

    service.setSharingAllowed(true);
    server.setHandler([](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::json(503, "{}"); });
    Analytics::instance().capture(QStringLiteral("lost"));
    test::waitForTask(service.flush());
    ASSERT_EQ(server.requests().size(), 1);

    server.setHandler([](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::json(200, "{}"); });
    Analytics::instance().capture(QStringLiteral("next"));
    test::waitForTask(service.flush());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(Json::parse(server.requests()[1].body.toStdString())["batch"].size(), 1u);

    service.resetForTesting();
    EXPECT_EQ(dynamic_cast<PostHogAnalytics*>(&Analytics::instance()), nullptr);
}

// A client that puts itself in front (as tests' recording analytics do) must
// not keep a gone service's facade installed behind it.
TEST_F(AnalyticsPostHogServiceTest, AGoneServiceLeavesNoFacadeInstalledBehindAnOverride)
{
    const Analytics* before = &Analytics::instance();
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset for testing" : "destroyed");
        {
            PostHogService service([](const QString&, const QString&) -> std::unique_ptr<Analytics> {
                return std::make_unique<test::RecordingAnalytics>();
            });
            ASSERT_TRUE(service.initialize(QStringLiteral("phc_key"), QString()));
            ASSERT_NE(&Analytics::instance(), before);
            if (reset)
                service.resetForTesting();
        }
        EXPECT_EQ(&Analytics::instance(), before);
    }
}

TEST(AnalyticsCrashHelpers, DropEverythingUntilAReporterIsInstalledThenFillReports)
{
    QTemporaryDir dir;
    CrashReporter reporter(dir.path());
    FirebaseCrashReporter::install(nullptr);
    EXPECT_FALSE(FirebaseCrashReporter::crashlyticsReady());
    identifyCrashUser(QStringLiteral("early"));
    FirebaseCrashReporter::log(QStringLiteral("dropped"));
    FirebaseCrashReporter::setCustomKey(QStringLiteral("call.id"), QStringLiteral("c0"));

    FirebaseCrashReporter::install(&reporter);
    EXPECT_TRUE(FirebaseCrashReporter::crashlyticsReady());
    identifyCrashUser(QStringLiteral("u1"));
    FirebaseCrashReporter::log(QStringLiteral("calls: joining"));
    FirebaseCrashReporter::setCustomKey(QStringLiteral("call.id"), QStringLiteral("c1"));
    FirebaseCrashReporter::setCustomKey(QStringLiteral("call.step"), QStringLiteral("join"));
    FirebaseCrashReporter::setCustomKey(QStringLiteral("call.id"), QStringLiteral("c2"));
    ASSERT_FALSE(reporter.write(QStringLiteral("boom"), QString(), false).isEmpty());

    clearCrashUser();
    ASSERT_FALSE(reporter.write(QStringLiteral("later"), QString(), false).isEmpty());
    FirebaseCrashReporter::install(nullptr);

    const QList<CrashReport> reports = reporter.reports();
    ASSERT_EQ(reports.size(), 2);
    const CrashReport& first = reports[1]; // newest first
    EXPECT_EQ(first.userId, QStringLiteral("u1"));
    EXPECT_EQ(first.logLines, QStringList{QStringLiteral("calls: joining")});
    EXPECT_EQ(first.customKeys, (QList<QPair<QString, QString>>{{QStringLiteral("call.id"), QStringLiteral("c2")},
                                                                {QStringLiteral("call.step"), QStringLiteral("join")}}));
    EXPECT_TRUE(reports[0].userId.isEmpty());
}

TEST(AnalyticsCrashHelpers, KeepsOnlyTheLatestLogLines)
{
    QTemporaryDir dir;
    CrashReporter reporter(dir.path());
    for (int i = 0; i < CrashReporter::kMaxLogLines + 5; ++i)
        reporter.log(QString::number(i));
    ASSERT_FALSE(reporter.write(QStringLiteral("boom"), QString(), false).isEmpty());
    const QStringList lines = reporter.reports().value(0).logLines;
    ASSERT_EQ(lines.size(), CrashReporter::kMaxLogLines);
    EXPECT_EQ(lines.first(), QStringLiteral("5"));
}

} // namespace

} // namespace tolvik
