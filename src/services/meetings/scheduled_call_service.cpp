#include "services/meetings/scheduled_call_service.h"

#include "utils/json/json.h"

namespace tolvik {

ScheduledCallService::ScheduledCallService(BackendJsonClient client) : _client(std::move(client)) {}

ScheduledCallService& ScheduledCallService::instance()
{
    static ScheduledCallService service;
    return service;
}

QCoro::Task<ScheduledCall> ScheduledCallService::getScheduledCallById(QString id) const
{
    if (!BackendJsonClient::currentAccessToken())
        throw ScheduledCallError("User not authenticated");
    Json body;
    try {
        body = co_await _client.get(QStringLiteral("/scheduled-calls/") + BackendJsonClient::pathPart(id));
    } catch (const BackendApiException&) {
        throw ScheduledCallError("Scheduled call not found");
    }
    co_return ScheduledCall::fromJson(body);
}

} // namespace tolvik
