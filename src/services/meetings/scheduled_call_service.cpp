#include "services/meetings/scheduled_call_service.h"

#include "utils/json/json.h"

namespace tolvik {

namespace {

// Built outside the coroutine: GCC 12 miscompiles brace lists inside coroutines.
Json scheduledCallsRoomQuery(const QString& roomId)
{
    return Json{{"chat_room_id", roomId.toStdString()}, {"upcoming_only", "true"}};
}

} // namespace

ScheduledCallService::ScheduledCallService(BackendJsonClient client) : _client(std::move(client)) {}

QCoro::Task<ScheduledCall> ScheduledCallService::getScheduledCallById(QString id) const
{
    if (!_client.currentToken())
        throw ScheduledCallError("User not authenticated");
    Json body;
    try {
        body = co_await _client.get(QStringLiteral("/scheduled-calls/") + BackendJsonClient::pathPart(id));
    } catch (const BackendApiException&) {
        throw ScheduledCallError("Scheduled call not found");
    }
    co_return ScheduledCall::fromJson(body);
}

QCoro::Task<QList<ScheduledCall>> ScheduledCallService::getScheduledCallsForRoom(QString roomId) const
{
    QList<ScheduledCall> meetings;
    if (!_client.currentToken())
        co_return meetings;
    try {
        const Json body = co_await _client.get(QStringLiteral("/scheduled-calls/"),
                                               scheduledCallsRoomQuery(roomId));
        if (!body.is_array())
            co_return meetings;
        for (const Json& item : body) {
            try {
                meetings.append(ScheduledCall::fromJson(item));
            } catch (const std::invalid_argument&) {
                // One unreadable meeting does not hide the others.
            }
        }
    } catch (const std::exception&) {
        meetings.clear();
    }
    co_return meetings;
}

} // namespace tolvik
