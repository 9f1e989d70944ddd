#pragma once

#include "services/auth/auth_session.h"
#include "services/auth_http/dio_request.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class DioClient;
class HttpTransport;

struct DioOptions
{
    QUrl baseUrl; // relative request URLs resolve against it
    qint64 connectTimeoutMs = 15000;
    qint64 receiveTimeoutMs = 30000;
    qint64 sendTimeoutMs = 15000;
};

// A request filter. onRequest may change the request or refuse it by throwing
// a DioException (refusals skip the error filters). onError answers a
// response to settle the failure, nothing to pass it on, or throws a
// DioException that replaces it for the filters after it.
class DioInterceptor
{
public:
    virtual ~DioInterceptor() = default;
    [[nodiscard]] virtual QCoro::Task<void> onRequest(DioRequest& request);
    [[nodiscard]] virtual QCoro::Task<std::optional<HttpResponse>> onError(std::shared_ptr<DioRequest> request,
                                                                           const DioException& error);
};

// An HTTP client over HttpTransport with request filters run in order.
class DioClient
{
public:
    explicit DioClient(DioOptions options = {}, HttpTransport* transport = nullptr);
    ~DioClient();

    const DioOptions& options() const { return _options; }
    void addInterceptor(std::shared_ptr<DioInterceptor> interceptor);

    // Throws DioException.
    [[nodiscard]] QCoro::Task<HttpResponse> fetch(DioRequest request);
    // Sends a request again with its values (the filters run again).
    [[nodiscard]] QCoro::Task<HttpResponse> dispatch(std::shared_ptr<DioRequest> request);

private:
    HttpTransport& transport() const;

    DioOptions _options;
    HttpTransport* _transport;
    std::vector<std::shared_ptr<DioInterceptor>> _interceptors;
};

// Puts a fresh token on requests to the backend, strips it from any other
// host, and repeats a request once after the backend answered 401.
class AuthInterceptor : public DioInterceptor
{
public:
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    using Refresher = std::function<QCoro::Task<std::optional<AuthResponse>>()>;

    AuthInterceptor(DioClient* client, TokenSource tokenSource, Refresher refresher);

    [[nodiscard]] QCoro::Task<void> onRequest(DioRequest& request) override;
    [[nodiscard]] QCoro::Task<std::optional<HttpResponse>> onError(std::shared_ptr<DioRequest> request,
                                                                   const DioException& error) override;

private:
    DioClient* _client;
    TokenSource _tokenSource;
    Refresher _refresher;
};

// Repeats time-outs, connection errors and 5xx answers after 500, 1000 and
// 2000 ms (waits on the process Scheduler).
class RetryInterceptor : public DioInterceptor
{
public:
    explicit RetryInterceptor(DioClient* client, int maxRetries = 3, qint64 baseDelayMs = 500);

    [[nodiscard]] QCoro::Task<std::optional<HttpResponse>> onError(std::shared_ptr<DioRequest> request,
                                                                   const DioException& error) override;

private:
    DioClient* _client;
    int _maxRetries;
    qint64 _baseDelayMs;
};

class HostedAuthClient;

// Where a signed client's tokens come from: the token as it is (whether the account has one now),
// a fresh one for each request, and the refresh after the backend refused one. Every maker passes
// the tokens of the account that owns the client; none() speaks for nobody.
struct DioTokens
{
    using CurrentToken = std::function<std::optional<QString>()>;
    CurrentToken current;
    AuthInterceptor::TokenSource fresh;
    AuthInterceptor::Refresher refresh;

    // The session of `client`, sharing its one refresh with every other caller of that client.
    static DioTokens of(HostedAuthClient& client);
    // An account's tokens: `fresh` for each request, `refreshed` (the sign-in's one shared
    // refresh) after a refusal, `current` as it is; a refresh that answers nothing gives up.
    using TokenTask = std::function<QCoro::Task<std::optional<QString>>()>;
    static DioTokens over(TokenTask fresh, TokenTask refreshed, CurrentToken current = {});
    // Nobody's: no token now, none for a request (a signed request is refused before it leaves).
    static DioTokens none();

    // `current` read now; none when it answers nothing or an empty text.
    std::optional<QString> currentToken() const;
};

// An auth filter bound to `client`, with those tokens.
std::shared_ptr<AuthInterceptor> sessionAuthInterceptor(DioClient* client, DioTokens tokens);
// A new client with those options and only the auth filter.
std::unique_ptr<DioClient> signedDio(DioOptions options, DioTokens tokens);

// A request for a signed client: `path` with the query's items in order, an
// empty Authorization header for the auth filter to fill in with the session's
// token (it refuses to send without one), and a JSON body when there is one.
DioRequest signedDioRequest(QByteArray method, const QString& path,
                            const QList<QPair<QString, QString>>& query = {},
                            std::optional<QByteArray> jsonBody = std::nullopt);

} // namespace tolvik
