#include "services/notifications/fcm_service.h"

#include "core/config/app_constants.h"
#include "platform/host_channels.h"
#include "platform/wire_platform.h"
#include "services/auth/hosted_auth_client.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/client_identity.h"
#include "services/calls/call_trace.h"
#include "services/device/device_info_service.h"
#include "services/http/http_transport.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QDateTime>

namespace tolvik {
namespace fcm_service_detail {

const QLoggingCategory& fcmLog()
{
    return logCategory("push");
}

std::string fcmPlatform();

[[nodiscard]] QCoro::Task<void> fcmSleep(qint64 ms)
{
    Completer<void> done;
    Scheduler::instance().singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

void fcmRingTrace(const QString& message, const QString& step, TraceLevel level, TraceErrorCode code, Json fields,
                  const QString& errorMessage = {})
{
    CallTraceEntry entry;
    entry.channel = QStringLiteral("ring");
    entry.message = message;
    entry.step = step;
    entry.level = level;
    entry.errorCode = code;
    entry.errorMessage = errorMessage;
    entry.fields = std::move(fields);
    CallTrace::instance().record(std::move(entry));
}

TraceErrorCode fcmRejectionCode(int status)
{
    if (status == 408)
        return TraceErrorCode::timeout;
    if (status >= 500)
        return TraceErrorCode::server;
    if (status >= 400)
        return TraceErrorCode::refused;
    return TraceErrorCode::unknown;
}

std::string fcmPlatform()
{
    return std::string(kWirePlatform);
}

void fcmNote(const char* text)
{
    qCDebug(fcmLog()) << text;
}

} // namespace fcm_service_detail

FCMService::FCMService(FCMServiceOptions options)
    : _options(std::move(options))
{
    // Without an account's token and user it speaks for nobody: nothing is registered.
    if (!_options.accessToken)
        _options.accessToken = [] { return std::optional<QString>(); };
    if (!_options.deviceId)
        _options.deviceId = [] { return DeviceInfoService::instance().getDeviceId(); };
    if (!_options.signedInUserId)
        _options.signedInUserId = [] { return std::optional<QString>(); };
    if (!_options.packageInfo) {
        _options.packageInfo = []() -> std::optional<std::pair<QString, QString>> {
            const QString version = ClientIdentity::buildVersion();
            const QString build = ClientIdentity::buildNumber();
            if (version.isEmpty() || build.isEmpty())
                return std::nullopt;
            return std::make_pair(version, build);
        };
    }
    // The account's own token also signs its device list calls.
    if (!_options.devices)
        _ownDevices = std::make_unique<BackendJsonClient>(_options.accessToken);
}

FCMService::~FCMService()
{
    if (_removeTeardown)
        _removeTeardown();
    _alive.invalidate();
    _dailyTimer.cancel();
    QObject::disconnect(_tokenSubscription);
    for (const QMetaObject::Connection& connection : std::as_const(_messageSubscriptions))
        QObject::disconnect(connection);
}

PushProvider& FCMService::provider() const
{
    return _options.provider ? *_options.provider : NullPushProvider::instance();
}

HostChannels& FCMService::channels() const
{
    return _options.channels ? *_options.channels : HostChannels::instance();
}

HttpTransport& FCMService::transport() const
{
    return _options.transport ? *_options.transport : HttpTransport::instance();
}

const BackendJsonClient& FCMService::devices() const
{
    return _options.devices ? *_options.devices : *_ownDevices;
}

std::optional<QString> FCMService::accessToken() const
{
    std::optional<QString> token = _options.accessToken();
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<QString> FCMService::getDeviceId()
{
    co_return co_await _options.deviceId();
}

QCoro::Task<void> FCMService::initializeFCM(QString userId)
{
    const AliveGuard alive = _alive.guard();
    try {
        co_await provider().requestPermission();
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "asking for notification permission");
    }
    if (!alive)
        co_return;
    try {
        const std::optional<RemoteMessage> launch = co_await provider().initialMessage();
        if (!alive)
            co_return;
        if (launch) {
            const std::optional<QString> type = launch->text("type");
            // A call push waits a little so the call surfaces are up first.
            const qint64 delay = type == QStringLiteral("voip_call") || type == QStringLiteral("call") ? 200 : 0;
            Scheduler::instance().singleShot(delay, [this, alive, message = *launch] {
                if (alive)
                    spawn(handleMessage(message, true, EntryPoint::fcmInitial), "handling the launch push");
            });
        }
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "reading the launch push");
    }
    if (!alive)
        co_return;
    co_await registerForPush(userId);
    if (!alive)
        co_return;
    if (!_listenersInstalled) {
        _listenersInstalled = true;
        setupMessageHandlers();
    }
}

void FCMService::setupMessageHandlers()
{
    PushProvider* source = &provider();
    const AliveGuard alive = _alive.guard();
    _messageSubscriptions.append(
        QObject::connect(source, &PushProvider::messageReceived, source, [this, alive](const RemoteMessage& message) {
            if (alive)
                spawn(handleMessage(message), "handling a foreground push");
        }));
    _messageSubscriptions.append(
        QObject::connect(source, &PushProvider::messageOpenedApp, source, [this, alive](const RemoteMessage& message) {
            if (alive)
                spawn(handleMessage(message, true, EntryPoint::fcmOpened), "handling an opened push");
        }));
}

QCoro::Task<void> FCMService::handleMessage(RemoteMessage message, bool isNotificationTap,
                                            std::optional<EntryPoint> tapPoint)
{
    if (!_messageHandler) {
        fcm_service_detail::fcmNote("push without a handler dropped");
        co_return;
    }
    try {
        co_await _messageHandler(std::move(message), isNotificationTap, tapPoint);
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "handling a push");
    }
}

