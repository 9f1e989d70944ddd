#include "services/backend/kept_write.h"

#include <utility>

namespace tolvik {

QCoro::Task<std::optional<Json>> sendKeptWrite(KeptWriteSend keep, BackendJsonClient client, KeptWrite write)
{
    write.basePath = client.basePath();
    if (!keep || !client.currentToken()) {
        // Not kept (or signed out): the client's own call, its failures as they are.
        Json body = write.body.value_or(Json());
        if (write.method == "PATCH")
            co_return co_await client.patch(std::move(write.path), std::move(body), std::move(write.query));
        if (write.method == "PUT")
            co_return co_await client.put(std::move(write.path), std::move(body));
        if (write.method == "DELETE")
            co_return co_await client.del(std::move(write.path), std::move(write.query));
        co_return co_await client.post(std::move(write.path),
                                       write.body ? BackendRequestBody(std::move(body)) : BackendRequestBody());
    }
    const std::optional<BackendAnswer> answer = co_await keep(std::move(write));
    if (!answer)
        co_return std::nullopt;
    if (!isBackendSuccess(answer->status))
        throw BackendJsonClient::refusal(answer->status, answer->body);
    co_return answer->body;
}

} // namespace tolvik
