#include "services/auth/hosted_auth_client.h"

#include "services/auth/auth_api_error.h"
#include "services/auth/session_store.h"
#include "services/backend/backend_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "utils/async/alive_token.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace tolvik {

namespace {

// How long a sign-out without its own limit waits for the token's last requests.
constexpr qint64 kSignOutInFlightWaitMs = 2000;

qint64 hostedAuthNowSeconds()
{
    return Clock::instance().now().seconds();
}

QByteArray hostedAuthBase64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString hostedAuthNewVerifier()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(hostedAuthBase64Url(bytes));
}

// The refusal's own words, in the order the service's versions use them, over the body the send
// decoded (a text or null when it was not JSON); its kind and retry-after are the send's.
AuthApiError hostedAuthRefusal(const HttpResponse& response, const Json& body, const BackendError& decided)
{
    // "error_code" in current answers; a text "code" or the OAuth "error" in others.
    QString code = JsonRead::text(body, "error_code")
                       .value_or(JsonRead::text(body, "code").value_or(JsonRead::text(body, "error").value_or(QString())));
    QString message;
    for (const char* key : {"msg", "error_description", "message", "error"}) {
        if (const auto text = JsonRead::text(body, key); text && !text->isEmpty()) {
            message = *text;
            break;
        }
    }
    if (message.isEmpty())
        message = QStringLiteral("Request failed (%1)").arg(response.status);
    return AuthApiError(response.status, std::move(code), std::move(message), decided.retryAfterMs);
}

bool hostedAuthSecureUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && HttpTransport::isLoopbackHost(url.host());
}

// What a call whose client was destroyed before its answer came throws.
AuthApiError hostedAuthClosed()
{
    return AuthApiError(0, QStringLiteral("client_closed"), QStringLiteral("The sign-in ended"));
}

} // namespace

struct HostedAuthClient::Impl
{
    Options options;
    std::optional<AuthSession> session;
    std::optional<AuthState> latest;
    QString codeVerifier;
    SharedResult<std::optional<AuthResponse>> refreshFlight;

    HttpTransport& transport() const { return options.transport ? *options.transport : HttpTransport::instance(); }
};

HostedAuthClient::HostedAuthClient(Options options, QObject* parent) : QObject(parent), _impl(std::make_unique<Impl>())
{
    _impl->options = std::move(options);
}

HostedAuthClient::~HostedAuthClient() = default;

SharedResult<std::optional<AuthResponse>>& HostedAuthClient::refreshFlight()
{
    return _impl->refreshFlight;
}

std::optional<AuthSession> HostedAuthClient::currentSession() const
{
    return _impl->session;
}

std::optional<AuthState> HostedAuthClient::latestAuthState() const
{
    return _impl->latest;
}

QMetaObject::Connection HostedAuthClient::listen(QObject* context, std::function<void(const AuthState&)> listener)
{
    if (_impl->latest)
        listener(*_impl->latest);
    return connect(this, &HostedAuthClient::authStateChanged, context,
                   [listener = std::move(listener)](const AuthState& state) { listener(state); });
}

void HostedAuthClient::announce(AuthChangeEvent event)
{
    _impl->latest = AuthState{event, _impl->session};
    const AuthState state = *_impl->latest;
    Q_EMIT authStateChanged(state);
}

QString HostedAuthClient::pendingCodeVerifier() const
{
    return _impl->codeVerifier;
}

