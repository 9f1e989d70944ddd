#pragma once

#include "models/user/user.h"
#include "services/auth/auth_session.h"
#include "services/auth/auth_state.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tolvik {

class HostedAuthClient;

// The thin wrapper through which the sign-in state and features use the
// hosted sign-in client. It keeps no state of its own.
class SupabaseAuthService
{
public:
    using Refresher = std::function<QCoro::Task<std::optional<AuthResponse>>()>;

    // `client`: the client it speaks through; none, or once it is gone, calls answer as with no
    // client set up.
    // `refresher`: empty = the client's shared refresh.
    explicit SupabaseAuthService(HostedAuthClient* client = nullptr, Refresher refresher = {});

    std::optional<AuthSession> currentSession() const;
    std::optional<User> getCurrentUser() const;

    [[nodiscard]] QCoro::Task<void> signInWithPassword(QString email, QString password);
    // True when the service opened a session (false: the address awaits confirmation).
    [[nodiscard]] QCoro::Task<bool> signUpWithPassword(QString email, QString password, QString displayName);
    [[nodiscard]] QCoro::Task<void> resetPassword(QString email);
    // With a refresh token: a session refreshed from it. Without: a session
    // built from the access token (expiry from its "exp") and its user.
    [[nodiscard]] QCoro::Task<void> signInWithCustomToken(QString accessToken, std::optional<QString> refreshToken);
    [[nodiscard]] QCoro::Task<std::optional<AuthResponse>> refreshSession();
    bool hasValidSession() const;
    // Never throws.
    [[nodiscard]] QCoro::Task<bool> ensureValidSession();
    // `timeoutMs`: the longest wait for the service (0: the transport's own limits); `service`:
    // whether the session's end at the service is waited for (see HostedAuthClient::signOut).
    [[nodiscard]] QCoro::Task<void> signOut(qint64 timeoutMs = 0, ServiceSignOut service = ServiceSignOut::awaited);
    // A session read back late (a keychain that was locked at start), adopted as the initial one
    // when there is none yet.
    [[nodiscard]] QCoro::Task<void> adoptStoredSession(QString json);
    [[nodiscard]] QCoro::Task<AuthUser> updateProfile(std::optional<QString> displayName = std::nullopt,
                                                      std::optional<QString> avatarUrl = std::nullopt);

    // The hosted client's auth-state stream: the latest event at once, then
    // every later one until `context` goes. Nothing when no client is set up.
    QMetaObject::Connection listen(QObject* context, std::function<void(const AuthState&)> listener) const;

    // The user the sign-in service describes, as the application's User.
    static User userFrom(const AuthUser& user);

private:
    HostedAuthClient& client() const;

    // The client named at construction, if any, whether it still exists or not.
    HostedAuthClient* lookUp() const;

    QPointer<HostedAuthClient> _client;
    Refresher _refresher;
};

} // namespace tolvik
