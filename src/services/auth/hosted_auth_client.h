#pragma once

#include "services/auth/auth_session.h"
#include "services/auth/auth_state.h"
#include "utils/async/shared_result.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HttpTransport;
class SessionStore;

// A client of the hosted sign-in service's REST API ("/auth/v1"): password
// sign-in and sign-up, password-reset mail, refresh, the user of a token,
// metadata updates and sign-out, with the session kept in an injected store.
// Calls that fail throw AuthApiError (a refusal) or TransportError (no answer).
// Calls go out only over https or over http to a loopback host, since every
// one of them carries a password or a token.
class HostedAuthClient : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QUrl projectUrl;
        QString anonKey;
        SessionStore* store = nullptr;         // none: the session lives in memory only
        HttpTransport* transport = nullptr;    // none: HttpTransport::instance()
        bool pkce = true;                      // sign-up and reset mails carry a code challenge
    };

    explicit HostedAuthClient(Options options, QObject* parent = nullptr);
    ~HostedAuthClient() override;

    std::optional<AuthSession> currentSession() const;

    // Reads the stored session (refreshing it when it has expired) and
    // announces InitialSession. Never throws.
    [[nodiscard]] QCoro::Task<void> initialize();
    // Stores `json` as the session when there is none yet (an older store's
    // session handed over at start-up). False when unusable or not needed.
    [[nodiscard]] QCoro::Task<bool> setInitialSession(QString json);

    [[nodiscard]] QCoro::Task<AuthSession> signInWithPassword(QString email, QString password);
    [[nodiscard]] QCoro::Task<AuthResponse> signUp(QString email, QString password, Json userData);
    [[nodiscard]] QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo = {});
    // Finishes a PKCE flow with the code from the mailed link.
    [[nodiscard]] QCoro::Task<AuthSession> exchangeCodeForSession(QString authCode);

    // Refreshes with the current session's refresh token.
    [[nodiscard]] QCoro::Task<AuthResponse> refreshSession();
    // The refresh of this client's session in the air: everyone who needs one while it flies shares
    // it, since a second refresh beside it would spend the refresh token the first one rotates.
    SharedResult<std::optional<AuthResponse>>& refreshFlight();
    // Replaces the session by one refreshed from `refreshToken`.
    [[nodiscard]] QCoro::Task<AuthSession> setSession(QString refreshToken);
    // The user that `accessToken` belongs to; nothing when the service
    // answers without one.
    [[nodiscard]] QCoro::Task<std::optional<AuthUser>> getUser(QString accessToken);
    // Adopts a session given in its JSON form (refreshing it when expired).
    [[nodiscard]] QCoro::Task<AuthSession> recoverSession(QString json);
    // Adopts a session built by the caller (a token from another sign-in
    // ceremony), as a sign-in.
    [[nodiscard]] QCoro::Task<void> adoptSession(AuthSession session);
    // Changes the signed-in user's metadata; answers the updated user.
    [[nodiscard]] QCoro::Task<AuthUser> updateUser(Json attributes);
    // Forgets the session here, waits for the requests already out with its token, then ends it on
    // the service, all within `timeoutMs` (0: two seconds for the wait, the transport's own limits
    // for the request). It is forgotten whatever the service answers; awaited, a failure other
    // than a session the service no longer knows (401, 403, 404) is then passed on; behind, the
    // call ends once the session is forgotten and a failure is only logged.
    [[nodiscard]] QCoro::Task<void> signOut(qint64 timeoutMs = 0, ServiceSignOut service = ServiceSignOut::awaited);

    std::optional<AuthState> latestAuthState() const;
    // Calls `listener` at once with the latest event (when there was one),
    // then with every later event until `context` is destroyed.
    QMetaObject::Connection listen(QObject* context, std::function<void(const AuthState&)> listener);

    // The PKCE code verifier in use, empty when none; and its S256 challenge.
    QString pendingCodeVerifier() const;
    static QString codeChallengeFor(const QString& verifier);

Q_SIGNALS:
    void authStateChanged(const tolvik::AuthState& state);

private:
    struct Impl;
    // A decoded answer and the length of its text (a long one is freed off the main thread).
    struct Answer;
    [[nodiscard]] QCoro::Task<Answer> call(QByteArray method, QString path, QString query, std::optional<Json> body,
                                         QString bearer, qint64 timeoutMs = 0);
    [[nodiscard]] QCoro::Task<AuthSession> sessionFromGrant(QString grant, Json body);
    [[nodiscard]] QCoro::Task<void> saveSession(AuthSession session, AuthChangeEvent event);
    [[nodiscard]] QCoro::Task<void> forgetSession();
    [[nodiscard]] QCoro::Task<void> endSessionAtService(QString token, qint64 timeoutMs);
    void announce(AuthChangeEvent event);

    std::unique_ptr<Impl> _impl;
};

} // namespace tolvik
