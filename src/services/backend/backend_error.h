#pragma once

#include "utils/json/json.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tolvik {

class TransportError;
struct HttpResponse;

// What went wrong with a backend call, in one range for every client. Callers branch on the kind;
// `code`, `message` and `details` are the backend's own (or this client's when no answer came).
enum class BackendErrorKind
{
    network,            // no answer: refused, unknown host, no network, cut off
    timeout,            // no answer in time (or the server said 408)
    unauthorised,       // 401, or no token to send
    forbidden,          // 403
    notFound,           // 404, and 410: what was asked for is not there (any more)
    conflict,           // 409
    preconditionFailed, // 412
    rateLimited,        // 429
    refused,            // any other 4xx, or a status no call expects
    invalid,            // 400 and 422: the request's values were not accepted
    server,             // 5xx
};

const char* backendErrorKindName(BackendErrorKind kind);
// The kind of an answered status that is not a success.
BackendErrorKind backendErrorKindOfStatus(int status);
// Any 2xx is success (204 as much as 200).
inline bool isBackendSuccess(int status)
{
    return status >= 200 && status <= 299;
}

struct BackendError
{
    BackendErrorKind kind = BackendErrorKind::server;
    std::optional<int> status; // none: no answer came
    QString code;              // the backend's, else "http_<status>", "network_error", "not_authenticated"
    QString message;           // shown to the user unchanged
    Json details = Json::object();
    // How long the server asked us to wait: a "Retry-After" of whole seconds, else a "retry_after"
    // number in the body; at most 60 s.
    std::optional<qint64> retryAfterMs;

    // Worth repeating later without a change: no answer, rate limited, or the server failed.
    bool isRetryable() const;
    // What was asked for is out of this user's reach now: not there (404, 410) or no longer
    // theirs to see (403). A list drops it rather than showing a failure.
    bool isGoneFromView() const;
    // The service knew it and it has run out or been removed for good (410), not merely unknown.
    bool isExpired() const;
    // The backend's own words for a request it answered and refused (a 4xx), none when it gave
    // none: what a screen shows in place of its own failure text.
    std::optional<QString> refusalMessage() const;

    // An answered status and its decoded body (JSON, a text, or null when empty).
    static BackendError fromAnswer(int status, const Json& body, QByteArrayView retryAfterHeader = {});
    // An answer as it came: the body is decoded here (a body that is not JSON counts as text).
    static BackendError fromResponse(const HttpResponse& response);
    static BackendError fromTransport(const TransportError& failure);
    static BackendError notAuthenticated();
    // Parts named by the caller; the kind follows the status, and without one "not_authenticated"
    // is unauthorised, anything else no answer.
    static BackendError of(std::optional<int> status, QString code, QString message, Json details = Json::object());

    // Whole seconds in a "Retry-After" header, capped at 60 s; none when absent, zero or not digits.
    static std::optional<qint64> retryAfterFromHeader(QByteArrayView header);
};

} // namespace tolvik
