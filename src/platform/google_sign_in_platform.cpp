#include "platform/google_sign_in_platform.h"

namespace tolvik {

QCoro::Task<void> UnavailableGoogleSignIn::initialize(QString, QString)
{
    co_return;
}

QCoro::Task<void> UnavailableGoogleSignIn::signOut()
{
    co_return;
}

QCoro::Task<QString> UnavailableGoogleSignIn::authenticate(QStringList, std::optional<QString>)
{
    throw GoogleSignInError(QStringLiteral("unavailable"), QStringLiteral("Google sign-in is not available on this system."));
    co_return QString();
}

QCoro::Task<std::optional<GoogleServerAuthorization>> UnavailableGoogleSignIn::authorizeServer(QString, QStringList)
{
    throw GoogleSignInError(QStringLiteral("unavailable"), QStringLiteral("Google sign-in is not available on this system."));
    co_return std::nullopt;
}

} // namespace tolvik
