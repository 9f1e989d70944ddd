#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A failure of the platform's Google sign-in; `code` "canceled" means the
// user closed the dialog.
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

// The platform's Google sign-in: what the account connection relies on.
class GoogleSignInPlatform
{
public:
    virtual ~GoogleSignInPlatform() = default;
    [[nodiscard]] virtual QCoro::Task<void> initialize(QString clientId, QString serverClientId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> signOut() = 0;
    // Interactive: answers the chosen account's e-mail.
    [[nodiscard]] virtual QCoro::Task<QString> authenticate(QStringList scopeHint) = 0;
    // A one-time server authorisation code for the scopes, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> authorizeServer(QString email, QStringList scopes) = 0;
};

// This desktop has no Google sign-in of its own yet (a loopback-redirect
// browser flow would go here): authenticating fails with code "unavailable".
class UnavailableGoogleSignIn final : public GoogleSignInPlatform
{
public:
    [[nodiscard]] QCoro::Task<void> initialize(QString clientId, QString serverClientId) override;
    [[nodiscard]] QCoro::Task<void> signOut() override;
    [[nodiscard]] QCoro::Task<QString> authenticate(QStringList scopeHint) override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> authorizeServer(QString email, QStringList scopes) override;
};

} // namespace tolvik
