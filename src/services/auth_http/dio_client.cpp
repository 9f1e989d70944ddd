#include "services/auth_http/dio_client.h"

#include "core/auth/jwt_claims.h"

#include "services/auth_http/send_withheld_exception.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/token_refresh.h"
#include "services/backend/backend_request.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/json/large_json.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QUrlQuery>

namespace tolvik {

namespace {

[[nodiscard]] QCoro::Task<void> dioClientSleep(qint64 ms)
{
    Completer<void> done;
    Scheduler::instance().singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

bool dioClientHasHeader(const HttpRequest& request, QByteArrayView name)
{
    for (const auto& header : request.headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void dioClientRemoveHeader(HttpRequest& request, QByteArrayView name)
{
    request.headers.removeIf([name](const QPair<QByteArray, QByteArray>& header) {
        return QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0;
    });
}

DioException dioClientFromTransport(const TransportError& error, const HttpRequest& request)
{
    DioErrorKind kind = DioErrorKind::Unknown;
    switch (error.kind()) {
    case TransportErrorKind::Timeout:
        kind = error.failedBeforeSending() ? DioErrorKind::ConnectTimeout : DioErrorKind::ReceiveTimeout;
        break;
    case TransportErrorKind::ConnectionRefused:
    case TransportErrorKind::HostNotFound:
    case TransportErrorKind::NetworkUnreachable:
    case TransportErrorKind::RemoteClosed:
    case TransportErrorKind::Proxy:
        kind = DioErrorKind::ConnectionError;
        break;
    case TransportErrorKind::Tls:
        kind = DioErrorKind::BadCertificate;
        break;
    case TransportErrorKind::Cancelled:
        kind = DioErrorKind::Cancel;
        break;
    default:
        kind = DioErrorKind::Unknown;
        break;
    }
    return DioException(kind, request, error.message(), std::make_exception_ptr(error), std::nullopt,
                        error.failedBeforeSending());
}

bool dioClientBearerTransportAllowed(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https")
           || (scheme == QLatin1String("http") && HttpTransport::isLoopbackHost(url.host()));
}

DioException dioClientNoToken(const HttpRequest& request)
{
    return DioException(DioErrorKind::Cancel, request, QStringLiteral("No usable access token"),
                        std::make_exception_ptr(std::runtime_error("No usable access token")));
}

} // namespace

namespace {

// An answer decides by its status and body, a transport failure by its kind; a request refused
// here (no token, withheld) was not sent.
BackendError dioFailure(const QString& message, const std::exception_ptr& error,
                        const std::optional<HttpResponse>& response)
{
    BackendError decided;
    if (response) {
        decided = BackendError::fromResponse(*response);
    } else if (const auto* transport = failureAs<TransportError>(error)) {
        decided = BackendError::fromTransport(*transport);
    } else {
        decided = BackendError::notAuthenticated();
        decided.code = QStringLiteral("not_sent");
    }
    decided.message = message;
    return decided;
}

} // namespace

namespace {

BackendError dioDecidedFailure(BackendError decided, const QString& message)
{
    decided.message = message;
    return decided;
}

} // namespace

DioException::DioException(HttpRequest request, QString message, HttpResponse response, BackendError decided)
    : BackendApiException(dioDecidedFailure(std::move(decided), message), message.toStdString()),
      _kind(DioErrorKind::BadResponse), _request(std::move(request)), _response(std::move(response)),
      _transportNotSent(false)
{
}

DioException::DioException(DioErrorKind kind, HttpRequest request, QString message, std::exception_ptr error,
                           std::optional<HttpResponse> response, bool transportNotSent)
    : BackendApiException(dioFailure(message, error, response), message.toStdString()), _kind(kind),
      _request(std::move(request)), _error(std::move(error)), _response(std::move(response)),
      _transportNotSent(transportNotSent)
{
}

bool DioException::failedBeforeSend() const
{
    if (_response || _request.followRedirects)
        return false;
    switch (_kind) {
    case DioErrorKind::ConnectTimeout:
        return true;
    case DioErrorKind::ConnectionError:
    case DioErrorKind::Unknown:
        return _transportNotSent;
    default:
        return false;
    }
}

QCoro::Task<void> DioInterceptor::onRequest(DioRequest&)
{
    co_return;
}

QCoro::Task<std::optional<HttpResponse>> DioInterceptor::onError(std::shared_ptr<DioRequest>, const DioException&)
{
    co_return std::nullopt;
}

DioClient::DioClient(DioOptions options, HttpTransport* transport) : _options(std::move(options)), _transport(transport)
{
}

DioClient::~DioClient() = default;

HttpTransport& DioClient::transport() const
{
    return _transport ? *_transport : HttpTransport::instance();
}

void DioClient::addInterceptor(std::shared_ptr<DioInterceptor> interceptor)
{
    _interceptors.push_back(std::move(interceptor));
}

QCoro::Task<HttpResponse> DioClient::fetch(DioRequest request)
{
    // Without a base of its own, the backend's current address.
    if (request.http.url.isRelative()) {
        const QUrl base = _options.baseUrl.isValid() ? _options.baseUrl : authBackendUrl();
        request.http.url = base.resolved(request.http.url);
    }
    request.http.connectTimeoutMs = std::min(request.http.connectTimeoutMs, _options.connectTimeoutMs);
    request.http.receiveTimeoutMs = request.receiveTimeoutMs
                                        ? *request.receiveTimeoutMs
                                        : std::min(request.http.receiveTimeoutMs, _options.receiveTimeoutMs);
    co_return co_await dispatch(std::make_shared<DioRequest>(std::move(request)));
}

QCoro::Task<HttpResponse> DioClient::dispatch(std::shared_ptr<DioRequest> request)
{
    // Held here, not read from the client after a wait: a client dropped while
    // its request is out must not be touched when the answer comes.
    const std::vector<std::shared_ptr<DioInterceptor>> interceptors = _interceptors;
    HttpTransport& sender = transport();
    for (const auto& interceptor : interceptors)
        co_await interceptor->onRequest(*request);

    std::optional<DioException> failure;
    try {
        // Named, not a conditional temporary inside the co_await: clang 14 may destroy such a
        // temporary twice across the suspension.
        BackendBearer bearer = request->bearer ? BackendBearer::checkedHost(*request->bearer) : BackendBearer::none();
        BackendReply reply = co_await sendBackendRequest(sender, request->http, std::move(bearer));
        if (request->acceptAnyStatus || !reply.failure)
            co_return std::move(reply.response);
        const QString message = QStringLiteral("Request failed (%1)").arg(reply.response.status);
        failure.emplace(request->http, message, std::move(reply.response), std::move(*reply.failure));
    } catch (const TransportError& error) {
        failure.emplace(dioClientFromTransport(error, request->http));
    }

    for (const auto& interceptor : interceptors) {
        std::optional<DioException> replaced;
        try {
            if (auto settled = co_await interceptor->onError(request, *failure))
                co_return std::move(*settled);
        } catch (const DioException& error) {
            replaced.emplace(error);
        }
        if (replaced)
            failure.emplace(*replaced);
    }
    throw *failure;
}

AuthInterceptor::AuthInterceptor(DioClient* client, TokenSource tokenSource, Refresher refresher)
    : _client(client), _tokenSource(std::move(tokenSource)), _refresher(std::move(refresher))
{
}

QCoro::Task<void> AuthInterceptor::onRequest(DioRequest& request)
{
    HttpRequest& http = request.http;
    if (!dioClientHasHeader(http, "Authorization"))
        co_return;
    if (!isBackendUri(http.url)) {
        dioClientRemoveHeader(http, "Authorization");
        request.bearer.reset();
        co_return;
    }
    // A token never crosses plain http, except to this machine.
    if (!dioClientBearerTransportAllowed(http.url))
        throw dioClientNoToken(http);
    std::optional<QString> token;
    bool failed = false;
    try {
        token = co_await _tokenSource();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed || !isUsableAccessToken(token))
        throw dioClientNoToken(http);
    const QVariant signedAs = request.extra.value(QLatin1String(kSignedAsUserKey));
    if (signedAs.typeId() == QMetaType::QString && jwtSubject(*token).value_or(QString()) != signedAs.toString()) {
        throw DioException(DioErrorKind::Cancel, http, QStringLiteral("SendWithheldException"),
                           std::make_exception_ptr(SendWithheldException()));
    }
    request.bearer = *token;
}

QCoro::Task<std::optional<HttpResponse>> AuthInterceptor::onError(std::shared_ptr<DioRequest> request,
                                                                  const DioException& error)
{
    const auto& response = error.response();
    if (!response || response->status != 401)
        co_return std::nullopt;
    if (!dioClientHasHeader(request->http, "Authorization") || !isBackendUri(request->http.url))
        co_return std::nullopt;
    const QUrl finalUrl = response->url.isEmpty() ? request->http.url : request->http.url.resolved(response->url);
    if (!isBackendUri(finalUrl))
        co_return std::nullopt;
    if (request->extra.value(QLatin1String(kAuthRetriedKey)).toBool())
        co_return std::nullopt;

    std::optional<AuthResponse> answer;
    try {
        answer = co_await _refresher();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!answer || !answer->session || answer->session->accessToken.isEmpty())
        co_return std::nullopt;
    request->bearer = answer->session->accessToken;
    request->extra.insert(QLatin1String(kAuthRetriedKey), true);
    co_return co_await _client->dispatch(request);
}

RetryInterceptor::RetryInterceptor(DioClient* client, int maxRetries, qint64 baseDelayMs)
    : _client(client), _maxRetries(maxRetries), _baseDelayMs(baseDelayMs)
{
}

QCoro::Task<std::optional<HttpResponse>> RetryInterceptor::onError(std::shared_ptr<DioRequest> request,
                                                                   const DioException& error)
{
    const int attempt = request->extra.value(QLatin1String(kRetryCountKey)).toInt();
    bool mayRepeat = error.failedBeforeSend();
    if (!mayRepeat && !request->extra.value(QLatin1String(kNoAutoRetryKey)).toBool()) {
        switch (error.kind()) {
        case DioErrorKind::ConnectTimeout:
        case DioErrorKind::SendTimeout:
        case DioErrorKind::ReceiveTimeout:
        case DioErrorKind::ConnectionError:
            mayRepeat = true;
            break;
        case DioErrorKind::BadResponse:
            mayRepeat = error.response() && error.response()->status >= 500;
            break;
        default:
            break;
        }
    }
    if (attempt >= _maxRetries || !mayRepeat)
        co_return std::nullopt;
    co_await dioClientSleep(_baseDelayMs * (qint64(1) << attempt));
    request->extra.insert(QLatin1String(kRetryCountKey), attempt + 1);
    co_return co_await _client->dispatch(request);
}

DioTokens DioTokens::of(HostedAuthClient& client)
{
    // Read through a guard: a client gone before a request leaves it without a token.
    const QPointer<HostedAuthClient> guarded(&client);
    DioTokens tokens;
    tokens.current = [guarded]() -> std::optional<QString> {
        const std::optional<AuthSession> session = guarded ? guarded->currentSession() : std::nullopt;
        return session ? std::optional<QString>(session->accessToken) : std::nullopt;
    };
    tokens.fresh = [guarded]() -> QCoro::Task<std::optional<QString>> {
        if (!guarded)
            co_return std::nullopt;
        co_return co_await getValidAccessToken(*guarded);
    };
    tokens.refresh = [guarded]() -> QCoro::Task<std::optional<AuthResponse>> {
        if (!guarded)
            co_return std::nullopt;
        co_return co_await refreshSessionSingleFlight(*guarded);
    };
    return tokens;
}

DioTokens DioTokens::over(TokenTask fresh, TokenTask refreshed, CurrentToken current)
{
    DioTokens tokens;
    tokens.current = std::move(current);
    tokens.fresh = fresh ? std::move(fresh) : TokenTask([]() -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    });
    tokens.refresh = [refreshed = std::move(refreshed)]() -> QCoro::Task<std::optional<AuthResponse>> {
        if (!refreshed)
            co_return std::nullopt;
        const std::optional<QString> token = co_await refreshed();
        if (!token || token->isEmpty())
            co_return std::nullopt;
        AuthResponse answer;
        answer.session = AuthSession();
        answer.session->accessToken = *token;
        co_return answer;
    };
    return tokens;
}

DioTokens DioTokens::none()
{
    return over({}, {});
}

std::optional<QString> DioTokens::currentToken() const
{
    std::optional<QString> token = current ? current() : std::nullopt;
    if (!token || token->isEmpty())
        return std::nullopt;
    return token;
}

std::shared_ptr<AuthInterceptor> sessionAuthInterceptor(DioClient* client, DioTokens tokens)
{
    return std::make_shared<AuthInterceptor>(client, std::move(tokens.fresh), std::move(tokens.refresh));
}

std::unique_ptr<DioClient> signedDio(DioOptions options, DioTokens tokens)
{
    auto client = std::make_unique<DioClient>(std::move(options));
    client->addInterceptor(sessionAuthInterceptor(client.get(), std::move(tokens)));
    return client;
}

DioRequest signedDioRequest(QByteArray method, const QString& path, const QList<QPair<QString, QString>>& query,
                            std::optional<QByteArray> jsonBody)
{
    DioRequest request;
    request.http.method = std::move(method);
    QUrl url(path);
    if (!query.isEmpty()) {
        QUrlQuery urlQuery;
        for (const auto& [key, value] : query)
            urlQuery.addQueryItem(key, value);
        url.setQuery(urlQuery);
    }
    request.http.url = url;
    request.http.setHeader("Authorization", QByteArray());
    if (jsonBody) {
        request.http.setHeader("Content-Type", "application/json");
        request.http.body = std::move(*jsonBody);
    }
    return request;
}


} // namespace tolvik
