#include "services/backend/backend_request.h"

#include "services/http/http_transport.h"

#include <stdexcept>

namespace tolvik {

QCoro::Task<HttpResponse> sendAsAccount(HttpTransport& transport, HttpRequest request, std::optional<QString> token,
                                        std::function<void()> refuseUnsigned)
{
    if (!token || token->isEmpty()) {
        if (refuseUnsigned)
            refuseUnsigned();
        throw std::logic_error("a request without a token must be refused");
    }
    request.bearerToken = *token;
    co_return co_await transport.send(std::move(request));
}

} // namespace tolvik
