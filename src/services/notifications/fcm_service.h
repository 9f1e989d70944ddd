#pragma once

#include "services/notifications/entry_trace.h"
#include "services/notifications/push_provider.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDateTime;

namespace tolvik {

class AccountSession;
class BackendJsonClient;
class HostChannels;
class HttpTransport;

// What the push service may have replaced (tests); the defaults are the real thing.
struct FCMServiceOptions
{
    PushProvider* provider = nullptr;   // none: NullPushProvider::instance()
    HostChannels* channels = nullptr;   // none: HostChannels::instance()
    HttpTransport* transport = nullptr; // none: HttpTransport::instance()
    const BackendJsonClient* devices = nullptr; // none: a client on "/api/v1"
    // The account's access token. None: no token (the service speaks for nobody).
    std::function<std::optional<QString>()> accessToken;
    // Default: DeviceInfoService::instance().getDeviceId().
    std::function<QCoro::Task<QString>()> deviceId;
    // The account's user. None: nobody.
    std::function<std::optional<QString>()> signedInUserId;
    // The app's version and build; none when unknown. Default: the application's.
    std::function<std::optional<std::pair<QString, QString>>()> packageInfo;
};

// What one registration sends besides the user and the device.
struct DeviceRegistration
{
    std::optional<QString> fcmToken;
    std::optional<QString> apnsToken;
    std::optional<QString> voipToken;
    std::optional<QString> environment;
    std::optional<Json> deviceInfo;
};

// An account's push service: notification permission, this device's
// registration with the backend (kept fresh on token changes and once a day,
// removed at sign-out) and the remote messages that reach the running app.
// Every operation swallows its own failures.
class FCMService
{
public:
    // How long sign-out waits for the service to forget this device.
    static constexpr qint64 kSignOutWaitMs = 500;
    static constexpr qint64 kDailyValidationMs = 86'400'000;
    static constexpr int kApnsTokenReads = 15;
    static constexpr const char* kRegisterPath = "/api/notifications/register-device";
    static constexpr const char* kEnvironmentChannel = "tolvik/apns_environment";

    // What is done with a remote message; installed by its feature.
    using MessageHandler =
        std::function<QCoro::Task<void>(RemoteMessage message, bool isNotificationTap, std::optional<EntryPoint> tapPoint)>;

    explicit FCMService(FCMServiceOptions options = {});
    // The session's, speaking with its token for its user; it takes this device off the
    // account's pushes in the session's teardown (AccountSlot::PushTokensRelease).
    static FCMService& of(AccountSession& session);
    ~FCMService();
    FCMService(const FCMService&) = delete;
    FCMService& operator=(const FCMService&) = delete;

    void setMessageHandler(MessageHandler handler) { _messageHandler = std::move(handler); }

    [[nodiscard]] QCoro::Task<void> initializeFCM(QString userId);
    [[nodiscard]] QCoro::Task<void> registerForPush(QString userId);
    void setupMessageHandlers();
    [[nodiscard]] QCoro::Task<void> handleMessage(RemoteMessage message, bool isNotificationTap = false,
                                                  std::optional<EntryPoint> tapPoint = std::nullopt);
    // True for any 2xx answer.
    [[nodiscard]] QCoro::Task<bool> registerDeviceWithBackend(QString accessToken, QString deviceId, QString userId,
                                                              DeviceRegistration registration);
    // `timeoutMs`: the longest wait for the service (0: the client's own limits).
    [[nodiscard]] QCoro::Task<void> cleanupDeviceTokens(qint64 timeoutMs = 0);
    // Registers the host's VoIP token for the signed-in user, every time it arrives.
    [[nodiscard]] QCoro::Task<void> saveVoIPToken(QString token);
    [[nodiscard]] QCoro::Task<QString> getDeviceId();
    // The user's device rows that carry an "fcm_token"; none when there are none or the read fails.
    [[nodiscard]] QCoro::Task<std::optional<QList<Json>>> getUserDeviceTokens();
    [[nodiscard]] QCoro::Task<void> dumpUserDeviceRegistration();
    // "production" or "sandbox" as the host reports it; "production" otherwise.
    [[nodiscard]] QCoro::Task<QString> resolveApnsEnvironment();
    // The device description; `now` in local time, written without a zone.
    Json deviceDescription(const QString& environment, const QDateTime& now) const;

    bool listenersInstalled() const { return _listenersInstalled; }

private:
    [[nodiscard]] QCoro::Task<void> saveToken(QString userId, std::optional<QString> token);
    [[nodiscard]] QCoro::Task<void> scheduleApnsTokenUpdate(QString userId, QString deviceId);
    [[nodiscard]] QCoro::Task<void> dailyValidation(QString userId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> waitForApnsToken();
    PushProvider& provider() const;
    HostChannels& channels() const;
    HttpTransport& transport() const;
    const BackendJsonClient& devices() const;
    std::optional<QString> accessToken() const;

    FCMServiceOptions _options;
    std::unique_ptr<BackendJsonClient> _ownDevices;
    MessageHandler _messageHandler;
    QMetaObject::Connection _tokenSubscription;
    QList<QMetaObject::Connection> _messageSubscriptions;
    TimerHandle _dailyTimer;
    bool _listenersInstalled = false;
    std::function<void()> _removeTeardown;
    AliveToken _alive;
};

} // namespace tolvik
