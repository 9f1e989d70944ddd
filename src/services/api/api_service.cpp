#include "services/api/api_service.h"
#include "utils/json/json_read.h"

#include "core/config/app_constants.h"
#include "models/chat/media/video_analysis_retries_exhausted.h"
#include "models/connectors/tool_permission_writes.h"
#include "services/backend/api_errors.h"
#include "utils/json/json_read.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"

#include <QTimeZone>

namespace tolvik {
namespace api_service_detail {

QString systemTimeZoneName()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

// `path` is under the backend address and has its variable segments encoded.
HttpRequest apiRequest(QByteArray method, const QString& path, const QString& token)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(AppConstants::backendUrl() + path, QUrl::TolerantMode);
    request.bearerToken = token;
    return request;
}

HttpRequest apiJsonRequest(QByteArray method, const QString& path, const QString& token,
                           const std::optional<Json>& body)
{
    HttpRequest request = apiRequest(std::move(method), path, token);
    request.setHeader("Content-Type", "application/json");
    if (body)
        request.body = toJsonBytes(*body);
    return request;
}

// The backend's message when it sent one as text, or as the "message" of an error object
// ({"error": {"code", "message", "details"}}); else the raw body; else the fall-back with the status.
QString decodedApiError(const HttpResponse& response, const QString& fallback)
{
    if (const std::optional<Json> body = parseJson(QByteArrayView(response.body)); body && body->is_object()) {
        for (const char* key : {"detail", "message", "error"}) {
            const auto it = body->find(key);
            if (it == body->end() || it->is_null())
                continue;
            if (it->is_string() && !it->get_ref<const std::string&>().empty())
                return it->get<QString>();
            if (const std::optional<QString> inner = it->is_object() ? JsonRead::text(*it, "message") : std::nullopt;
                inner && !inner->isEmpty())
                return *inner;
            break;
        }
    }
    if (!response.body.isEmpty())
        return QString::fromUtf8(response.body);
    return QStringLiteral("%1 (status %2)").arg(fallback).arg(response.status);
}

// Call analysis and transcription word their failures differently.
QString decodedMediaError(const HttpResponse& response, const QString& notAMapMessage)
{
    const QString raw = QString::fromUtf8(response.body);
    const QString unknown = QStringLiteral("Unknown error (Status: %1)").arg(response.status);
    const std::optional<Json> body = parseJson(QByteArrayView(response.body));
    if (!body)
        return raw.isEmpty() ? unknown : raw;
    if (!body->is_object())
        return notAMapMessage;
    for (const char* key : {"detail", "message", "error"}) {
        const auto it = body->find(key);
        if (it == body->end() || it->is_null())
            continue;
        if (it->is_string())
            return it->get<QString>();
        return raw.isEmpty() ? unknown : raw;
    }
    return raw;
}

Json answerMapOf(const std::optional<Json>& body)
{
    if (!body)
        throw JsonFormatError("expected a JSON object");
    return jsonObject(*body);
}

// A large answer is parsed on the CPU pool.
QCoro::Task<Json> answerMap(QByteArray body)
{
    auto parsing = parseLargeJson(std::move(body));
    std::optional<Json> parsed = co_await std::move(parsing);
    if (parsed && parsed->is_object())
        co_return std::move(*parsed);
    co_return answerMapOf(parsed);
}

QList<Json> mapsUnder(const Json& answer, const char* key, bool absentIsEmpty)
{
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) {
        if (absentIsEmpty)
            return {};
        throw JsonFormatError(std::string("expected a list under \"") + key + "\"");
    }
    if (!it->is_array())
        throw JsonFormatError(std::string("expected a list under \"") + key + "\"");
    QList<Json> items;
    for (const Json& item : *it) {
        if (item.is_object())
            items.append(item);
    }
    return items;
}

std::optional<Json> messageUnder(const Json& answer)
{
    const auto it = answer.find("message");
    if (it == answer.end() || !it->is_object())
        return std::nullopt;
    return *it;
}

bool stoppedIn(const HttpResponse& response)
{
    const std::optional<Json> body = parseJson(QByteArrayView(response.body));
    if (!body || !body->is_object())
        return false;
    const auto it = body->find("stopped");
    return it != body->end() && it->is_boolean() && it->get<bool>();
}