QCoro::Task<void> FCMService::registerForPush(QString userId)
{
    const AliveGuard alive = _alive.guard();
    spawn(saveToken(userId, std::nullopt), "registering this device");

    QObject::disconnect(_tokenSubscription);
    PushProvider* source = &provider();
    _tokenSubscription = QObject::connect(source, &PushProvider::tokenRefreshed, source, [this, alive, userId](const QString& token) {
        if (alive)
            spawn(saveToken(userId, token), "registering a new push token");
    });

    _dailyTimer.cancel();
    _dailyTimer = Scheduler::instance().periodic(kDailyValidationMs, [this, alive, userId] {
        if (alive)
            spawn(dailyValidation(userId), "checking this device's registration");
    });
    co_return;
}

QCoro::Task<void> FCMService::dailyValidation(QString userId)
{
    const AliveGuard alive = _alive.guard();
    try {
        const std::optional<QString> current = co_await provider().token();
        if (!alive || !current)
            co_return;
        const std::optional<QList<Json>> rows = co_await getUserDeviceTokens();
        if (!alive)
            co_return;
        // Only the first row is compared, as the backend lists it.
        const bool stale = !rows || rows->isEmpty() || rows->front().value("fcm_token", Json()) != Json(current->toStdString());
        if (stale)
            co_await saveToken(userId, current);
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "checking this device's registration");
    }
}

Json FCMService::deviceDescription(const QString& environment, const QDateTime& now) const
{
    Json info = Json::object();
    info["provider"] = "apns";
    info["platform"] = fcm_service_detail::fcmPlatform();
    info["last_refresh"] = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    info["environment"] = environment.toStdString();
    if (const std::optional<std::pair<QString, QString>> package = _options.packageInfo()) {
        info["app_version"] = package->first.toStdString();
        info["build"] = package->second.toStdString();
    }
    return info;
}

QCoro::Task<QString> FCMService::resolveApnsEnvironment()
{
    try {
        const Json answer = co_await channels().invoke(QString::fromLatin1(kEnvironmentChannel), QStringLiteral("get"), Json());
        if (answer.is_string()) {
            const QString text = QString::fromStdString(answer.get<std::string>());
            if (text == QLatin1String("production") || text == QLatin1String("sandbox"))
                co_return text;
        }
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "reading the push environment");
    }
    co_return QStringLiteral("production");
}

