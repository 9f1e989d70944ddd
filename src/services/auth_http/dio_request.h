#pragma once

#include "services/backend/backend_api_exception.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"

#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <stdexcept>

namespace tolvik {

// Request values that the filters read or write.
inline constexpr const char* kSignedAsUserKey = "brisko.signed_as_user";
inline constexpr const char* kNoAutoRetryKey = "noAutoRetry";
inline constexpr const char* kRetryCountKey = "_retryCount";
inline constexpr const char* kAuthRetriedKey = "_authRetried";

// One request of a DioClient: the HTTP request (its URL may be relative to
// the client's base address) and the per-request values of the filters.
struct DioRequest
{
    HttpRequest http;
    QVariantMap extra;
    // Every status counts as an answer, not only 2xx.
    bool acceptAnyStatus = false;
    // Replaces the client's receive time-out for this request (a slow call).
    std::optional<qint64> receiveTimeoutMs;
    // The token the auth filter chose for this request's host; the send attaches it (in place of
    // the Authorization header the caller asked for auth with). None: the request's own headers go.
    std::optional<QString> bearer;
};

enum class DioErrorKind {
    ConnectTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse, // answered with a refused status
    Cancel,      // cancelled, or refused by a filter before sending
    ConnectionError,
    Unknown,
};

// A failed DioClient request. `response` is set for BadResponse; `error` is
// the underlying failure (a TransportError, SendWithheldException, ...) when
// there is one, and `message` its text. Its kind and status are decided as for
// every backend failure (BackendError::fromResponse / fromTransport).
class DioException : public BackendApiException
{
public:
    DioException(DioErrorKind kind, HttpRequest request, QString message, std::exception_ptr error = {},
                 std::optional<HttpResponse> response = std::nullopt, bool transportNotSent = false);
    // A refused answer whose failure the send decided already (its body read off the main thread).
    DioException(HttpRequest request, QString message, HttpResponse response, BackendError decided);

    DioErrorKind kind() const { return _kind; }
    const HttpRequest& request() const { return _request; }
    std::exception_ptr error() const { return _error; }
    const std::optional<HttpResponse>& response() const { return _response; }

    // True only when the backend cannot have taken the request: no answer, the
    // request did not follow redirects, and the failure came before sending.
    bool failedBeforeSend() const;

private:
    DioErrorKind _kind;
    HttpRequest _request;
    std::exception_ptr _error;
    std::optional<HttpResponse> _response;
    bool _transportNotSent;
};

} // namespace tolvik
