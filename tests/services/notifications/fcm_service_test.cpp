#include "services/notifications/fcm_service.h"

#include "core/config/app_constants.h"
#include "platform/host_channels.h"
#include "services/account/account_cleanup.h"
#include "services/backend/backend_json_client.h"
#include "services/device/device_info_service.h"
#include "services/calls/call_trace.h"
#include "services/http/http_transport.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_push_provider.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

const QString kRegisterPath = QStringLiteral("/api/notifications/register-device");

class FCMServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = backend.createAccount(QStringLiteral("Push.User@example.com"));
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        test::showProcessTokens([this] { return signedIn ? std::optional<QString>(account.accessToken) : std::nullopt; });
        channels.setHandler(QStringLiteral("tolvik/apns_environment"), [this](QString method, Json) -> QCoro::Task<Json> {
            if (method != u"get")
                throw HostChannelNotImplementedError(QStringLiteral("tolvik/apns_environment"), method);
            co_return environment;
        });
        CallTrace::instance().clear();
        // Linux: no push service, no tokens.
        provider.tokens = false;
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    std::unique_ptr<FCMService> makeService()
    {
        FCMServiceOptions o;
        o.provider = &provider;
        o.channels = &channels;
        o.deviceId = [this]() -> QCoro::Task<QString> {
            ++deviceIdReads;
            co_return QStringLiteral("device-1");
        };
        o.packageInfo = [] { return std::optional(std::make_pair(QStringLiteral("2.4.0"), QStringLiteral("812"))); };
        // The account's token, as its session hands it over.
        o.accessToken = [this] { return signedIn ? std::optional<QString>(account.accessToken) : std::nullopt; };
        auto service = std::make_unique<FCMService>(o);
        service->setMessageHandler([this](RemoteMessage message, bool tap, std::optional<EntryPoint> point) -> QCoro::Task<void> {
            handled.append({message.text("type").value_or(QString()), tap, point, clock.now().millis()});
            co_return;
        });
        return service;
    }

    QList<devbackend::HttpRequest> registrations() { return backend->requestsTo(kRegisterPath); }
    qsizetype gets() { return backend->requestsTo(QStringLiteral("/api/v1/devices"), "GET").size(); }
    Json body(const devbackend::HttpRequest& request) { return Json::parse(request.body.toStdString()); }
    std::vector<CallTraceEntry> ringTraces()
    {
        std::vector<CallTraceEntry> entries;
        for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
            if (entry.channel == u"ring")
                entries.push_back(entry);
        }
        return entries;
    }

    struct Handled
    {
        QString type;
        bool tap;
        std::optional<EntryPoint> point;
        qint64 atMs;
    };

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    test::FakePushProvider provider;
    HostChannels channels;
    Json environment = "production";
    bool signedIn = true;
    int deviceIdReads = 0;
    QList<Handled> handled;
};

TEST_F(FCMServiceTest, ASignedInStartRegistersThisDeviceOnceWithoutTokensAndListensOnce)
{
    auto service = makeService();
    test::waitForTask(service->initializeFCM(account.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(QStringLiteral("/api/v1/devices"), "GET").size() == 1; }));
    test::drainEvents();
    ASSERT_EQ(registrations().size(), 1);
    EXPECT_EQ(provider.permissionAsks, 1);
    const Json sent = body(registrations()[0]);
    QStringList keys;
    for (const auto& item : sent.items())
        keys.append(QString::fromStdString(item.key()));
    EXPECT_EQ(keys, (QStringList{"user_id", "device_id", "platform", "device_info"}));
    EXPECT_EQ(sent["user_id"], account.userId.toLower().toStdString());
    EXPECT_EQ(sent["device_id"], "device-1");
    EXPECT_EQ(sent["platform"], "macos");
    const Json& info = sent["device_info"];
    EXPECT_EQ(info["provider"], "apns");
    EXPECT_EQ(info["platform"], "macos");
    EXPECT_EQ(info["environment"], "production");
    EXPECT_EQ(info["app_version"], "2.4.0");
    EXPECT_EQ(info["build"], "812");
    const QString refresh = QString::fromStdString(info["last_refresh"].get<std::string>());
    EXPECT_FALSE(refresh.endsWith(u'Z')) << "local time without a zone";
    EXPECT_TRUE(QDateTime::fromString(refresh, Qt::ISODateWithMs).isValid()) << refresh.toStdString();
    EXPECT_EQ(QString::fromUtf8(registrations()[0].bearerToken()), account.accessToken);

    // The stand-in keeps it, so alerts can name this device.
    const auto devices = backend->requestsTo(QStringLiteral("/api/v1/devices"), "GET");
    EXPECT_EQ(devices.size(), 1);

    // Another start registers again but the listeners stay one pair.
    test::waitForTask(service->initializeFCM(account.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return registrations().size() == 2; }));
    Q_EMIT provider.messageReceived(RemoteMessage{Json{{"type", "message"}}});
    Q_EMIT provider.messageOpenedApp(RemoteMessage{Json{{"type", "chat"}}});
    test::drainEvents();
    ASSERT_EQ(handled.size(), 2);
    EXPECT_FALSE(handled[0].tap);
    EXPECT_EQ(handled[0].point, std::nullopt);
    EXPECT_TRUE(handled[1].tap);
    EXPECT_EQ(handled[1].point, EntryPoint::fcmOpened);
}

