#include "services/calls/call_backend_client.h"

#include "services/auth/process_sign_in.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

namespace tolvik {

QCoro::Task<std::optional<Json>> CallBackendClient::call(QString sessionId) const
{
    const BackendJsonClient client(process_sign_in::tokenSource());
    std::optional<Json> answer;
    try {
        answer = co_await client.get(QStringLiteral("/calls/") + BackendJsonClient::pathPart(sessionId));
    } catch (const BackendApiException& error) {
        if (error.status() != 404)
            throw;
    }
    if (!answer || !answer->is_object())
        co_return std::nullopt;
    co_return answer;
}

QCoro::Task<QList<SuggestedPerson>> CallBackendClient::suggestedPeople(QString roomId) const
{
    const BackendJsonClient client(process_sign_in::tokenSource());
    const Json answer = co_await client.get(QStringLiteral("/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                                            + QStringLiteral("/suggested-people"));
    QList<SuggestedPerson> people;
    const Json object = jsonObject(answer);
    const auto rows = object.find("people");
    if (rows == object.end() || !rows->is_array())
        co_return people;
    for (const Json& row : *rows) {
        if (!row.is_object())
            continue;
        if (std::optional<SuggestedPerson> person = SuggestedPerson::fromJson(row))
            people.append(std::move(*person));
    }
    co_return people;
}

QCoro::Task<void> CallBackendClient::dismissSuggestion(QString callId, QString userId) const
{
    const BackendJsonClient client(process_sign_in::tokenSource());
    const QString path = QStringLiteral("/calls/") + BackendJsonClient::pathPart(callId)
                         + QStringLiteral("/suggestions/dismiss");
    Json body = Json::object();
    body["user_id"] = userId.toStdString();
    co_await client.post(path, BackendRequestBody(std::move(body)));
}

QCoro::Task<void> CallBackendClient::renameSpeaker(QString callId, QString speaker, QString name, QString userId,
                                                   bool merge) const
{
    const BackendJsonClient client(process_sign_in::tokenSource());
    const QString path = QStringLiteral("/calls/") + BackendJsonClient::pathPart(callId)
                         + QStringLiteral("/speakers/rename");
    Json body = Json::object();
    body["speaker"] = speaker.toStdString();
    body["name"] = name.toStdString();
    body["user_id"] = userId.toStdString();
    body["merge"] = merge;
    co_await client.post(path, BackendRequestBody(std::move(body)));
}

} // namespace tolvik
