#pragma once

#include "platform/google_sign_in_platform.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace tolvik {

// Google's sign-in through the system browser: the page redirects to a
// one-request server on 127.0.0.1 at a free port, with PKCE (S256) and a
// random state. Nothing Google answers is kept here.
class LoopbackGoogleSignIn final : public GoogleSignInPlatform
{
public:
    static constexpr qint64 kWaitLimitMs = 300000;

    struct Config
    {
        QUrl authorizationEndpoint; // empty: Google's
        QUrl tokenEndpoint;         // empty: Google's
        // Opens the sign-in page; empty: the desktop's web-link opener.
        std::function<bool(const QUrl&)> openUrl;
    };

    explicit LoopbackGoogleSignIn(Config config = {});

    [[nodiscard]] QCoro::Task<void> initialize(QString clientId, QString serverClientId) override;
    [[nodiscard]] QCoro::Task<void> signOut() override;
    // Asks only for "openid email" and reads the address from the ID token
    // the code is redeemed for.
    [[nodiscard]] QCoro::Task<QString> authenticate(QStringList scopeHint, std::optional<QString> loginHint) override;
    // Asks for the scopes with offline access for the server client; the
    // backend redeems the code with the redirect address and the verifier.
    [[nodiscard]] QCoro::Task<std::optional<GoogleServerAuthorization>> authorizeServer(QString email,
                                                                                        QStringList scopes) override;

    // The S256 challenge of a PKCE verifier (base64url, no padding).
    static QString challengeFor(const QString& verifier);

private:
    struct Grant
    {
        QString code;
        QString redirectUri;
        QString verifier;
    };
    [[nodiscard]] QCoro::Task<Grant> runFlow(QString clientId, QStringList scopes, std::optional<QString> loginHint,
                                             bool offline);
    [[nodiscard]] QCoro::Task<QString> emailFor(Grant grant, QString clientId);

    Config _config;
    QString _clientId;
    QString _serverClientId;
};

} // namespace tolvik
