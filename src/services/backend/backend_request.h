#pragma once

#include "services/backend/backend_error.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class HttpTransport;

// Whose token a request carries, and who decides where it may go.
class BackendBearer
{
public:
    // The signed-in account's token. The transport places it, on the backend's own origins only
    // (HttpTransport::setTrustedHosts). Without a token nothing is sent: `refuseUnsigned` throws
    // the caller's own "not signed in".
    static BackendBearer account(std::optional<QString> token, std::function<void()> refuseUnsigned);
    // A token for a host the caller checked itself (Dio's auth filter, the hosted sign-in service),
    // sent in the request's own Authorization header, which never follows a redirect to another
    // origin. An empty token sends no header.
    static BackendBearer checkedHost(QString token);
    // No token of ours (a sign-in, a signed upload): the request goes with its own headers only.
    static BackendBearer none();

private:
    friend void attachBackendBearer(HttpRequest& request, const BackendBearer& bearer);
    enum class Placement { account, checkedHost, none };
    Placement _placement = Placement::none;
    std::optional<QString> _token;
    std::function<void()> _refuseUnsigned;
};

// Puts the bearer on the request (or refuses it, as BackendBearer::account says).
void attachBackendBearer(HttpRequest& request, const BackendBearer& bearer);

// One send's answer, any status, with its failure decided once: none for any 2xx, else
// BackendError::fromAnswer over the decoded body and the "Retry-After" header.
struct BackendReply
{
    HttpResponse response;
    std::optional<BackendError> failure;
    // The body of an answer that is not a success as decoded for `failure`: JSON, the text itself
    // when it is not JSON, null when empty. Null for a success (the caller reads that body).
    Json failureBody;
    qsizetype failureBodyBytes = 0; // the length of the text it was decoded from

    BackendReply() = default;
    BackendReply(BackendReply&&) = default;
    BackendReply& operator=(BackendReply&&) = default;
    BackendReply(const BackendReply&) = delete;
    BackendReply& operator=(const BackendReply&) = delete;
    // A long failure body is freed on the CPU pool, not where the reply ends.
    ~BackendReply();
};

// The one way a backend call leaves the machine: the bearer is attached here, the answer's failure
// is decided here (a large body is decoded on the CPU pool), and a lost request propagates as the
// transport's TransportError (BackendError::fromTransport tells what it means).
[[nodiscard]] QCoro::Task<BackendReply> sendBackendRequest(HttpTransport& transport, HttpRequest request,
                                                           BackendBearer bearer);

// The same send as the signed-in account, for callers that read every answer themselves (the chat
// service's requests): the answer comes back as it came, nothing decided.
[[nodiscard]] QCoro::Task<HttpResponse> sendAsAccount(HttpTransport& transport, HttpRequest request,
                                                      std::optional<QString> token,
                                                      std::function<void()> refuseUnsigned);

// A body decoded as a failure reads it: JSON when it is JSON, else the text itself; null when
// empty. From kLargeJsonBytes on it is parsed on the CPU pool.
[[nodiscard]] QCoro::Task<Json> decodeBackendBody(QByteArray body);

} // namespace tolvik
