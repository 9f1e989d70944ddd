#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A failure of the platform's Google sign-in; `code` "canceled" means the
// user closed the dialog or never came back.
class GoogleSignInError : public std::runtime_error
{
public:
    GoogleSignInError(QString code, const QString& message)
        : std::runtime_error(message.toStdString()), _code(std::move(code))
    {
    }
    const QString& code() const { return _code; }
    bool isCancel() const { return _code == QLatin1String("canceled"); }

private:
    QString _code;
};

// What the backend needs to redeem a one-time server code. A code from a
// redirect flow must be redeemed with the same redirect address and the
// PKCE verifier it was asked for with.
struct GoogleServerAuthorization
{
    QString code;
    std::optional<QString> redirectUri;
    std::optional<QString> codeVerifier;
};

// The platform's Google sign-in: what the account connection relies on.
class GoogleSignInPlatform
{
public:
    virtual ~GoogleSignInPlatform() = default;
    [[nodiscard]] virtual QCoro::Task<void> initialize(QString clientId, QString serverClientId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> signOut() = 0;
    // Interactive: answers the chosen account's e-mail. `loginHint` is the
    // address the user is asked to pick, when there is one.
    [[nodiscard]] virtual QCoro::Task<QString> authenticate(QStringList scopeHint,
                                                            std::optional<QString> loginHint = std::nullopt) = 0;
    // A one-time server authorisation for the scopes, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<GoogleServerAuthorization>> authorizeServer(QString email,
                                                                                                QStringList scopes) = 0;
};

// No Google sign-in on this system: authenticating fails with code "unavailable".
class UnavailableGoogleSignIn final : public GoogleSignInPlatform
{
public:
    [[nodiscard]] QCoro::Task<void> initialize(QString clientId, QString serverClientId) override;
    [[nodiscard]] QCoro::Task<void> signOut() override;
    [[nodiscard]] QCoro::Task<QString> authenticate(QStringList scopeHint, std::optional<QString> loginHint) override;
    [[nodiscard]] QCoro::Task<std::optional<GoogleServerAuthorization>> authorizeServer(QString email,
                                                                                        QStringList scopes) override;
};

} // namespace tolvik
