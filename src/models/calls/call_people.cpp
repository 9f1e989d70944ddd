#include "models/calls/call_people.h"

#include "utils/json/json_read.h"

namespace tolvik {

namespace {

// Text, or none for absent or null; std::invalid_argument for another kind.
std::optional<QString> textOrNull(const Json& object, const char* key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw std::invalid_argument(std::string(key) + " is not text");
    return QString::fromStdString(value->get<std::string>());
}

const Json* listOrNull(const Json& object, const char* key)
{
    const Json* value = JsonRead::field(object, key);
    if (value && !value->is_array())
        throw std::invalid_argument(std::string(key) + " is not a list");
    return value;
}

} // namespace

std::optional<CallGuest> CallGuest::fromJson(const Json& element)
{
    const std::optional<QString> id = JsonRead::text(element, "request_id");
    if (!id || id->isEmpty())
        return std::nullopt;
    QString name = JsonRead::text(element, "name").value_or(QString());
    if (name.isEmpty())
        name = QStringLiteral("Guest");
    return CallGuest{*id, name};
}

CreateCallInvitesResult CreateCallInvitesResult::fromReply(const Json& reply)
{
    CreateCallInvitesResult result;
    if (!reply.is_object())
        return result;
    listOrNull(reply, "sent");
    if (const Json* failed = listOrNull(reply, "failed"))
        result.failed = JsonRead::stringList(*failed);
    if (const Json* links = listOrNull(reply, "links")) {
        for (const Json& link : JsonRead::objectList(*links)) {
            textOrNull(link, "email");
            result.links.append(CallInviteLink{textOrNull(link, "url").value_or(QString())});
        }
    }
    return result;
}

QString joinRequestSourceName(JoinRequestSource source)
{
    return source == JoinRequestSource::meeting ? QStringLiteral("meeting") : QStringLiteral("invite");
}

QString joinRequestSourceSegment(JoinRequestSource source)
{
    return source == JoinRequestSource::meeting ? QStringLiteral("scheduled-calls") : QStringLiteral("call-invites");
}

PendingJoinRequest PendingJoinRequest::fromJson(const Json& object)
{
    PendingJoinRequest request;
    request.id = textOrNull(object, "id").value_or(QString());
    request.scheduledCallId = textOrNull(object, "scheduled_call_id").value_or(QString());
    request.sessionId = textOrNull(object, "session_id");
    request.userId = textOrNull(object, "user_id").value_or(QString());
    request.userName = textOrNull(object, "user_name").value_or(QStringLiteral("Guest"));
    request.userEmail = textOrNull(object, "user_email");
    request.status = textOrNull(object, "status").value_or(QStringLiteral("pending"));
    request.createdAt = textOrNull(object, "created_at");
    return request;
}

QString PendingJoinRequest::toString() const
{
    return QStringLiteral("PendingJoinRequest(") + id + QStringLiteral(", ") + userName + QStringLiteral(", ") + status
         + QLatin1Char(')');
}

QList<PendingJoinRequest> pendingJoinRequestsOf(const Json& reply)
{
    const Json* rows = nullptr;
    if (reply.is_array())
        rows = &reply;
    else if (const Json* requests = JsonRead::field(reply, "requests"); requests && requests->is_array())
        rows = requests;
    QList<PendingJoinRequest> requests;
    if (!rows)
        return requests;
    for (const Json& row : JsonRead::objectList(*rows))
        requests.append(PendingJoinRequest::fromJson(row));
    return requests;
}

} // namespace tolvik