TEST_F(FCMServiceTest, AnyTwoHundredIsARegistrationAndRefusalsAreTracedByTheirStatus)
{
    struct Case
    {
        int status;
        bool registered;
        std::optional<TraceErrorCode> code;
    };
    const Case cases[] = {{200, true, std::nullopt},
                          {201, true, std::nullopt},
                          {204, true, std::nullopt},
                          {500, false, TraceErrorCode::server},
                          {503, false, TraceErrorCode::server},
                          {408, false, TraceErrorCode::timeout},
                          {404, false, TraceErrorCode::refused},
                          {302, false, TraceErrorCode::unknown}};
    auto service = makeService();
    for (const Case& c : cases) {
        CallTrace::instance().clear();
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(c.status, Json::object());
        if (c.status == 302)
            answer.headers.append(decltype(answer.headers)::value_type("Location", "/nowhere"));
        backend->overrideRoute("POST", kRegisterPath, answer);
        DeviceRegistration registration;
        registration.apnsToken = QStringLiteral("apns-1");
        const bool registered = test::waitForTask(service->registerDeviceWithBackend(
            account.accessToken, QStringLiteral("device-1"), account.userId, registration));
        EXPECT_EQ(registered, c.registered) << c.status;
        const auto traces = ringTraces();
        if (!c.code) {
            EXPECT_TRUE(traces.empty()) << c.status;
            continue;
        }
        ASSERT_EQ(traces.size(), 1u) << c.status;
        EXPECT_EQ(traces[0].message, QStringLiteral("device registration rejected"));
        EXPECT_EQ(traces[0].step, QStringLiteral("device_register_failed"));
        EXPECT_EQ(traces[0].level, TraceLevel::error);
        EXPECT_EQ(traces[0].errorCode, c.code) << c.status;
        EXPECT_EQ(traces[0].fields, (Json{{"status", c.status}, {"platform", "macos"}, {"has_fcm", false},
                                          {"has_apns", true}, {"has_voip", false}}));
    }

    // A backend out of reach is a failed registration, traced as such.
    CallTrace::instance().clear();
    backend.stop();
    EXPECT_FALSE(test::waitForTask(service->registerDeviceWithBackend(account.accessToken, QStringLiteral("device-1"),
                                                                      account.userId, {})));
    const auto traces = ringTraces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].message, QStringLiteral("device registration failed"));
    EXPECT_EQ(traces[0].errorCode, TraceErrorCode::network);
    EXPECT_EQ(traces[0].step, QStringLiteral("device_register_error"));
    EXPECT_FALSE(traces[0].errorMessage.isEmpty());
}

