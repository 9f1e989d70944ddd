#pragma once

#include "services/http/http_request.h"
#include "services/http/http_response.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class HttpTransport;

// The one way a backend call leaves the machine as the signed-in account (the JSON client's calls
// and the chat service's requests): the token goes to the transport, which decides where a bearer
// may go, and with no token nothing is sent: `refuseUnsigned` throws the caller's own "not signed
// in". The answer comes back as it came, any status; what a refusal means is
// BackendError::fromAnswer's / fromResponse's, what a lost request means BackendError::fromTransport's
// (a TransportError propagates).
[[nodiscard]] QCoro::Task<HttpResponse> sendAsAccount(HttpTransport& transport, HttpRequest request,
                                                      std::optional<QString> token,
                                                      std::function<void()> refuseUnsigned);

} // namespace tolvik
