#include "services/notifications/apns_token_service.h"

#include "platform/wire_platform.h"
#include "services/auth/hosted_auth_client.h"
#include "services/backend/backend_json_client.h"
#include "services/calls/call_trace.h"
#include "services/device/device_info_service.h"
#include "services/notifications/fcm_service.h"
#include "utils/logging/logging.h"

#include <utility>

namespace tolvik {

APNsTokenService& APNsTokenService::instance()
{
    static APNsTokenService service;
    return service;
}

APNsTokenService::APNsTokenService(APNsTokenServiceOptions options) : _options(std::move(options)) {}

APNsTokenService::~APNsTokenService() = default;

std::optional<QString> APNsTokenService::signedInUserId() const
{
    std::optional<QString> id = _options.signedInUserId ? _options.signedInUserId() : _accountUserId;
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

std::optional<QString> APNsTokenService::accessToken() const
{
    std::optional<QString> token = _options.accessToken ? _options.accessToken()
                                   : _accountToken      ? _accountToken()
                                                        : std::nullopt;
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

void APNsTokenService::bindAccount(QString userId, std::function<std::optional<QString>()> accessToken)
{
    _accountUserId = userId.isEmpty() ? std::nullopt : std::optional<QString>(std::move(userId));
    _accountToken = std::move(accessToken);
}

void APNsTokenService::unbindAccount()
{
    _accountUserId.reset();
    _accountToken = nullptr;
}

QCoro::Task<QString> APNsTokenService::deviceId() const
{
    if (_options.deviceId)
        co_return co_await _options.deviceId();
    co_return co_await DeviceInfoService::instance().getDeviceId();
}

QCoro::Task<void> APNsTokenService::handleVoIPToken(QString token)
{
    try {
        if (FCMService* push = fcm())
            co_await push->saveVoIPToken(token);
        co_await setVoIPToken(std::move(token));
    } catch (...) {
        logCaughtFailure(logCategory("push.voip"), "taking a VoIP token");
    }
}

QCoro::Task<void> APNsTokenService::handleVoIPTokenInvalidated()
{
    try {
        co_await clearVoIPToken();
    } catch (...) {
        logCaughtFailure(logCategory("push.voip"), "withdrawing the VoIP token");
    }
}

QCoro::Task<void> APNsTokenService::setVoIPToken(QString token)
{
    if (token.isEmpty() || _voipToken == token)
        co_return;
    _voipToken = token;
    const std::optional<QString> userId = signedInUserId();
    if (!userId)
        co_return;
    try {
        co_await sendFreshTokenToBackend(*userId);
    } catch (...) {
        logCaughtFailure(logCategory("push.voip"), "registering the VoIP token");
    }
}

QCoro::Task<void> APNsTokenService::sendFreshTokenToBackend(QString userId)
{
    if (!_voipToken)
        co_return;
    const std::optional<QString> access = accessToken();
    if (!access) {
        CallTraceEntry entry;
        entry.channel = QStringLiteral("ring");
        entry.message = QStringLiteral("apns token sync skipped, no session");
        entry.fields = Json{{"platform", kWirePlatform}};
        entry.step = QStringLiteral("apns_sync_no_session");
        entry.level = TraceLevel::warn;
        entry.errorCode = TraceErrorCode::state;
        CallTrace::instance().record(std::move(entry));
        co_return;
    }
    const QString token = *_voipToken;
    const QString device = co_await deviceId();
    DeviceRegistration registration;
    registration.voipToken = token;
    if (FCMService* push = fcm())
        co_await push->registerDeviceWithBackend(*access, device, userId.toLower(), std::move(registration));
}

QCoro::Task<void> APNsTokenService::clearVoIPToken()
{
    // Forgotten first, whatever the backend says.
    _voipToken.reset();
    if (!signedInUserId() || !accessToken())
        co_return;
    try {
        const QString device = co_await deviceId();
        Json body = Json::object();
        body["device_id"] = device.toStdString();
        body["platform"] = kWirePlatform;
        if (_options.client) {
            co_await _options.client->post(QString::fromLatin1(kClearVoipPath), BackendRequestBody(std::move(body)));
        } else {
            // Read when the request leaves: the account's own token, or none once it has gone.
            const BackendJsonClient client(_options.accessToken ? _options.accessToken : _accountToken);
            co_await client.post(QString::fromLatin1(kClearVoipPath), BackendRequestBody(std::move(body)));
        }
    } catch (...) {
        logCaughtFailure(logCategory("push.voip"), "clearing the VoIP token");
    }
}

} // namespace tolvik
