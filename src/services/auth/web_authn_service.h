#pragma once

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class SecureStore;
using Json = nlohmann::ordered_json;

// The platform has no passkey ceremony.
class PasskeyUnsupportedError : public std::runtime_error
{
public:
    PasskeyUnsupportedError();
};

// The platform's passkey ceremony: creates or asserts a passkey from the
// options of the backend's start answer, answering the credential as JSON.
class PasskeyPlatform
{
public:
    static constexpr const char* kUnsupportedMessage =
        "WebAuthn passkeys not yet implemented on this platform. Use email/password login instead.";

    virtual ~PasskeyPlatform() = default;
    virtual bool isSupported() const = 0;
    [[nodiscard]] virtual QCoro::Task<Json> createPasskey(Json startAnswer) = 0;
    [[nodiscard]] virtual QCoro::Task<Json> assertPasskey(Json startAnswer) = 0;
};

// This desktop: no ceremony; both steps throw PasskeyUnsupportedError.
class UnsupportedPasskeyPlatform final : public PasskeyPlatform
{
public:
    bool isSupported() const override { return false; }
    [[nodiscard]] QCoro::Task<Json> createPasskey(Json startAnswer) override;
    [[nodiscard]] QCoro::Task<Json> assertPasskey(Json startAnswer) override;
};

struct RegisterResult
{
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QString> userId;
    std::optional<QString> detail; // the failure text; none on success
};

struct AuthResult
{
    QString accessToken;
    std::optional<QString> refreshToken;
    QString userId;
};

// The client side of passkey sign-up and sign-in: the backend's passkey
// endpoints, the platform ceremony and the remembered user name. The tokens it
// answers go to AuthNotifier::signInWithCustomToken.
class WebAuthnService
{
public:
    static constexpr const char* kUsernameKey = "webauthn_username";
    static constexpr const char* kUserIdKey = "webauthn_user_id";
    static constexpr const char* kHasCredentialKey = "webauthn_has_credential";

    // Null platform: unsupported; null store: the process keychain; empty
    // backend source: AppConstants::backendUrl().
    explicit WebAuthnService(std::shared_ptr<PasskeyPlatform> platform = nullptr, SecureStore* store = nullptr,
                             std::function<QString()> backendUrl = {});

    static QString normalise(const QString& username);

    // Whether this device can make or present a passkey at all; without it
    // sign-up must not start (it would reserve a name no passkey can secure).
    bool canUsePasskeys() const;

    [[nodiscard]] QCoro::Task<bool> isUsernameAvailable(QString username);
    [[nodiscard]]
    QCoro::Task<RegisterResult> registerWithPasskey(QString username, std::optional<QString> displayName = std::nullopt);
    [[nodiscard]] QCoro::Task<std::optional<AuthResult>> authenticateWithPasskey(QString username);
    [[nodiscard]] QCoro::Task<std::optional<QString>> getSavedUsername();
    [[nodiscard]] QCoro::Task<bool> hasExistingCredential();

private:
    struct Answer;
    [[nodiscard]] QCoro::Task<Answer> post(QString path, QByteArray body) const;
    [[nodiscard]] QCoro::Task<RegisterResult> runRegistration(QString username, QString displayName);
    SecureStore& store() const;

    std::shared_ptr<PasskeyPlatform> _platform;
    SecureStore* _store;
    std::function<QString()> _backendUrl;
};

} // namespace tolvik
