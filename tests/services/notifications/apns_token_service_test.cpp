#include "services/notifications/apns_token_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/calls/call_trace.h"
#include "services/http/http_transport.h"
#include "services/notifications/fcm_service.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_push_provider.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class APNsTokenServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = backend.createAccount(QStringLiteral("Voip.User@example.com"));
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        test::showProcessTokens([this] { return access(); });
        CallTrace::instance().clear();
        provider.tokens = false;

        FCMServiceOptions o;
        o.provider = &provider;
        o.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
        o.signedInUserId = [this] { return user(); };
        o.accessToken = [this] { return access(); };
        fcm = std::make_unique<FCMService>(o);

        APNsTokenServiceOptions t;
        t.fcm = fcm.get();
        t.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
        t.signedInUserId = [this] { return user(); };
        t.accessToken = [this] { return access(); };
        tokens = std::make_unique<APNsTokenService>(t);
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    std::optional<QString> user() const { return signedIn ? std::optional<QString>(account.userId) : std::nullopt; }
    std::optional<QString> access() const
    {
        return signedIn && !tokenLost ? std::optional<QString>(account.accessToken) : std::nullopt;
    }
    QList<Json> voipRegistrations()
    {
        QList<Json> bodies;
        for (const devbackend::HttpRequest& request : backend->requestsTo(QStringLiteral("/api/notifications/register-device")))
            bodies.append(Json::parse(request.body.toStdString()));
        return bodies;
    }
    Json storedDevice()
    {
        signedIn = true;
        tokenLost = false;
        const BackendJsonClient client(process_sign_in::tokenSource());
        const Json answer = test::waitForTask(client.get(QStringLiteral("/devices")));
        return answer["devices"].empty() ? Json() : answer["devices"][0];
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    test::FakePushProvider provider;
    std::unique_ptr<FCMService> fcm;
    std::unique_ptr<APNsTokenService> tokens;
    bool signedIn = true;
    bool tokenLost = false;
};

TEST_F(APNsTokenServiceTest, ANewTokenRegistersTwiceAndTheSameTokenAgainOnce)
{
    test::waitForTask(tokens->handleVoIPToken(QStringLiteral("voip-1")));
    QList<Json> sent = voipRegistrations();
    ASSERT_EQ(sent.size(), 2);
    for (const Json& body : sent) {
        EXPECT_EQ(body["voip_token"], "voip-1");
        EXPECT_EQ(body["user_id"], account.userId.toLower().toStdString());
        EXPECT_EQ(body["device_id"], "device-1");
        EXPECT_EQ(body["platform"], "macos");
    }
    EXPECT_EQ(tokens->voipToken(), std::optional<QString>(QStringLiteral("voip-1")));

    test::waitForTask(tokens->handleVoIPToken(QStringLiteral("voip-1")));
    EXPECT_EQ(voipRegistrations().size(), 3);
    EXPECT_EQ(storedDevice()["voip_token"], "voip-1");
}

TEST_F(APNsTokenServiceTest, ATokenWhileSignedOutIsKeptAndNotSent)
{
    signedIn = false;
    test::waitForTask(tokens->handleVoIPToken(QStringLiteral("voip-1")));
    EXPECT_TRUE(voipRegistrations().isEmpty());
    EXPECT_EQ(tokens->voipToken(), std::optional<QString>(QStringLiteral("voip-1")));

    // Signed in but the session has no token: traced, nothing sent.
    signedIn = true;
    tokenLost = true;
    test::waitForTask(tokens->setVoIPToken(QStringLiteral("voip-2")));
    EXPECT_TRUE(voipRegistrations().isEmpty());
    const auto& entries = CallTrace::instance().entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message, QStringLiteral("apns token sync skipped, no session"));
    EXPECT_EQ(entries.back().step, QStringLiteral("apns_sync_no_session"));
    EXPECT_EQ(entries.back().level, TraceLevel::warn);
    EXPECT_EQ(entries.back().errorCode, std::optional(TraceErrorCode::state));

    test::waitForTask(tokens->setVoIPToken(QString()));
    EXPECT_EQ(tokens->voipToken(), std::optional<QString>(QStringLiteral("voip-2")));
}

TEST_F(APNsTokenServiceTest, AWithdrawnTokenIsForgottenAndClearedOnTheBackendOnlyWhenSignedIn)
{
    test::waitForTask(tokens->handleVoIPToken(QStringLiteral("voip-1")));
    ASSERT_EQ(storedDevice()["voip_token"], "voip-1");

    signedIn = false;
    test::waitForTask(tokens->handleVoIPTokenInvalidated());
    EXPECT_EQ(tokens->voipToken(), std::nullopt);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/devices/clear-voip")).isEmpty());

    signedIn = true;
    test::waitForTask(tokens->handleVoIPTokenInvalidated());
    const auto clears = backend->requestsTo(QStringLiteral("/api/v1/devices/clear-voip"));
    ASSERT_EQ(clears.size(), 1);
    EXPECT_EQ(Json::parse(clears[0].body.toStdString()), (Json{{"device_id", "device-1"}, {"platform", "macos"}}));
    const Json device = storedDevice();
    EXPECT_FALSE(device.contains("voip_token")) << device.dump();
    EXPECT_EQ(device["device_id"], "device-1");
}

// The process's service has no account of its own: it speaks for the one start-up binds while that
// account's session lives, with that account's token, and for nobody once it is unbound.
TEST_F(APNsTokenServiceTest, ItWithdrawsForTheBoundAccountOnlyAndForNobodyOnceUnbound)
{
    APNsTokenServiceOptions bare;
    bare.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    APNsTokenService process(bare);
    const QString clearPath = QStringLiteral("/api/v1/devices/clear-voip");
    // The token the process shows is another one: it is never read.
    test::showProcessTokens([] { return std::optional<QString>(QStringLiteral("someone-else")); });

    test::waitForTask(process.setVoIPToken(QStringLiteral("voip-1")));
    test::waitForTask(process.clearVoIPToken());
    EXPECT_TRUE(backend->requestsTo(clearPath).isEmpty()) << "nobody bound";

    process.bindAccount(account.userId, [this] { return access(); });
    test::waitForTask(process.setVoIPToken(QStringLiteral("voip-2")));
    test::waitForTask(process.clearVoIPToken());
    const auto clears = backend->requestsTo(clearPath);
    ASSERT_EQ(clears.size(), 1);
    EXPECT_EQ(clears[0].bearerToken(), account.accessToken.toUtf8());

    process.unbindAccount();
    test::waitForTask(process.setVoIPToken(QStringLiteral("voip-3")));
    test::waitForTask(process.clearVoIPToken());
    EXPECT_EQ(backend->requestsTo(clearPath).size(), 1) << "its session ended";
    EXPECT_EQ(process.voipToken(), std::nullopt);
}

} // namespace
} // namespace tolvik
