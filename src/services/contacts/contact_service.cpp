#include "services/contacts/contact_service.h"

#include "services/backend/backend_json_client.h"
#include "services/auth_http/api_error_message.h"
#include "utils/async/async_errors.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <string>
#include <utility>

namespace tolvik {

namespace {

std::optional<QString> contactRefusalSentence(const QString& code)
{
    static const std::pair<const char*, const char*> sentences[] = {
        {"cannot_contact_self", "You can't send a contact request to yourself."},
        {"person_not_found", "This person could not be found."},
        {"not_a_member", "You're not a member of this workspace."},
        {"not_accepting", "This person isn't accepting contact requests from you."},
        {"already_pending", "A request to this person is already pending."},
        {"already_connected", "You're already connected with this person."},
    };
    for (const auto& [known, sentence] : sentences) {
        if (code == QLatin1String(known))
            return QString::fromUtf8(sentence);
    }
    return std::nullopt;
}

} // namespace

ContactService::ContactService(std::function<std::optional<QString>()> tokens) : _tokens(std::move(tokens)) {}

QCoro::Task<IncomingContactRequests> ContactService::getIncomingRequests()
{
    const BackendJsonClient client(_tokens);
    Json answered = co_await client.get(QStringLiteral("/contacts/requests"));
    // Read and freed on the pool: a long answer copied and torn down here held the main thread.
    auto reading = runOnPool([answered = std::move(answered)]() mutable {
        const Json reply = jsonObject(std::move(answered));
        IncomingContactRequests result;
        for (const Json& entry : JsonRead::objectList(reply, "requests"))
            result.requests.append(ContactRequest::fromJson(entry));
        result.pendingCount = JsonRead::integer(reply, "pending_count").value_or(result.requests.size());
        return result;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<ContactRefusal>> ContactService::sendContactRequest(QString message,
                                                                                std::optional<QString> teamId,
                                                                                QString toUserId)
{
    Json body = Json::object();
    body["to_user_id"] = toUserId.toStdString();
    if (teamId)
        body["team_id"] = teamId->toStdString();
    const QString trimmed = message.trimmed();
    if (!trimmed.isEmpty())
        body["message"] = trimmed.toStdString();
    try {
        const BackendJsonClient client(_tokens);
        co_await client.post(QStringLiteral("/contacts/requests"), std::move(body));
    } catch (...) {
        co_return contactRefusal(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ContactService::answerRequest(QString requestId, bool accept)
{
    const BackendJsonClient client(_tokens);
    const QString path
        = QStringLiteral("/contacts/requests/") + BackendJsonClient::pathPart(requestId) + QStringLiteral("/answer");
    Json body = Json::object();
    body["answer"] = accept ? "accept" : "decline";
    const Json answered = co_await client.post(path, std::move(body));
    const Json reply = jsonObject(answered);
    co_return JsonRead::text(reply, "chat_room_id");
}

ContactRefusal ContactService::contactRefusal(const std::exception& error)
{
    if (const auto* refused = dynamic_cast<const BackendApiException*>(&error)) {
        if (std::optional<QString> sentence = contactRefusalSentence(refused->code()))
            return ContactRefusal{*sentence};
    }
    return ContactRefusal{apiErrorMessage(error)};
}

ContactRefusal ContactService::contactRefusal(const std::exception_ptr& error)
{
    // Not a standard failure: the general text.
    if (const std::exception* caught = failureAs<std::exception>(error))
        return contactRefusal(*caught);
    return ContactRefusal{apiErrorMessage(error)};
}

} // namespace tolvik