Json stringList(const QStringList& items)
{
    Json list = Json::array();
    for (const QString& item : items)
        list.push_back(item);
    return list;
}

Json shareBody(const ThreadShareTarget& target)
{
    Json body = Json::object();
    if (!target.actorIds.isEmpty())
        body["target_actor_ids"] = stringList(target.actorIds);
    else
        body["target_room_id"] = target.roomId ? Json(*target.roomId) : Json();
    return body;
}

void putText(Json& body, const char* key, const std::optional<QString>& value)
{
    if (value)
        body[key] = *value;
}

HttpMultipartPart formField(const char* name, const char* value)
{
    HttpMultipartPart part;
    part.name = QString::fromLatin1(name);
    part.data = QByteArray(value);
    return part;
}

QString threadPath(const QString& threadId)
{
    return QStringLiteral("/api/v1/chat/threads/") + BackendJsonClient::pathPart(threadId);
}

} // namespace api_service_detail

ApiService::ApiService(Options options) : _options(std::move(options)) {}

std::optional<QString> ApiService::token() const
{
    std::optional<QString> value = _options.token ? _options.token() : std::nullopt;
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

HttpTransport& ApiService::transport() const
{
    return _options.transport ? *_options.transport : HttpTransport::instance();
}

namespace api_service_detail {

// The common course: a token or "Not signed in.", one request, 200 or the
// decoded error.
[[nodiscard]] QCoro::Task<HttpResponse> sendExpecting200(HttpTransport& transport,
                                                         std::optional<QString> token, QByteArray method, QString path,
                                                         std::optional<Json> jsonBody, QString fallback)
{
    if (!token)
        throw ApiError(QStringLiteral("Not signed in."));
    HttpRequest request = jsonBody ? apiJsonRequest(std::move(method), path, *token, jsonBody)
                                   : apiRequest(std::move(method), path, *token);
    HttpResponse response = co_await transport.send(std::move(request));
    if (response.status != 200)
        throw ApiError(decodedApiError(response, fallback));
    co_return response;
}

} // namespace api_service_detail

QCoro::Task<QList<Json>> ApiService::fetchMessagesSince(QString roomId, qint64 afterSeq, qint64 limit) const
{
    namespace detail = api_service_detail;
    const QString query = QStringLiteral("room_id=") + QString::fromLatin1(QUrl::toPercentEncoding(roomId))
        + QStringLiteral("&after_seq=") + QString::number(afterSeq) + QStringLiteral("&limit=") + QString::number(limit);
    const HttpResponse response = co_await detail::sendExpecting200(
        transport(), token(), "GET", QStringLiteral("/api/v1/chat/since?") + query,
        std::nullopt, QStringLiteral("chat since failed"));
    // A catch-up page can be large: parsed on the CPU pool.
    auto parsing = parseLargeJson(response.body);
    const std::optional<Json> body = co_await std::move(parsing);
    co_return detail::mapsUnder(detail::answerMapOf(body), "messages", false);
}

QCoro::Task<Json> ApiService::startThread(StartThreadRequest request) const
{
    namespace detail = api_service_detail;
    const std::optional<QString> callToken = token();
    if (!callToken)
        throw ApiError(QStringLiteral("Not signed in."));
    Json body = Json::object();
    body["source_message_id"] = request.sourceMessageId;
    body["id"] = request.messageId;
    body["content"] = request.content;
    detail::putText(body, "message_type", request.messageType);
    detail::putText(body, "sender_name", request.senderName);
    detail::putText(body, "sender_avatar", request.senderAvatar);
    detail::putText(body, "reply_to_message_id", request.replyToId);
    detail::putText(body, "file_url", request.fileUrl);
    detail::putText(body, "file_name", request.fileName);
    if (request.fileSize)
        body["file_size"] = *request.fileSize;
    if (request.mentions)
        body["mentions"] = *request.mentions;
    if (request.isPrivate)
        body["private"] = true;
    if (request.audience)
        body["audience"] = *request.audience;

    HttpRequest http = detail::apiJsonRequest("POST", QStringLiteral("/api/v1/chat/threads"), *callToken, body);
    http.setHeader("Idempotency-Key", request.messageId.toUtf8());
    const HttpResponse response = co_await transport().send(std::move(http));
    if (response.status != 200)
        throw ApiStatusException(response.status, detail::decodedApiError(response, QStringLiteral("start thread failed")));
    co_return co_await detail::answerMap(response.body);
}

QCoro::Task<Json> ApiService::startStandaloneThread(StandaloneThreadRequest request) const
{
    namespace detail = api_service_detail;
    Json body = Json::object();
    if (request.taskId)
        body["task_id"] = *request.taskId;
    else if (request.parentRoomId)
        body["parent_room_id"] = *request.parentRoomId;
    if (request.sourceMessageId)
        body["source_message_id"] = *request.sourceMessageId;
    if (request.isPrivate)
        body["private"] = true;
    if (!request.seatActorIds.isEmpty())
        body["seat_actor_ids"] = detail::stringList(request.seatActorIds);
    if (request.name)
        body["name"] = *request.name;
    const HttpResponse response =
        co_await detail::sendExpecting200(transport(), token(), "POST", QStringLiteral("/api/v1/chat/threads/standalone"),
                                          std::move(body), QStringLiteral("start standalone thread failed"));
    co_return co_await detail::answerMap(response.body);
}

QCoro::Task<QList<Json>> ApiService::listThreadPlacements(QString threadId) const
{
    namespace detail = api_service_detail;
    const QString path = detail::threadPath(threadId) + QStringLiteral("/placements");
    const HttpResponse response = co_await detail::sendExpecting200(transport(), token(), "GET", path, std::nullopt,
                                                                    QStringLiteral("list placements failed"));
    co_return detail::mapsUnder(co_await detail::answerMap(response.body), "placements", true);
}

QCoro::Task<QStringList> ApiService::unshareThread(QString threadId, QString placementId) const
{
    namespace detail = api_service_detail;
    const QString path = detail::threadPath(threadId) + QStringLiteral("/placements/") + BackendJsonClient::pathPart(placementId);
    const HttpResponse response = co_await detail::sendExpecting200(transport(), token(), "DELETE", path, std::nullopt,
                                                                    QStringLiteral("unshare failed"));
    const Json answer = co_await detail::answerMap(response.body);
    QStringList removed;
    const auto it = answer.find("actors_removed");
    if (it != answer.end() && it->is_array()) {
        for (const Json& actor : *it) {
            if (actor.is_string())
                removed.append(actor.get<QString>());
        }
    }
    co_return removed;
}

QCoro::Task<Json> ApiService::previewThreadShare(QString threadId, ThreadShareTarget target) const
{
    namespace detail = api_service_detail;
    const QString path = detail::threadPath(threadId) + QStringLiteral("/share-preview");
    const HttpResponse response = co_await detail::sendExpecting200(transport(), token(), "POST", path,
                                                                    detail::shareBody(target),
                                                                    QStringLiteral("share preview failed"));
    co_return co_await detail::answerMap(response.body);
}

QCoro::Task<Json> ApiService::shareThread(QString threadId, ThreadShareTarget target) const
{
    namespace detail = api_service_detail;
    const QString path = detail::threadPath(threadId) + QStringLiteral("/shares");
    const HttpResponse response = co_await detail::sendExpecting200(transport(), token(), "POST", path,
                                                                    detail::shareBody(target),
                                                                    QStringLiteral("share thread failed"));
    co_return co_await detail::answerMap(response.body);
}

namespace api_service_detail {

// Approvals: any 2xx is an answer; one without a body reads as an empty map.
[[nodiscard]] QCoro::Task<Json> sendApprovalAnswer(HttpTransport& transport, std::optional<QString> token,
                                                   QString path, std::optional<Json> body, QString fallback)
{
    if (!token)
        throw ApiError(QStringLiteral("Not signed in."));
    // The JSON content type even without a body, as the backend expects.
    const HttpResponse response = co_await transport.send(apiJsonRequest("POST", path, *token, body));
    // A refusal keeps its details: a 409 names who answered first.
    if (response.status < 200 || response.status > 299)
        throw ApiError(decodedApiError(response, fallback), BackendError::fromResponse(response).details);
    if (response.body.trimmed().isEmpty())
        co_return Json::object();
    co_return co_await answerMap(response.body);
}

} // namespace api_service_detail

QCoro::Task<Json> ApiService::approveAction(QString approvalId, std::optional<Json> editedArguments, bool remember) const
{
    namespace detail = api_service_detail;
    const QString path = QStringLiteral("/api/v1/approvals/") + BackendJsonClient::pathPart(approvalId) + QStringLiteral("/approve");
    Json body = Json::object();
    body["execute"] = true;
    if (editedArguments)
        body["edited_arguments"] = *editedArguments;
    if (remember)
        body["remember"] = true;
    co_return co_await detail::sendApprovalAnswer(transport(), token(), path, std::move(body),
                                                  QStringLiteral("Approval failed"));
}

QCoro::Task<Json> ApiService::rejectAction(QString approvalId) const
{
    namespace detail = api_service_detail;
    const QString path = QStringLiteral("/api/v1/approvals/") + BackendJsonClient::pathPart(approvalId) + QStringLiteral("/reject");
    co_return co_await detail::sendApprovalAnswer(transport(), token(), path, std::nullopt,
                                                  QStringLiteral("Rejection failed"));
}

QCoro::Task<Json> ApiService::getAssistantHome(std::optional<QString> teamId) const
{
    namespace detail = api_service_detail;
    QString path = QStringLiteral("/api/v1/chat/assistant-home");
    if (teamId)
        path += QStringLiteral("?team_id=") + QString::fromLatin1(QUrl::toPercentEncoding(*teamId));
    const HttpResponse response = co_await detail::sendExpecting200(transport(), token(), "GET", path, std::nullopt,
                                                                    QStringLiteral("assistant home failed"));
    co_return co_await detail::answerMap(response.body);
}

QCoro::Task<void> ApiService::syncTimezone() const
{
    namespace detail = api_service_detail;
    try {
        const QString zone = _options.timeZone ? _options.timeZone() : detail::systemTimeZoneName();
        const std::optional<QString> callToken = token();
        if (zone.isEmpty() || !callToken)
            co_return;
        Json body = Json::object();
        body["timezone"] = zone;
        co_await transport().send(
            detail::apiJsonRequest("PUT", QStringLiteral("/api/v1/users/me/timezone"), *callToken, std::move(body)));
    } catch (...) {
        // Best effort: the next start tries again.
        logCaughtFailure(logCategory("api"), "sending the time zone", QtDebugMsg);
    }
}

QCoro::Task<Json> ApiService::analyzeSession(QString sessionId) const
{
    namespace detail = api_service_detail;
    const std::optional<QString> callToken = token();
    if (!callToken)
        throw ApiError(QStringLiteral("No authentication token available. Please log in first."));
    Json body = Json::object();
    body["session_id"] = sessionId;
    const HttpResponse response = co_await transport().send(
        detail::apiJsonRequest("POST", QStringLiteral("/api/v1/call_history/analyze-session"), *callToken, std::move(body)));
    if (response.status != 200)
        throw ApiError(detail::decodedMediaError(response, QStringLiteral("Call analysis failed")));
    co_return co_await detail::answerMap(response.body);
}

QCoro::Task<Json> ApiService::transcribeAudioFile(QByteArray audio, QString fileName) const
{
    namespace detail = api_service_detail;
    const std::optional<QString> callToken = token();
    if (!callToken)
        throw ApiError(QStringLiteral("No authentication token available. Please log in first."));
    HttpRequest request = detail::apiRequest("POST", QStringLiteral("/api/v1/transcription/transcribe"), *callToken);
    HttpMultipartPart file;
    file.name = QStringLiteral("file");
    file.fileName = fileName;
    file.data = std::move(audio);
    request.multipart = {file, detail::formField("service", "assemblyai"), detail::formField("language", "en"),
                         detail::formField("expected_languages", "en")};
    const HttpResponse response = co_await transport().send(std::move(request));
    if (response.status != 200)
        throw ApiError(detail::decodedMediaError(response, QStringLiteral("Transcription failed")));
    co_return co_await detail::answerMap(response.body);
}

QCoro::Task<std::optional<Json>> ApiService::retryVideoAnalysis(QString messageId) const
{
    namespace detail = api_service_detail;
    const std::optional<QString> callToken = token();
    if (!callToken)
        throw ApiError(QStringLiteral("Not signed in."));
    const QString path = QStringLiteral("/api/v1/chat/messages/") + BackendJsonClient::pathPart(messageId)
        + QStringLiteral("/video-analysis/retry");
    const HttpResponse response = co_await transport().send(detail::apiRequest("POST", path, *callToken));
    if (response.status == 409)
        throw VideoAnalysisRetriesExhausted();
    if (response.status != 200)
        throw ApiError(detail::decodedApiError(response, QStringLiteral("video analysis retry failed")));
    co_return detail::messageUnder(co_await detail::answerMap(response.body));
}

QCoro::Task<std::optional<Json>> ApiService::retryTranscription(QString messageId) const
{
    namespace detail = api_service_detail;
    const QString path = QStringLiteral("/api/v1/chat/messages/") + BackendJsonClient::pathPart(messageId)
        + QStringLiteral("/transcribe");
    const HttpResponse response = co_await detail::sendExpecting200(transport(), token(), "POST", path, std::nullopt,
                                                                    QStringLiteral("transcription retry failed"));
    co_return detail::messageUnder(co_await detail::answerMap(response.body));
}

QCoro::Task<bool> ApiService::stopAgentRun(QString runId) const
{
    namespace detail = api_service_detail;
    const QString path = QStringLiteral("/api/v1/chat/runs/") + BackendJsonClient::pathPart(runId) + QStringLiteral("/stop");
    const HttpResponse response = co_await detail::sendExpecting200(transport(), token(), "POST", path, std::nullopt,
                                                                    QStringLiteral("could not stop the run"));
    co_return detail::stoppedIn(response);
}

QCoro::Task<bool> ApiService::stopRoomAgents(QString roomId) const
{
    namespace detail = api_service_detail;
    const QString path = QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId) + QStringLiteral("/runs/stop");
    const HttpResponse response = co_await detail::sendExpecting200(transport(), token(), "POST", path, std::nullopt,
                                                                    QStringLiteral("could not stop the room's agents"));
    co_return detail::stoppedIn(response);
}