QString HostedAuthClient::codeChallengeFor(const QString& verifier)
{
    return QString::fromLatin1(hostedAuthBase64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

struct HostedAuthClient::Answer
{
    Json body;
    qsizetype textBytes = 0;
};

QCoro::Task<HostedAuthClient::Answer> HostedAuthClient::call(QByteArray method, QString path, QString query, std::optional<Json> body,
                                         QString bearer, qint64 timeoutMs)
{
    QUrl url = _impl->options.projectUrl;
    if (!url.isValid() || url.host().isEmpty())
        throw AuthApiError(0, QStringLiteral("invalid_configuration"), QStringLiteral("The sign-in service address is not set"));
    if (!hostedAuthSecureUrl(url))
        throw AuthApiError(0, QStringLiteral("insecure_transport"),
                           QStringLiteral("The sign-in service must be reached over https"));
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QStringLiteral("/auth/v1") + path);
    url.setQuery(query.isEmpty() ? QString() : query);

    HttpRequest request;
    request.method = method;
    request.url = url;
    request.setHeader("apikey", _impl->options.anonKey.toUtf8());
    request.setHeader("Accept", "application/json");
    // A redirect elsewhere would take the password or token with it.
    request.followRedirects = false;
    request.timeoutMs = timeoutMs;
    if (body) {
        request.setHeader("Content-Type", "application/json;charset=UTF-8");
        request.body = toJsonBytes(*body);
    }
    // The address was checked above: the token goes in this request's own header.
    // Named, not a conditional temporary inside the co_await (clang 14 may destroy one twice).
    BackendBearer credential = bearer.isEmpty() ? BackendBearer::none() : BackendBearer::checkedHost(bearer);
    // The client may be gone when the answer lands (its sign-in ended meanwhile): every caller
    // then stops before it reads or stores anything of it.
    const AliveGuard alive(this);
    BackendReply reply = co_await sendBackendRequest(_impl->transport(), std::move(request), std::move(credential));
    if (!alive)
        throw hostedAuthClosed();
    if (reply.failure) {
        throw hostedAuthRefusal(reply.response, reply.failureBody, *reply.failure);
    }
    if (reply.response.body.trimmed().isEmpty())
        co_return Answer();
    auto parsing = parseLargeJson(reply.response.body);
    std::optional<Json> parsed = co_await std::move(parsing);
    if (!parsed)
        throw AuthApiError(reply.response.status, QStringLiteral("unexpected_response"),
                           QStringLiteral("The sign-in service answered with unreadable data"));
    co_return Answer{std::move(*parsed), reply.response.body.size()};
}

QCoro::Task<AuthSession> HostedAuthClient::sessionFromGrant(QString grant, Json body)
{
    Answer answer = co_await call("POST", QStringLiteral("/token"), QStringLiteral("grant_type=") + grant,
                                  std::move(body), {});
    FreeLargeJsonOnPool<Json> freeAnswer(answer.body, answer.textBytes);
    auto session = AuthSession::fromJson(answer.body, hostedAuthNowSeconds());
    if (!session)
        throw AuthApiError(200, QStringLiteral("unexpected_response"), QStringLiteral("The sign-in service sent no session"));
    co_return std::move(*session);
}

QCoro::Task<void> HostedAuthClient::saveSession(AuthSession session, AuthChangeEvent event)
{
    _impl->session = session;
    const AliveGuard alive(this);
    if (_impl->options.store)
        co_await _impl->options.store->writeSession(session.toJsonText());
    if (!alive)
        co_return;
    announce(event);
}

QCoro::Task<void> HostedAuthClient::forgetSession()
{
    _impl->session.reset();
    _impl->codeVerifier.clear();
    const AliveGuard alive(this);
    if (_impl->options.store)
        co_await _impl->options.store->removeSession();
    if (!alive)
        co_return;
    announce(AuthChangeEvent::SignedOut);
}

QCoro::Task<void> HostedAuthClient::initialize()
{
    std::optional<QString> stored;
    const AliveGuard alive(this);
    if (_impl->options.store)
        stored = co_await _impl->options.store->readSession();
    if (!alive)
        co_return;
    std::optional<AuthSession> session;
    if (stored)
        session = AuthSession::fromJson(parseJson(*stored).value_or(Json()));
    if (session && session->expiresAt && *session->expiresAt <= hostedAuthNowSeconds()) {
        // Expired while the program was closed: one refresh, else signed out.
        // Unless the service could not be reached: then the session stays,
        // expired, so its refresh token can be used once the service is back.
        std::optional<AuthSession> refreshed;
        bool unreachable = false;
        if (!session->refreshToken.isEmpty()) {
            try {
                Json grant = Json::object();
                grant["refresh_token"] = session->refreshToken;
                refreshed = co_await sessionFromGrant(QStringLiteral("refresh_token"), std::move(grant));
            } catch (const AuthApiError& refusal) {
                // A refused refresh token ends the session; a failing service does not.
                unreachable = refusal.status() >= 500;
            } catch (const std::exception&) {
                unreachable = true;
            }
            if (!alive)
                co_return;
        }
        if (!unreachable) {
            session = refreshed;
            if (_impl->options.store) {
                if (session)
                    co_await _impl->options.store->writeSession(session->toJsonText());
                else
                    co_await _impl->options.store->removeSession();
            }
            if (!alive)
                co_return;
        }
    }
    _impl->session = session;
    announce(AuthChangeEvent::InitialSession);
}

QCoro::Task<bool> HostedAuthClient::setInitialSession(QString json)
{
    if (_impl->session)
        co_return false;
    auto session = AuthSession::fromJson(parseJson(json).value_or(Json()));
    if (!session)
        co_return false;
    co_await saveSession(std::move(*session), AuthChangeEvent::SignedIn);
    co_return true;
}

QCoro::Task<AuthSession> HostedAuthClient::signInWithPassword(QString email, QString password)
{
    Json grant = Json::object();
    grant["email"] = email;
    grant["password"] = password;
    AuthSession session = co_await sessionFromGrant(QStringLiteral("password"), std::move(grant));
    co_await saveSession(session, AuthChangeEvent::SignedIn);
    co_return session;
}

QCoro::Task<AuthResponse> HostedAuthClient::signUp(QString email, QString password, Json userData)
{
    Json body = Json::object();
    body["email"] = email;
    body["password"] = password;
    body["data"] = userData.is_object() ? userData : Json::object();
    if (_impl->options.pkce) {
        _impl->codeVerifier = hostedAuthNewVerifier();
        body["code_challenge"] = codeChallengeFor(_impl->codeVerifier);
        body["code_challenge_method"] = "s256";
    }
    Answer answer = co_await call("POST", QStringLiteral("/signup"), {}, std::move(body), {});
    FreeLargeJsonOnPool<Json> freeAnswer(answer.body, answer.textBytes);
    AuthResponse response;
    response.session = AuthSession::fromJson(answer.body, hostedAuthNowSeconds());
    if (response.session) {
        response.user = response.session->user;
        co_await saveSession(*response.session, AuthChangeEvent::SignedIn);
    } else {
        // With e-mail confirmation on, the service answers the bare user.
        const Json* user = JsonRead::object(answer.body, "user");
        response.user = AuthUser::fromJson(user ? *user : answer.body);
    }
    co_return response;
}

QCoro::Task<void> HostedAuthClient::resetPasswordForEmail(QString email, QString redirectTo)
{
    Json body = Json::object();
    body["email"] = email;
    if (_impl->options.pkce) {
        _impl->codeVerifier = hostedAuthNewVerifier();
        body["code_challenge"] = codeChallengeFor(_impl->codeVerifier);
        body["code_challenge_method"] = "s256";
    }
    QString query;
    if (!redirectTo.isEmpty()) {
        query = QStringLiteral("redirect_to=") + QString::fromLatin1(QUrl::toPercentEncoding(redirectTo));
    }
    Answer answer = co_await call("POST", QStringLiteral("/recover"), query, std::move(body), {});
    FreeLargeJsonOnPool<Json> freeAnswer(answer.body, answer.textBytes);
}

QCoro::Task<AuthSession> HostedAuthClient::exchangeCodeForSession(QString authCode)
{
    if (_impl->codeVerifier.isEmpty())
        throw AuthApiError(0, QStringLiteral("pkce_verifier_missing"), QStringLiteral("No sign-in code is expected"));
    const QString verifier = _impl->codeVerifier;
    Json grant = Json::object();
    grant["auth_code"] = authCode;
    grant["code_verifier"] = verifier;
    AuthSession session = co_await sessionFromGrant(QStringLiteral("pkce"), std::move(grant));
    _impl->codeVerifier.clear();
    co_await saveSession(session, AuthChangeEvent::SignedIn);
    co_return session;
}

QCoro::Task<AuthResponse> HostedAuthClient::refreshSession()
{
    if (!_impl->session || _impl->session->refreshToken.isEmpty())
        throw AuthApiError(0, QStringLiteral("session_missing"), QStringLiteral("Auth session missing!"));
    const QString refreshToken = _impl->session->refreshToken;
    Json grant = Json::object();
    grant["refresh_token"] = refreshToken;
    std::optional<AuthSession> session;
    std::optional<AuthApiError> refused;
    try {
        session = co_await sessionFromGrant(QStringLiteral("refresh_token"), std::move(grant));
    } catch (const AuthApiError& error) {
        // The service refused the refresh token itself (ended elsewhere, expired, already spent):
        // no later attempt can succeed, so the session ends here too and the sign-out follows.
        // A rate limit, an outage or no answer keeps it for the next attempt.
        const int status = error.status();
        if (status != 400 && status != 401 && status != 403 && status != 404)
            throw;
        refused = error;
    }
    if (refused) {
        // Only when it is still the session that was refused, not one a sign-in put meanwhile.
        if (_impl->session && _impl->session->refreshToken == refreshToken)
            co_await forgetSession();
        throw *refused;
    }
    co_await saveSession(*session, AuthChangeEvent::TokenRefreshed);
    co_return AuthResponse{*session, session->user};
}

QCoro::Task<AuthSession> HostedAuthClient::setSession(QString refreshToken)
{
    if (refreshToken.isEmpty())
        throw AuthApiError(0, QStringLiteral("session_missing"), QStringLiteral("Auth session missing!"));
    Json grant = Json::object();
    grant["refresh_token"] = refreshToken;
    AuthSession session = co_await sessionFromGrant(QStringLiteral("refresh_token"), std::move(grant));
    co_await saveSession(session, AuthChangeEvent::SignedIn);
    co_return session;
}

QCoro::Task<std::optional<AuthUser>> HostedAuthClient::getUser(QString accessToken)
{
    if (accessToken.isEmpty())
        throw AuthApiError(0, QStringLiteral("session_missing"), QStringLiteral("Auth session missing!"));
    Answer answer = co_await call("GET", QStringLiteral("/user"), {}, std::nullopt, accessToken);
    FreeLargeJsonOnPool<Json> freeAnswer(answer.body, answer.textBytes);
    co_return AuthUser::fromJson(answer.body);
}

QCoro::Task<AuthSession> HostedAuthClient::recoverSession(QString json)
{
    auto session = AuthSession::fromJson(parseJson(json).value_or(Json()));
    if (!session)
        throw AuthApiError(0, QStringLiteral("invalid_session"), QStringLiteral("Not a session"));
    if (session->expiresAt && *session->expiresAt <= hostedAuthNowSeconds()) {
        if (session->refreshToken.isEmpty())
            throw AuthApiError(0, QStringLiteral("session_expired"), QStringLiteral("Session expired"));
        co_return co_await setSession(session->refreshToken);
    }
    co_await saveSession(*session, AuthChangeEvent::SignedIn);
    co_return std::move(*session);
}

QCoro::Task<void> HostedAuthClient::adoptSession(AuthSession session)
{
    if (session.accessToken.isEmpty())
        throw AuthApiError(0, QStringLiteral("invalid_session"), QStringLiteral("Not a session"));
    co_await saveSession(std::move(session), AuthChangeEvent::SignedIn);
}

QCoro::Task<AuthUser> HostedAuthClient::updateUser(Json attributes)
{
    if (!_impl->session)
        throw AuthApiError(0, QStringLiteral("session_missing"), QStringLiteral("Auth session missing!"));
    const QString token = _impl->session->accessToken;
    Answer answer = co_await call("PUT", QStringLiteral("/user"), {}, std::move(attributes), token);
    FreeLargeJsonOnPool<Json> freeAnswer(answer.body, answer.textBytes);
    auto user = AuthUser::fromJson(answer.body);
    if (!user)
        throw AuthApiError(200, QStringLiteral("unexpected_response"), QStringLiteral("The sign-in service sent no user"));
    // Only the session that asked gets the new user (a sign-out may have come between).
    if (_impl->session && _impl->session->accessToken == token) {
        AuthSession updated = *_impl->session;
        updated.user = *user;
        co_await saveSession(std::move(updated), AuthChangeEvent::UserUpdated);
    }
    co_return std::move(*user);
}

QCoro::Task<void> HostedAuthClient::signOut(qint64 timeoutMs, ServiceSignOut service)
{
    // Forgotten here first, so nothing more is asked with a token about to end; the requests already
    // out with it are waited for, so none of them meets the ended token. A service out of reach
    // keeps the person signed in nowhere here (the service ends the session when it expires).
    std::optional<QString> token;
    if (_impl->session)
        token = _impl->session->accessToken;
    const AliveGuard alive(this);
    co_await forgetSession();
    if (!alive || !token || token->isEmpty())
        co_return;
    if (service == ServiceSignOut::awaited) {
        co_await endSessionAtService(*token, timeoutMs);
        co_return;
    }
    spawn([](HostedAuthClient* client, QString ending, qint64 limitMs) -> QCoro::Task<void> {
        try {
            co_await client->endSessionAtService(std::move(ending), limitMs);
        } catch (...) {
            logCaughtFailure(logCategory("auth.session"), "ending the session at the sign-in service", QtInfoMsg);
        }
    }(this, *token, timeoutMs), "auth.signOut.service");
}

QCoro::Task<void> HostedAuthClient::endSessionAtService(QString token, qint64 timeoutMs)
{
    const AliveGuard alive(this);
    // With a limit, the wait and the request share it: a service out of reach costs no more than before.
    const qint64 waitMs = timeoutMs > 0 ? timeoutMs / 2 : kSignOutInFlightWaitMs;
    QElapsedTimer waited;
    waited.start();
    while (HttpTransport::requestsInFlightCarrying(token) > 0 && waited.elapsed() < waitMs) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (!alive)
            co_return;
    }
    const qint64 callMs = timeoutMs > 0 ? std::max<qint64>(timeoutMs - waited.elapsed(), timeoutMs / 2) : 0;
    try {
        Answer answer = co_await call("POST", QStringLiteral("/logout"), QStringLiteral("scope=global"), std::nullopt,
                                      token, callMs);
        FreeLargeJsonOnPool<Json> freeAnswer(answer.body, answer.textBytes);
    } catch (const AuthApiError& error) {
        if (error.status() != 401 && error.status() != 403 && error.status() != 404)
            throw;
    }
}

const char* authChangeEventName(AuthChangeEvent event)
{
    switch (event) {
    case AuthChangeEvent::InitialSession: return "INITIAL_SESSION";
    case AuthChangeEvent::SignedIn: return "SIGNED_IN";
    case AuthChangeEvent::SignedOut: return "SIGNED_OUT";
    case AuthChangeEvent::TokenRefreshed: return "TOKEN_REFRESHED";
    case AuthChangeEvent::UserUpdated: return "USER_UPDATED";
    case AuthChangeEvent::PasswordRecovery: return "PASSWORD_RECOVERY";
    }
    return "";
}


} // namespace tolvik
