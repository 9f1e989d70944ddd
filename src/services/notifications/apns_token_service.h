#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class BackendJsonClient;
class FCMService;

// What the token service may have replaced (tests); the defaults are the real thing.
struct APNsTokenServiceOptions
{
    FCMService* fcm = nullptr;                  // the account's push service; none: nothing is registered
    const BackendJsonClient* client = nullptr;  // none: a client on "/api/v1"
    // Default: the user of the account start-up handed over (bindAccount).
    std::function<std::optional<QString>()> signedInUserId;
    // Default: that account's token.
    std::function<std::optional<QString>()> accessToken;
    // Default: DeviceInfoService::instance().getDeviceId().
    std::function<QCoro::Task<QString>()> deviceId;
};

// This device's VoIP token as the host reports it: kept for the process
// (across sign-outs), registered with the backend for the signed-in user and
// withdrawn on request. Every operation swallows its own failures.
class APNsTokenService
{
public:
    static constexpr const char* kClearVoipPath = "/devices/clear-voip";

    static APNsTokenService& instance();

    explicit APNsTokenService(APNsTokenServiceOptions options = {});
    ~APNsTokenService();
    APNsTokenService(const APNsTokenService&) = delete;
    APNsTokenService& operator=(const APNsTokenService&) = delete;

    // Host method "onVoIPToken".
    [[nodiscard]] QCoro::Task<void> handleVoIPToken(QString token);
    // Host method "onVoIPTokenInvalidated".
    [[nodiscard]] QCoro::Task<void> handleVoIPTokenInvalidated();

    // An empty or unchanged token changes nothing.
    [[nodiscard]] QCoro::Task<void> setVoIPToken(QString token);
    [[nodiscard]] QCoro::Task<void> clearVoIPToken();
    const std::optional<QString>& voipToken() const { return _voipToken; }

    // The signed-in account, handed over by start-up when its session begins; unbound when it
    // ends. Nothing is registered or withdrawn for nobody.
    void bindAccount(QString userId, std::function<std::optional<QString>()> accessToken);
    void unbindAccount();

private:
    [[nodiscard]] QCoro::Task<void> sendFreshTokenToBackend(QString userId);
    [[nodiscard]] QCoro::Task<QString> deviceId() const;
    FCMService* fcm() const { return _options.fcm; }
    std::optional<QString> signedInUserId() const;
    std::optional<QString> accessToken() const;

    APNsTokenServiceOptions _options;
    std::optional<QString> _voipToken;
    std::optional<QString> _accountUserId;
    std::function<std::optional<QString>()> _accountToken;
};

} // namespace tolvik
