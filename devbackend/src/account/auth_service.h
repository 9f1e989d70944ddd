#pragma once

#include "dev_backend_settings.h"
#include "json_util.h"

#include <nlohmann/json.hpp>
#include "store.h"

#include <optional>
#include <variant>

namespace tolvik::devbackend {

// Who a verified access token speaks for.
struct AuthContext
{
    QString userId;
    QString sessionId;
    QString email;
};

// A refusal of the hosted sign-in service in its own form.
struct AuthError
{
    int status = 400;
    QString errorCode;   // "invalid_credentials", "user_already_exists", ...
    QString message;
    QString oauthError;  // set for token-grant failures ("invalid_grant", ...)
    Json extra;          // further members, e.g. "weak_password"

    Json body() const;
};

// Accounts, sessions and tokens of the hosted sign-in stand-in.
class AuthService
{
public:
    AuthService(Store& store, const DevBackendSettings& settings, QByteArray jwtSecret);

    struct Outcome
    {
        std::optional<Json> session;   // GoTrue's session form
        std::optional<AuthError> error;
    };

    // Creates an account (confirmed at once) and signs it in.
    Outcome signUp(const QString& email, const QString& password, const Json& metadata);
    Outcome signInWithPassword(const QString& email, const QString& password);
    // How long after its first use a refresh token is taken again (the hosted service's reuse interval).
    static constexpr qint64 kRefreshReuseSeconds = 10;

    // Single use: the presented token is spent and a new one issued; presented again within
    // kRefreshReuseSeconds it gives the session another one, later it is refused.
    Outcome refresh(const QString& refreshToken);

    // "global" ends every session of the user, "local" only this one, "others" the rest.
    void logout(const AuthContext& context, const QString& scope);

    // Verifies signature, expiry and that the session was not ended.
    std::optional<AuthContext> verifyAccessToken(const QByteArray& token) const;

    // Applies {"email","password","data"} to a user; the new user or an error.
    std::variant<UserRecord, AuthError> updateUser(const QString& userId, const Json& changes);

    // For the seed and tests: an account without the sign-up route.
    UserRecord createUser(const QString& email, const QString& password, const Json& metadata);
    // A new session for a user, in GoTrue's form (a lifetime of 0 = the configured one).
    Json issueSession(const UserRecord& user, qint64 lifetimeSeconds = 0);
    QByteArray accessTokenFor(const UserRecord& user, const QString& sessionId, qint64 lifetimeSeconds) const;

    Json userJson(const UserRecord& user) const;
    std::optional<AuthError> checkPassword(const QString& password) const;
    static bool plausibleEmail(const QString& email);

    const QByteArray& jwtSecret() const { return _secret; }

private:
    Store& _store;
    const DevBackendSettings& _settings;
    QByteArray _secret;
};

} // namespace tolvik::devbackend
