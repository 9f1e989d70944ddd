#include "services/calls/supabase_call_service.h"

#include "services/auth/hosted_auth_client.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <stdexcept>

namespace tolvik {

namespace {

SupabaseCallService*& supabaseCallServiceOverride()
{
    static SupabaseCallService* service = nullptr;
    return service;
}

bool supabaseCallIsBusyRefusal(const BackendApiException& error)
{
    static const QString busy = QStringLiteral("caller_already_in_a_call");
    return error.status() == 409
        && (error.code() == busy || JsonRead::text(error.details(), "reason").value_or(QString()) == busy);
}

} // namespace

SupabaseCallService::SupabaseCallService(Options options) : _options(std::move(options)) {}

SupabaseCallService& SupabaseCallService::instance()
{
    if (SupabaseCallService* service = supabaseCallServiceOverride())
        return *service;
    static SupabaseCallService process;
    return process;
}

void SupabaseCallService::setInstanceForTesting(SupabaseCallService* service)
{
    supabaseCallServiceOverride() = service;
}

std::optional<CallSession> SupabaseCallService::sessionFromCreateAnswer(const Json& answer, CallType type,
                                                                        const QString& chatRoomId)
{
    const Json* media = JsonRead::object(answer, "media");
    if (!media)
        return std::nullopt;
    for (const char* key : {"url", "room", "token", "identity"}) {
        if (JsonRead::text(*media, key).value_or(QString()).isEmpty())
            return std::nullopt;
    }
    const std::optional<QString> callId = JsonRead::text(answer, "call_id");
    if (!callId || !JsonRead::text(answer, "pk"))
        return std::nullopt;
    CallSession session;
    session.id = *callId;
    session.callType = type == CallType::video ? QStringLiteral("video") : QStringLiteral("voice");
    session.chatRoomId = chatRoomId;
    session.mediaCredentials = *media;
    return session;
}

QCoro::Task<std::optional<CallSession>> SupabaseCallService::createCall(QString callId, CallType type,
                                                                        QString chatRoomId, QStringList participantIds)
{
    const std::optional<QString> userId = _options.userId ? _options.userId() : hostedSignedInUserId();
    const std::optional<QString> token = BackendJsonClient::currentAccessToken();
    if (!userId || userId->isEmpty() || !token || token->isEmpty())
        throw std::runtime_error("User not authenticated");
    Json callees = Json::array();
    for (const QString& id : participantIds) {
        if (id != *userId)
            callees.push_back(id.toStdString());
    }
    Json body = {{"chat_id", chatRoomId.toStdString()},
                 {"callee_ids", callees},
                 {"media", type == CallType::video ? "video" : "voice"}};
    try {
        const BackendJsonClient client;
        const Json answer = co_await client.put(QStringLiteral("/calls/") + BackendJsonClient::pathPart(callId),
                                                BackendRequestBody(std::move(body)));
        std::optional<CallSession> session = sessionFromCreateAnswer(answer, type, chatRoomId);
        if (session)
            session->participants = participantIds;
        co_return session;
    } catch (const BackendApiException& error) {
        if (supabaseCallIsBusyRefusal(error))
            throw UserBusyException();
        co_return std::nullopt;
    } catch (const std::exception&) {
        // Any other failure creates no call; the caller tells the user.
        co_return std::nullopt;
    }
}

} // namespace tolvik