TEST_F(FCMServiceTest, WithoutASessionTheRegistrationIsSkippedAndTraced)
{
    signedIn = false;
    auto service = makeService();
    test::waitForTask(service->registerForPush(account.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return !ringTraces().empty(); }));
    EXPECT_TRUE(registrations().isEmpty());
    const CallTraceEntry trace = ringTraces().front();
    EXPECT_EQ(trace.message, QStringLiteral("device registration skipped, no session"));
    EXPECT_EQ(trace.step, QStringLiteral("device_register_no_session"));
    EXPECT_EQ(trace.level, TraceLevel::warn);
    EXPECT_EQ(trace.errorCode, TraceErrorCode::state);
}

TEST_F(FCMServiceTest, SigningOutRemovesThisDevicesRegistration)
{
    auto service = makeService();
    test::waitForTask(service->registerForPush(account.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return registrations().size() == 1; }));
    test::drainEvents();
    test::waitForTask(service->cleanupDeviceTokens());
    const auto deletes = backend->requestsTo(QStringLiteral("/api/v1/devices"), "DELETE");
    ASSERT_EQ(deletes.size(), 1);
    const QUrlQuery query(deletes[0].query);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("device_id")), QStringLiteral("device-1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("platform")), QStringLiteral("macos"));
    const Json listed = test::waitForTask(BackendJsonClient(process_sign_in::tokenSource()).get(QStringLiteral("/devices")));
    EXPECT_TRUE(listed["devices"].empty());
}

TEST_F(FCMServiceTest, AServiceGoneWhileItReadsTheDeviceListAsksItsSourcesNothingMore)
{
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(200, Json{{"devices", Json::array()}});
    slow.delayMs = 1'000;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/devices"), slow);
    auto service = makeService();
    test::waitForTask(service->registerForPush(account.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return gets() == 1; }));
    ASSERT_EQ(deviceIdReads, 1);
    // Signed out while the check after registering still waits for its answer.
    service.reset();
    clock.advanceMs(1'000);
    test::pumpUntil([] { return false; }, 100);
    test::drainEvents();
    EXPECT_EQ(deviceIdReads, 1);
}

// Each account's push service takes this device off that account's pushes in its session's
// sign-out, with the leaving account's token while its session still stands; the other
// account's session keeps this device.
TEST(FCMServiceSessionTest, TheSignOutOfASessionRemovesThisDeviceForThatAccountOnly)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    ASSERT_NE(&FCMService::of(ada.session()), &FCMService::of(bob.session()));
    EXPECT_EQ(&FCMService::of(ada.session()), &FCMService::of(ada.session()));

    // The sign-in state runs this slot first at sign-out, while the session's token is good.
    test::waitForTask(ada.session().teardown().run(AccountSlot::PushTokensRelease,
                                                   AccountSlotContext{ada.account().userId, std::nullopt}));
    const auto deletes = process.backend()->requestsTo(QStringLiteral("/api/v1/devices"), "DELETE");
    ASSERT_EQ(deletes.size(), 1);
    const QUrlQuery query(deletes[0].query);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("device_id")), test::waitForTask(DeviceInfoService::instance().getDeviceId()));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("platform")), QStringLiteral("macos"));
    EXPECT_EQ(QString::fromUtf8(deletes[0].bearerToken()), ada.session().credentials().currentToken())
        << "sent with the leaving session's own token";
}

TEST_F(FCMServiceTest, TheLaunchPushWaitsLongerForACall)
{
    for (const char* type : {"call", "voip_call", "message"}) {
        handled.clear();
        provider.launchMessage = RemoteMessage{Json{{"type", type}}};
        auto service = makeService();
        const qint64 asked = clock.now().millis();
        test::waitForTask(service->initializeFCM(account.userId));
        const qint64 wait = QString::fromLatin1(type).contains(u"call") ? 200 : 0;
        if (wait > 0) {
            clock.advanceMs(wait - 1);
            test::drainEvents();
            EXPECT_TRUE(handled.isEmpty()) << type;
            clock.advanceMs(1);
        } else {
            clock.advanceMs(0);
        }
        ASSERT_TRUE(test::pumpUntil([&] { return !handled.isEmpty(); })) << type;
        EXPECT_EQ(handled[0].atMs - asked, wait) << type;
        EXPECT_TRUE(handled[0].tap);
        EXPECT_EQ(handled[0].point, EntryPoint::fcmInitial);
    }
}

