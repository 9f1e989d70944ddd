#include "services/calls/call_people_client.h"

#include "core/meetings/schedule_meeting_logic.h"
#include "models/chat/rooms/offered_member.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json_read.h"

#include <stdexcept>

namespace tolvik {

namespace {

bool isMissing(const BackendApiException& error)
{
    return error.kind() == BackendErrorKind::notFound || error.kind() == BackendErrorKind::forbidden;
}

} // namespace

CallPeopleClient::CallPeopleClient(std::function<std::optional<QString>()> tokens) : _tokens(std::move(tokens)) {}

QCoro::Task<CreateCallInvitesResult> CallPeopleClient::createCallInvites(QString callId, QStringList emails) const
{
    const BackendJsonClient client(_tokens);
    Json body = Json::object();
    body["call_id"] = callId.toStdString();
    body["emails"] = Json::array();
    for (const QString& email : emails)
        body["emails"].push_back(email.toStdString());
    const Json reply = co_await client.post(QStringLiteral("/call-invites"), BackendRequestBody(std::move(body)));
    try {
        co_return CreateCallInvitesResult::fromReply(reply);
    } catch (const std::invalid_argument& error) {
        throw JsonFormatError(error.what());
    }
}

QCoro::Task<QList<CallGuest>> CallPeopleClient::callGuests(QString callId) const
{
    const BackendJsonClient client(_tokens);
    const QString path = QStringLiteral("/call-invites/sessions/") + BackendJsonClient::pathPart(callId)
                       + QStringLiteral("/guests");
    Json reply;
    try {
        reply = co_await client.get(path);
    } catch (const BackendApiException& error) {
        if (isMissing(error))
            co_return QList<CallGuest>();
        throw;
    }
    QList<CallGuest> guests;
    for (const Json& element : JsonRead::objectList(reply)) {
        if (std::optional<CallGuest> guest = CallGuest::fromJson(element))
            guests.append(std::move(*guest));
    }
    co_return guests;
}

QCoro::Task<QList<PendingJoinRequest>> CallPeopleClient::pendingJoinRequests(QString callId,
                                                                              JoinRequestSource source) const
{
    const BackendJsonClient client(_tokens);
    QString path;
    Json query;
    if (source == JoinRequestSource::meeting) {
        path = QStringLiteral("/scheduled-calls/join-requests/pending");
        query = Json{{"session_id", callId.toStdString()}};
    } else {
        path = QStringLiteral("/call-invites/sessions/") + BackendJsonClient::pathPart(callId)
             + QStringLiteral("/join-requests");
    }
    Json reply;
    try {
        reply = co_await client.get(path, std::move(query));
    } catch (const BackendApiException& error) {
        if (isMissing(error))
            co_return QList<PendingJoinRequest>();
        throw;
    }
    try {
        co_return pendingJoinRequestsOf(reply);
    } catch (const std::invalid_argument& error) {
        throw JsonFormatError(error.what());
    }
}

QCoro::Task<void> CallPeopleClient::approveJoinRequest(QString requestId, JoinRequestSource source) const
{
    const BackendJsonClient client(_tokens);
    co_await client.post(QLatin1Char('/') + joinRequestSourceSegment(source) + QStringLiteral("/join-requests/")
                         + BackendJsonClient::pathPart(requestId) + QStringLiteral("/approve"));
}

QCoro::Task<void> CallPeopleClient::rejectJoinRequest(QString requestId, JoinRequestSource source) const
{
    const BackendJsonClient client(_tokens);
    co_await client.post(QLatin1Char('/') + joinRequestSourceSegment(source) + QStringLiteral("/join-requests/")
                         + BackendJsonClient::pathPart(requestId) + QStringLiteral("/reject"));
}

QList<ChatParticipant> callPeopleCandidates(const QList<InvitePerson>& found, const QString& query,
                                            const QList<InvitePerson>& members)
{
    QList<ChatParticipant> out;
    for (const InviteSuggestion& suggestion : inviteSuggestions({}, {}, found, query, members)) {
        if (suggestion.kind != InviteSuggestion::Kind::person)
            continue;
        out.append(offeredMember(suggestion.person.userId, suggestion.person.name, suggestion.person.avatarUrl));
    }
    return out;
}

} // namespace tolvik