QCoro::Task<void> FCMService::saveVoIPToken(QString token)
{
    const AliveGuard alive = _alive.guard();
    try {
        const std::optional<QString> userId = _options.signedInUserId();
        const std::optional<QString> access = accessToken();
        if (!userId || userId->isEmpty() || !access)
            co_return;
        const QString deviceId = co_await getDeviceId();
        if (!alive)
            co_return;
        DeviceRegistration registration;
        registration.voipToken = token;
        const bool registered =
            co_await registerDeviceWithBackend(*access, deviceId, userId->toLower(), std::move(registration));
        if (registered && alive)
            co_await dumpUserDeviceRegistration();
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "registering the VoIP token");
    }
}

QCoro::Task<void> FCMService::saveToken(QString userId, std::optional<QString> token)
{
    const AliveGuard alive = _alive.guard();
    try {
        if (!token)
            token = co_await provider().token();
        if (!alive)
            co_return;
        // Without a push service the device still registers without a token, so
        // the backend can address realtime alerts to it.
        if (!token && provider().deliversTokens())
            co_return;
        const QString deviceId = co_await getDeviceId();
        if (!alive)
            co_return;
        const QString environment = co_await resolveApnsEnvironment();
        if (!alive)
            co_return;
        const Json info = deviceDescription(environment, QDateTime::fromMSecsSinceEpoch(Clock::instance().now().millis()));
        const std::optional<QString> access = accessToken();
        if (!access) {
            fcm_service_detail::fcmRingTrace(QStringLiteral("device registration skipped, no session"),
                                             QStringLiteral("device_register_no_session"), TraceLevel::warn,
                                             TraceErrorCode::state, Json{{"platform", fcm_service_detail::fcmPlatform()}});
            co_return;
        }
        DeviceRegistration registration;
        registration.fcmToken = token;
        registration.deviceInfo = info;
        if (token)
            registration.environment = environment;
        co_await registerDeviceWithBackend(*access, deviceId, userId.toLower(), std::move(registration));
        if (!alive)
            co_return;
        co_await dumpUserDeviceRegistration();
        if (!alive)
            co_return;
        if (provider().deliversTokens()) {
            Scheduler::instance().singleShot(0, [this, alive, userId, deviceId] {
                if (alive)
                    spawn(scheduleApnsTokenUpdate(userId, deviceId), "registering the APNs token");
            });
        }
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "registering this device");
    }
}