TEST_F(FCMServiceTest, APushServiceRegistersItsTokensOnChangeAndDailyWhenTheFirstRowDiffers)
{
    // A session that outlives the daily ticks below.
    account.accessToken = backend->signIn(account.userId, 7 * 86400);
    provider.tokens = true;
    provider.currentToken = QStringLiteral("fcm-1");
    provider.apnsReads = {std::nullopt, QStringLiteral(""), QStringLiteral("apns-1")};
    environment = "sandbox";
    auto service = makeService();
    test::waitForTask(service->registerForPush(account.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return registrations().size() == 1; }));
    Json first = body(registrations()[0]);
    EXPECT_EQ(first["fcm_token"], "fcm-1");
    EXPECT_EQ(first["environment"], "sandbox");
    EXPECT_EQ(first["device_info"]["environment"], "sandbox");

    // The APNs token comes on the third read: 150 ms, then 200 ms later.
    // The first read comes on the turn after the registration's answer.
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(0);
        return provider.apnsReadCount == 1;
    }));
    clock.advanceMs(149);
    EXPECT_EQ(provider.apnsReadCount, 1);
    clock.advanceMs(1);
    EXPECT_EQ(provider.apnsReadCount, 2);
    clock.advanceMs(199);
    test::drainEvents();
    EXPECT_EQ(registrations().size(), 1);
    clock.advanceMs(1);
    EXPECT_EQ(provider.apnsReadCount, 3);
    ASSERT_TRUE(test::pumpUntil([&] { return registrations().size() == 2; }));
    EXPECT_EQ(body(registrations()[1]), (Json{{"user_id", account.userId.toLower().toStdString()},
                                              {"device_id", "device-1"}, {"platform", "macos"}, {"apns_token", "apns-1"}}));

    provider.apnsReads.clear();
    provider.apnsReadCount = 0;
    Q_EMIT provider.tokenRefreshed(QStringLiteral("fcm-2"));
    ASSERT_TRUE(test::pumpUntil([&] { return registrations().size() == 3; }));
    EXPECT_EQ(body(registrations()[2])["fcm_token"], "fcm-2");

    // The stand-in now lists "fcm-2"; a daily tick with the same token registers nothing.
    provider.currentToken = QStringLiteral("fcm-2");
    // Each day's advance would time out a request still out (a validation whose read fails
    // registers again), so every answer lands before the clock moves on.
    ASSERT_TRUE(test::pumpUntil([&] { return gets() == 3; }));
    ASSERT_TRUE(test::settleRequests());
    ASSERT_EQ(registrations().size(), 3);
    const qsizetype readsBefore = gets();
    // The tick lands at the end of the advance, so the work it starts meets no time-out on the way.
    clock.advanceMs(FCMService::kDailyValidationMs - 350);
    ASSERT_TRUE(test::pumpUntil([&] { return gets() == readsBefore + 1; }));
    ASSERT_TRUE(test::settleRequests());
    EXPECT_EQ(registrations().size(), 3) << body(registrations().last()).dump();

    provider.currentToken = QStringLiteral("fcm-3");
    clock.advanceMs(FCMService::kDailyValidationMs);
    ASSERT_TRUE(test::pumpUntil([&] { return registrations().size() >= 4; }));
    ASSERT_TRUE(test::settleRequests());
    ASSERT_EQ(registrations().size(), 4);
    EXPECT_EQ(body(registrations().last())["fcm_token"], "fcm-3");
}

TEST_F(FCMServiceTest, TheEnvironmentIsTheHostsAnswerOrProduction)
{
    auto service = makeService();
    const std::pair<Json, QString> cases[] = {{Json("sandbox"), "sandbox"}, {Json("production"), "production"},
                                              {Json("staging"), "production"}, {Json(), "production"},
                                              {Json(3), "production"}};
    for (const auto& [answer, expected] : cases) {
        environment = answer;
        EXPECT_EQ(test::waitForTask(service->resolveApnsEnvironment()), expected) << answer.dump();
    }
    channels.removeHandler(QStringLiteral("tolvik/apns_environment"));
    EXPECT_EQ(test::waitForTask(service->resolveApnsEnvironment()), QStringLiteral("production"));
}

} // namespace
} // namespace tolvik
