#pragma once

#include "services/agents/agent_task_service.h"
#include "services/auth_http/dio_client.h"

#include <functional>
#include <memory>
#include <optional>

namespace tolvik::test {

// An AgentTaskService whose signed client takes its token from `token`
// (none: refused before sending, as without a session) and never refreshes.
inline std::unique_ptr<AgentTaskService> agentTaskServiceWithToken(std::function<std::optional<QString>()> token)
{
    DioOptions options;
    options.connectTimeoutMs = AgentTaskService::kConnectTimeoutMs;
    options.receiveTimeoutMs = AgentTaskService::kReceiveTimeoutMs;
    auto client = std::make_unique<DioClient>(options);
    DioClient* raw = client.get();
    client->addInterceptor(std::make_shared<AuthInterceptor>(
        raw,
        [token]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> current = token();
            co_return current;
        },
        []() -> QCoro::Task<std::optional<AuthResponse>> { co_return std::nullopt; }));
    return std::make_unique<AgentTaskService>(std::move(client));
}

} // namespace tolvik::test
