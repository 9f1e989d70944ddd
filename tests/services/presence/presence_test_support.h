#pragma once

#include "../../../devbackend/src/gateway.h"
#include "core/config/app_constants.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace tolvik::test {

// One signed-in account's gateway facade over the in-process stand-in.
inline std::unique_ptr<ChatGateway> presenceTestGateway(DevBackendFixture& backend, const DevBackendAccount& account)
{
    auto gateway = std::make_unique<ChatGateway>([&backend, token = account.accessToken](
                                                     const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [token]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    });
    gateway->setUserIdSource([id = account.userId] { return std::optional<QString>(id); });
    return gateway;
}

// The "user_ids" of each logged request to the path, in order.
inline std::vector<Json> presenceTestIdLists(DevBackendFixture& backend, const QString& path)
{
    std::vector<Json> out;
    for (const auto& request : backend->requestsTo(path, "POST"))
        out.push_back(Json::parse(request.body.toStdString()).value("user_ids", Json()));
    return out;
}

// The "sub" and "unsub" frames the account sent, as "sub presence:u1".
inline std::vector<std::string> presenceTestTopicOps(DevBackendFixture& backend, const QString& userId)
{
    std::vector<std::string> out;
    for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
        const std::string op = frame.value("op", "");
        if (user != userId || (op != "sub" && op != "unsub"))
            continue;
        for (const Json& topic : frame["topics"]) {
            const std::string name = topic.get<std::string>();
            if (name.rfind("presence:", 0) == 0)
                out.push_back(op + " " + name);
        }
    }
    return out;
}

} // namespace tolvik::test
