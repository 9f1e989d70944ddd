#include "services/auth/supabase_auth_service.h"

#include "core/auth/jwt_claims.h"

#include "services/auth/auth_api_error.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/token_refresh.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

namespace tolvik {

SupabaseAuthService::SupabaseAuthService(HostedAuthClient* client, Refresher refresher)
    : _client(client), _refresher(std::move(refresher))
{
}

HostedAuthClient* SupabaseAuthService::lookUp() const
{
    return _client.data();
}

HostedAuthClient& SupabaseAuthService::client() const
{
    HostedAuthClient* client = lookUp();
    if (!client)
        throw AuthApiError(0, QStringLiteral("not_configured"), QStringLiteral("The sign-in service is not set up"));
    return *client;
}

std::optional<AuthSession> SupabaseAuthService::currentSession() const
{
    HostedAuthClient* client = lookUp();
    return client ? client->currentSession() : std::nullopt;
}

QMetaObject::Connection SupabaseAuthService::listen(QObject* context,
                                                   std::function<void(const AuthState&)> listener) const
{
    HostedAuthClient* client = lookUp();
    if (!client)
        return {};
    return client->listen(context, std::move(listener));
}

User SupabaseAuthService::userFrom(const AuthUser& authUser)
{
    User user;
    user.id = authUser.id;
    user.email = authUser.email.value_or(QString());
    if (const auto name = JsonRead::text(authUser.userMetadata, "display_name")) {
        user.displayName = *name;
    } else if (authUser.email) {
        const qsizetype at = authUser.email->indexOf(QLatin1Char('@'));
        user.displayName = at < 0 ? *authUser.email : authUser.email->left(at);
    } else {
        user.displayName = QStringLiteral("User");
    }
    user.avatarUrl = JsonRead::text(authUser.userMetadata, "avatar_url");
    user.profileVersion = 0;
    return user;
}

std::optional<User> SupabaseAuthService::getCurrentUser() const
{
    const auto session = currentSession();
    if (!session || !session->user)
        return std::nullopt;
    return userFrom(*session->user);
}

QCoro::Task<void> SupabaseAuthService::signInWithPassword(QString email, QString password)
{
    co_await client().signInWithPassword(email, password);
}

QCoro::Task<bool> SupabaseAuthService::signUpWithPassword(QString email, QString password, QString displayName)
{
    Json data = Json::object();
    data["display_name"] = displayName;
    const AuthResponse answer = co_await client().signUp(email, password, std::move(data));
    co_return answer.session.has_value();
}

QCoro::Task<void> SupabaseAuthService::resetPassword(QString email)
{
    co_await client().resetPasswordForEmail(email);
}

QCoro::Task<void> SupabaseAuthService::signInWithCustomToken(QString accessToken, std::optional<QString> refreshToken)
{
    HostedAuthClient& hosted = client();
    if (refreshToken && !refreshToken->isEmpty()) {
        co_await hosted.setSession(*refreshToken);
        co_return;
    }
    const std::optional<AuthUser> user = co_await hosted.getUser(accessToken);
    if (!user)
        throw AuthApiError(0, QStringLiteral("user_not_found"), QStringLiteral("Invalid access token — user not found"));
    // The token alone is no session's JSON form: build the session here. It
    // cannot be refreshed, so it ends at the token's own expiry.
    AuthSession session;
    session.accessToken = accessToken;
    session.expiresAt = jwtExpirySeconds(accessToken);
    if (session.expiresAt)
        session.expiresIn = std::max<qint64>(0, *session.expiresAt - Clock::instance().now().seconds());
    session.user = user;
    co_await hosted.adoptSession(std::move(session));
}

QCoro::Task<std::optional<AuthResponse>> SupabaseAuthService::refreshSession()
{
    if (_refresher)
        co_return co_await _refresher();
    // A wrapper refreshes its own client's session, never another's.
    if (!_client)
        co_return std::nullopt;
    co_return co_await refreshSessionSingleFlight(*_client);
}

bool SupabaseAuthService::hasValidSession() const
{
    const auto session = currentSession();
    if (!session || !session->expiresAt)
        return false;
    return Clock::instance().now().micros() < *session->expiresAt * 1000000;
}

QCoro::Task<bool> SupabaseAuthService::ensureValidSession()
{
    const auto session = currentSession();
    if (!session)
        co_return false;
    if (!session->expiresAt)
        co_return true;
    const qint64 expiryMicros = *session->expiresAt * 1000000;
    const qint64 leftMicros = expiryMicros - Clock::instance().now().micros();
    // Whole minutes, truncated toward zero.
    const qint64 minutesLeft = leftMicros / (60LL * 1000000);
    if (minutesLeft > 5)
        co_return true;
    std::optional<AuthResponse> answer;
    try {
        answer = co_await withTimeout(refreshSession(), 10000);
    } catch (...) {
        logCaughtFailure(logCategory("auth.session"), "refreshing the session before it expires");
    }
    if (answer && answer->session)
        co_return true;
    co_return Clock::instance().now().micros() < expiryMicros;
}

QCoro::Task<void> SupabaseAuthService::adoptStoredSession(QString json)
{
    HostedAuthClient& hosted = client();
    if (hosted.currentSession())
        co_return;
    co_await hosted.setInitialSession(std::move(json));
}

QCoro::Task<void> SupabaseAuthService::signOut(qint64 timeoutMs, ServiceSignOut service)
{
    HostedAuthClient& hosted = client();
    bool failedOnce = false;
    try {
        co_await hosted.signOut(timeoutMs, service);
    } catch (...) {
        failedOnce = true;
    }
    // The session is forgotten by then: a second try asks the service nothing more.
    if (failedOnce)
        co_await hosted.signOut(timeoutMs, service);
}

QCoro::Task<AuthUser> SupabaseAuthService::updateProfile(std::optional<QString> displayName,
                                                         std::optional<QString> avatarUrl)
{
    Json data = Json::object();
    if (displayName)
        data["display_name"] = *displayName;
    if (avatarUrl)
        data["avatar_url"] = *avatarUrl;
    Json attributes = Json::object();
    attributes["data"] = std::move(data);
    co_return co_await client().updateUser(std::move(attributes));
}

} // namespace tolvik