QCoro::Task<std::optional<QString>> FCMService::waitForApnsToken()
{
    const AliveGuard alive = _alive.guard();
    for (int read = 1; read <= kApnsTokenReads; ++read) {
        std::optional<QString> token;
        try {
            token = co_await provider().apnsToken();
        } catch (...) {
            token.reset();
        }
        if (!alive)
            co_return std::nullopt;
        if (token && !token->isEmpty())
            co_return token;
        if (read < kApnsTokenReads) {
            co_await fcm_service_detail::fcmSleep(100 + 50 * read);
            if (!alive)
                co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> FCMService::scheduleApnsTokenUpdate(QString userId, QString deviceId)
{
    const AliveGuard alive = _alive.guard();
    try {
        const std::optional<QString> apns = co_await waitForApnsToken();
        if (!alive)
            co_return;
        const std::optional<QString> access = accessToken();
        if (!apns || !access)
            co_return;
        DeviceRegistration registration;
        registration.apnsToken = apns;
        co_await registerDeviceWithBackend(*access, deviceId, userId.toLower(), std::move(registration));
        if (!alive)
            co_return;
        co_await dumpUserDeviceRegistration();
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "registering the APNs token");
    }
}

QCoro::Task<bool> FCMService::registerDeviceWithBackend(QString accessToken, QString deviceId, QString userId,
                                                        DeviceRegistration registration)
{
    Json body = Json::object();
    body["user_id"] = userId.toLower().toStdString();
    body["device_id"] = deviceId.toStdString();
    body["platform"] = fcm_service_detail::fcmPlatform();
    if (registration.fcmToken)
        body["fcm_token"] = registration.fcmToken->toStdString();
    if (registration.apnsToken)
        body["apns_token"] = registration.apnsToken->toStdString();
    if (registration.voipToken)
        body["voip_token"] = registration.voipToken->toStdString();
    if (registration.environment)
        body["environment"] = registration.environment->toStdString();
    if (registration.deviceInfo)
        body["device_info"] = *registration.deviceInfo;

    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(AppConstants::backendUrl() + QLatin1String(kRegisterPath), QUrl::TolerantMode);
    request.bearerToken = accessToken;
    request.setHeader("Content-Type", "application/json");
    // A redirect is the backend's answer, not a place to send the token on to.
    request.followRedirects = false;
    request.body = toJsonBytes(body);
    try {
        const HttpResponse response = co_await transport().send(std::move(request));
        // Any 2xx is a registration, 201 included.
        if (response.isSuccess())
            co_return true;
        fcm_service_detail::fcmRingTrace(
            QStringLiteral("device registration rejected"), QStringLiteral("device_register_failed"), TraceLevel::error,
            fcm_service_detail::fcmRejectionCode(response.status),
            Json{{"status", response.status},
                 {"platform", fcm_service_detail::fcmPlatform()},
                 {"has_fcm", registration.fcmToken.has_value()},
                 {"has_apns", registration.apnsToken.has_value()},
                 {"has_voip", registration.voipToken.has_value()}});
        co_return false;
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        fcm_service_detail::fcmRingTrace(QStringLiteral("device registration failed"),
                                         QStringLiteral("device_register_error"), TraceLevel::error,
                                         TraceErrorCode::network,
                                         Json{{"error", text.toStdString()}, {"platform", fcm_service_detail::fcmPlatform()}}, text);
    } catch (...) {
        fcm_service_detail::fcmRingTrace(QStringLiteral("device registration failed"),
                                         QStringLiteral("device_register_error"), TraceLevel::error,
                                         TraceErrorCode::network, Json{{"error", "unknown"}, {"platform", fcm_service_detail::fcmPlatform()}},
                                         QStringLiteral("unknown"));
    }
    co_return false;
}

QCoro::Task<void> FCMService::cleanupDeviceTokens(qint64 timeoutMs)
{
    const AliveGuard alive = _alive.guard();
    try {
        const QString deviceId = co_await getDeviceId();
        if (!alive)
            co_return;
        Json query = Json::object();
        query["device_id"] = deviceId.toStdString();
        query["platform"] = fcm_service_detail::fcmPlatform();
        if (timeoutMs > 0)
            co_await devices().delWithin(QStringLiteral("/devices"), std::move(query), timeoutMs);
        else
            co_await devices().del(QStringLiteral("/devices"), std::move(query));
    } catch (const BackendApiException& error) {
        // A session the service already ended leaves nothing to ask with: not this computer's fault.
        logCaughtFailure(fcm_service_detail::fcmLog(), "removing this device's registration",
                         error.kind() == BackendErrorKind::unauthorised ? QtInfoMsg : QtWarningMsg);
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "removing this device's registration");
    }
}

QCoro::Task<std::optional<QList<Json>>> FCMService::getUserDeviceTokens()
{
    try {
        const Json answer = co_await devices().get(QStringLiteral("/devices"));
        QList<Json> rows;
        const auto list = answer.is_object() ? answer.find("devices") : answer.end();
        if (list != answer.end() && list->is_array()) {
            for (const Json& row : *list) {
                if (row.is_object() && row.contains("fcm_token") && row["fcm_token"].is_string())
                    rows.append(row);
            }
        }
        if (rows.isEmpty())
            co_return std::nullopt;
        co_return rows;
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "reading this user's devices");
    }
    co_return std::nullopt;
}

QCoro::Task<void> FCMService::dumpUserDeviceRegistration()
{
    // The service can go while the list is read (sign-out); its device id source goes with it.
    const AliveGuard alive = _alive.guard();
    try {
        if (!accessToken())
            co_return;
        const Json answer = co_await devices().get(QStringLiteral("/devices"));
        if (!alive)
            co_return;
        const QString deviceId = co_await getDeviceId();
        bool listed = false;
        const auto list = answer.is_object() ? answer.find("devices") : answer.end();
        if (list != answer.end() && list->is_array()) {
            for (const Json& row : *list) {
                if (row.is_object() && row.value("device_id", Json()) == Json(deviceId.toStdString()))
                    listed = true;
            }
        }
        fcm_service_detail::fcmNote(listed ? "this device is registered" : "this device is not registered");
    } catch (...) {
        logCaughtFailure(fcm_service_detail::fcmLog(), "reading this user's devices");
    }
}

} // namespace tolvik
