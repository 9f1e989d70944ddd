#pragma once

#include "services/backend/backend_api_exception.h"
#include "services/backend/pre_send_failure.h"
#include "services/http/http_request.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class HttpTransport;

// What a call sends: nothing, a JSON value, or a multipart form (uploads).
class BackendRequestBody
{
public:
    BackendRequestBody() = default;
    BackendRequestBody(Json json) : _json(std::move(json)) {} // NOLINT: a JSON value is a body

    static BackendRequestBody multipart(QList<HttpMultipartPart> parts);
    // JSON text built by the caller (a large one, encoded off the main thread), sent unchanged.
    static BackendRequestBody jsonText(QByteArray text);

    bool isMultipart() const { return _isMultipart; }
    const std::optional<Json>& json() const { return _json; }
    const std::optional<QByteArray>& text() const { return _text; }
    const QList<HttpMultipartPart>& parts() const { return _parts; }

private:
    std::optional<Json> _json;
    std::optional<QByteArray> _text;
    QList<HttpMultipartPart> _parts;
    bool _isMultipart = false;
};

// An answer's body was not the shape the caller needs.
class JsonFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One call whose every answer the caller reads itself (statuses, headers): the task endpoints'
// ETags and refusals.
struct BackendExchange
{
    QByteArray method = "GET";
    QString path; // after the base path; variable segments through pathPart
    Json query;   // null values left out, a list repeats its key
    std::optional<Json> body;
    // Sent as given, after "Content-Type"; the bearer is placed by the transport.
    QList<QPair<QByteArray, QByteArray>> headers;
    bool jsonContentType = true;
    // A command that must leave once: not even a failure before sending is repeated.
    bool noAutoRetry = false;
};

// An answer of any status as it came.
struct BackendAnswer
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    Json body;                           // JSON, the text itself when not JSON, null when empty
    std::optional<BackendError> failure; // none for any 2xx

    bool isSuccess() const { return !failure; }
    // The first value of the header (case-insensitive); empty when absent.
    QByteArray header(QByteArrayView name) const;
};

// The current access token of the signed-in session, read afresh at every call;
// nothing when signed out.
using AccessTokenSource = std::function<std::optional<QString>()>;

// Feature services' way to the backend's JSON API: one instance per service,
// no state between calls. A call answers the decoded body of a 2xx answer
// (null for an empty body) or throws BackendApiException. Only failures before
// the request left the machine are repeated; tokens are never refreshed here.
class BackendJsonClient
{
public:
    static constexpr qint64 kConnectTimeoutMs = 15000;
    static constexpr qint64 kDefaultReceiveTimeoutMs = 30000;

    // Speaks with `tokens`, read afresh at every call: the credentials of the account session that
    // made the client in the app, the test's sign-in in tests.
    explicit BackendJsonClient(AccessTokenSource tokens, QString basePath = QStringLiteral("/api/v1"),
                               qint64 receiveTimeoutMs = kDefaultReceiveTimeoutMs,
                               qint64 connectTimeoutMs = kConnectTimeoutMs);

    // A client of nobody (made before sign-in, or standing in while signed out): every call fails
    // as not signed in and nothing is sent.
    static BackendJsonClient signedOut(QString basePath = QStringLiteral("/api/v1"),
                                       qint64 receiveTimeoutMs = kDefaultReceiveTimeoutMs,
                                       qint64 connectTimeoutMs = kConnectTimeoutMs);

    const QString& basePath() const { return _basePath; }
    qint64 receiveTimeoutMs() const { return _receiveTimeoutMs; }
    qint64 connectTimeoutMs() const { return _connectTimeoutMs; }

    // `path` follows the base path and begins with "/"; every variable segment
    // goes through pathPart. Query entries whose value is null are left out.
    [[nodiscard]] QCoro::Task<Json> get(QString path, Json query = Json()) const;
    [[nodiscard]] QCoro::Task<Json> post(QString path, BackendRequestBody body = {}) const;
    [[nodiscard]] QCoro::Task<Json> put(QString path, BackendRequestBody body = {}) const;
    [[nodiscard]] QCoro::Task<Json> patch(QString path, Json body, Json query = Json()) const;
    // DELETE; a given receive time-out replaces the client's for this call.
    [[nodiscard]]
    QCoro::Task<Json> del(QString path, Json query = Json(), std::optional<qint64> receiveTimeoutMs = {}) const;
    // A delete that gives up once `totalTimeoutMs` have passed, connecting included.
    [[nodiscard]] QCoro::Task<Json> delWithin(QString path, Json query, qint64 totalTimeoutMs) const;

    // Any status comes back as an answer; only a failure before an answer throws (as
    // BackendApiException, like every call).
    [[nodiscard]] QCoro::Task<BackendAnswer> exchange(BackendExchange call) const;

    // What a refused answer means for the caller (status and decoded body,
    // null when there was none).
    static BackendApiException refusal(int status, const Json& body);

    // The only way a variable value enters a URL path: refuses "", "." and ".."
    // and anything holding "/" with a 404 "not_found" (nothing is sent), else
    // percent-encodes it as a URI component.
    static QString pathPart(const QString& segment);

    // The same client speaking through `transport` rather than the process's (a fixture's fixed
    // answers); the transport outlives the client.
    [[nodiscard]] BackendJsonClient over(HttpTransport& transport) &&;

    const AccessTokenSource& tokens() const { return _tokens; }
    // The token a call made now would carry; none when signed out.
    std::optional<QString> currentToken() const;

private:
    AccessTokenSource _tokens; // empty: never signed in
    QString _basePath;
    qint64 _receiveTimeoutMs;
    qint64 _connectTimeoutMs;
    HttpTransport* _transport = nullptr; // none: the process's
};

// A copy of the value when it is an object; JsonFormatError("expected a JSON
// object") otherwise.
Json jsonObject(const Json& value);
// The same for a value the caller is done with: moved, not copied (a long answer stays one tree).
Json jsonObject(Json&& value);
// The value under "data" of an object; null when absent or not an object.
Json envelopeData(const Json& value);

} // namespace tolvik