QCoro::Task<void> ApiService::retryAgentTurn(QString runId) const
{
    namespace detail = api_service_detail;
    const QString path = QStringLiteral("/api/v1/chat/runs/") + BackendJsonClient::pathPart(runId) + QStringLiteral("/retry");
    co_await detail::sendExpecting200(transport(), token(), "POST", path, std::nullopt,
                                      QStringLiteral("Couldn't retry. Try again."));
}

namespace api_service_detail {

[[nodiscard]]
QCoro::Task<void> sendToolSettingsWrite(HttpTransport& transport, std::optional<QString> token, QByteArray method,
                                        QString path, Json body)
{
    if (!token)
        throw BackendApiException::notAuthenticated();
    const HttpResponse response = co_await transport.send(apiJsonRequest(std::move(method), path, *token, std::move(body)));
    if (response.isSuccess())
        co_return;
    const std::optional<Json> decoded = parseJson(QByteArrayView(response.body));
    throw BackendJsonClient::refusal(response.status, decoded.value_or(Json()));
}

} // namespace api_service_detail

QCoro::Task<void> ApiService::applyToolPermissions(ToolPermissionWrites writes) const
{
    if (!writes.resetNames.isEmpty())
        co_await resetToolsRisk(writes.resetNames);
    if (!writes.overrideNames.isEmpty())
        co_await setToolsRisk(writes.overrideNames, writes.choice);
}

QCoro::Task<void> ApiService::resetToolsRisk(QStringList toolNames) const
{
    Json body = Json::object();
    body["tool_names"] = api_service_detail::stringList(toolNames);
    co_await api_service_detail::sendToolSettingsWrite(transport(), token(), "POST",
                                                       QStringLiteral("/api/v1/approvals/settings/tools/reset"),
                                                       std::move(body));
}

QCoro::Task<void> ApiService::setToolsRisk(QStringList toolNames, ToolChoice target) const
{
    Json body = Json::object();
    body["tool_names"] = api_service_detail::stringList(toolNames);
    body["risk_override"] = target == ToolChoice::Auto ? "auto" : "approval_required";
    co_await api_service_detail::sendToolSettingsWrite(transport(), token(), "PUT",
                                                       QStringLiteral("/api/v1/approvals/settings/tools"),
                                                       std::move(body));
}

} // namespace tolvik
