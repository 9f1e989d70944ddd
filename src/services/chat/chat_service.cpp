#include "services/chat/chat_service.h"

#include "utils/async/cpu_pool.h"

#include "core/auth/jwt_claims.h"
#include "core/chat/chat_wire_readers.h"
#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/messages/message_text_sharing.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/auth/token_refresh.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/backend_request.h"
#include "services/chat/chat_json_decode.h"
#include "services/device/device_info_service.h"
#include "services/http/http_transport.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"


#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace tolvik {
namespace chat_service_detail {

void warn(const QString& text)
{
    logWarning("chat.service", text);
}

} // namespace chat_service_detail

namespace {

const QString& chatServiceBearerPrefix()
{
    static const QString prefix = QStringLiteral("Bearer ");
    return prefix;
}

ChatHeaders chatServiceHeaders(const std::optional<QString>& token)
{
    ChatHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    if (token && !token->isEmpty())
        headers.insert(QStringLiteral("Authorization"), chatServiceBearerPrefix() + *token);
    return headers;
}

// "call_status" names a member exactly; any other text reads as answered.
std::optional<CallStatus> chatServiceCallStatus(const Json& row)
{
    const Json* value = JsonRead::field(row, "call_status");
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = qStringFromUtf8(value->get_ref<const std::string&>());
    const std::optional<CallStatus> named = callStatusFromWire(*value);
    if (named && callStatusName(*named) == text)
        return named;
    return CallStatus::answered;
}

} // namespace

ChatService::ChatService(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
{
    if (!_options.transport)
        throw std::invalid_argument("ChatService needs a transport");
    if (!_options.chatCache)
        throw std::invalid_argument("ChatService needs a chat database");
    if (!_options.currentToken)
        _options.currentToken = [] { return std::optional<QString>(); };
    if (!_options.freshToken)
        _options.freshToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    if (!_options.signedInUserId)
        _options.signedInUserId = [] { return std::optional<QString>(); };
    if (_options.requestTimeoutMs <= 0)
        _options.requestTimeoutMs = kDefaultRequestTimeoutMs;
}

std::optional<QString> ChatService::signedInUserId() const
{
    try {
        return _options.signedInUserId();
    } catch (const std::exception& error) {
        chat_service_detail::warn(QStringLiteral("reading the signed-in user failed: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

bool ChatService::isSignedInAs(const QString& userId) const
{
    const std::optional<QString> current = signedInUserId();
    return !current || *current == userId;
}

void ChatService::requireSignedInAs(const QString& userId) const
{
    if (!isSignedInAs(userId))
        throw AccountChangedException();
}

QCoro::Task<std::optional<QString>> ChatService::senderDeviceId() const
{
    std::optional<QString> id;
    try {
        id = co_await DeviceInfoService::instance().getDeviceId();
    } catch (const std::exception& error) {
        chat_service_detail::warn(QStringLiteral("reading the device id failed: ") + QString::fromUtf8(error.what()));
    }
    if (id && id->isEmpty())
        id.reset();
    co_return id;
}

void ChatService::reportMentionSeating(const MentionSeatingOutcome& outcome)
{
    if (!outcome.isEmpty())
        Q_EMIT mentionSeatingOutcome(outcome);
}

std::optional<QString> ChatService::currentToken() const
{
    try {
        return _options.currentToken();
    } catch (const std::exception& error) {
        chat_service_detail::warn(QStringLiteral("reading the access token failed: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

QCoro::Task<ChatHeaders> ChatService::freshAuthHeaders() const
{
    const AliveGuard alive = _alive.guard();
    std::optional<QString> token;
    try {
        token = co_await _options.freshToken();
    } catch (const std::exception& error) {
        chat_service_detail::warn(QStringLiteral("token refresh failed, using the current token: ")
                                  + QString::fromUtf8(error.what()));
    }
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (token && !token->isEmpty())
        co_return chatServiceHeaders(token);
    co_return authHeaders();
}

ChatHeaders ChatService::authHeaders() const
{
    return headersFor(std::nullopt);
}

ChatHeaders ChatService::headersFor(const std::optional<SendPermit>& permit) const
{
    const std::optional<QString> token = currentToken();
    if (permit)
        permit->check(token);
    return chatServiceHeaders(token);
}

void ChatService::allow(const std::optional<SendPermit>& permit, const ChatHeaders& headers)
{
    if (!permit)
        return;
    std::optional<QString> token;
    const QString authorization = headers.value(QStringLiteral("Authorization"));
    if (authorization.startsWith(chatServiceBearerPrefix()))
        token = authorization.mid(chatServiceBearerPrefix().size());
    permit->check(token);
}

QUrl ChatService::backendUrl(const QString& path)
{
    // Joined as text: variable segments were encoded one by one already.
    return QUrl(AppConstants::backendUrl() + path, QUrl::TolerantMode);
}

QCoro::Task<ChatHttpResponse> ChatService::send(QByteArray method, QUrl url, ChatHeaders headers,
                                                std::optional<QByteArray> body) const
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.receiveTimeoutMs = _options.requestTimeoutMs;
    request.connectTimeoutMs = std::min<qint64>(request.connectTimeoutMs, _options.requestTimeoutMs);
    std::optional<QString> token;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
            && it.value().startsWith(chatServiceBearerPrefix())) {
            token = it.value().mid(chatServiceBearerPrefix().size());
            continue;
        }
        request.setHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    if (body)
        request.body = *body;
    // Every chat call speaks as the account: with no token (signed out meanwhile, or never signed
    // in) nothing leaves the machine.
    const AliveGuard alive = _alive.guard();
    const HttpResponse response = co_await sendAsAccount(*_options.transport, std::move(request), std::move(token),
                                                         [] { throw NotSignedInException(); });
    // An answer for a service that ended with its session goes to no one.
    if (!alive)
        throw BackendApiException::notAuthenticated();
    co_return ChatHttpResponse{response.status, response.body};
}

QCoro::Task<ChatHttpResponse> ChatService::httpGet(QUrl url) const
{
    const AliveGuard alive = _alive.guard();
    ChatHeaders headers = co_await freshAuthHeaders();
    if (!alive)
        throw BackendApiException::notAuthenticated();
    co_return co_await send("GET", std::move(url), std::move(headers), std::nullopt);
}

QCoro::Task<ChatHttpResponse> ChatService::httpPost(QUrl url, ChatHeaders headers, std::optional<QByteArray> body) const
{
    return send("POST", std::move(url), std::move(headers), std::move(body));
}

QCoro::Task<ChatHttpResponse> ChatService::httpPatch(QUrl url, QByteArray body, ChatHeaders headers) const
{
    return send("PATCH", std::move(url), std::move(headers), std::move(body));
}

QCoro::Task<ChatHttpResponse> ChatService::httpPut(QUrl url, QByteArray body, ChatHeaders headers) const
{
    return send("PUT", std::move(url), std::move(headers), std::move(body));
}

QCoro::Task<ChatHttpResponse> ChatService::httpDelete(QUrl url, ChatHeaders headers, std::optional<QByteArray> body) const
{
    return send("DELETE", std::move(url), std::move(headers), std::move(body));
}

QCoro::Task<Json> ChatService::getBackendJson(QUrl url) const
{
    const AliveGuard alive = _alive.guard();
    const ChatHttpResponse response = co_await httpGet(url);
    if (!response.isSuccess()) {
        ChatHttpException failure = co_await ChatHttpException::fromAnswer(
            QStringLiteral("GET %1 failed: %2").arg(url.path()).arg(response.status), url, response.status,
            response.body);
        throw failure;
    }
    Json answer = jsonObject(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
    // Paged readers ask again through this service: it must still be there.
    if (!alive)
        throw BackendApiException::notAuthenticated();
    co_return answer;
}

QCoro::Task<Json> ChatService::postBackendJson(QUrl url, Json body) const
{
    const AliveGuard alive = _alive.guard();
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response = co_await httpPost(url, std::move(headers), toJsonBytes(body));
    if (!response.isSuccess()) {
        ChatHttpException failure = co_await ChatHttpException::fromAnswer(
            QStringLiteral("POST %1 failed: %2").arg(url.path()).arg(response.status), url, response.status,
            response.body);
        throw failure;
    }
    Json answer = jsonObject(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    co_return answer;
}

std::optional<Json> ChatService::parseJsonField(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return tryJsonDecode(qStringFromUtf8(value.get_ref<const std::string&>()));
    return value;
}

std::optional<ChatMessage> ChatService::mapToChatMessage(const Json& row)
{
    if (!row.is_object())
        return std::nullopt;
    const std::optional<QString> id = readString(row, {"id"});
    const std::optional<Instant> createdAt = readServerUtc(row, "created_at");
    if (!id || !createdAt)
        return std::nullopt;

    // Keys the server row does not carry in this form: the model's cache-row
    // reader knows them, the server mapping leaves their fields at defaults.
    // Copied without them (rather than copied whole and erased from: each erase
    // of an ordered map moves every later key).
    static constexpr std::string_view kCacheOnly[] = {
        "suppress_push", "suppress_unread", "sender_purpose_built", "sender_owner_user_id", "client_key",
        "workflow_options", "selected_option", "workflow_steps", "ai_message_content", "read_at",
        "delivered_recipient_at", "source_internal_message_id", "status", "retry_count", "is_optimistic",
        "local_file_path", "download_status", "is_delivered", "is_read", "deleted_for_all", "reply_to_id",
        "server_seq_id"};
    // Most live rows carry none of those keys and no file: read as they are, with no copy. The sequence is
    // read again below whichever way.
    bool readInPlace = true;
    for (auto it = row.begin(); readInPlace && it != row.end(); ++it) {
        const std::string_view key(it.key());
        readInPlace = key == "file_url" ? it.value().is_null()
                                        : key == "server_seq_id"
                || std::find(std::begin(kCacheOnly), std::end(kCacheOnly), key) == std::end(kCacheOnly);
    }
    Json copy;
    if (!readInPlace) {
        // The row's keys are unique already: appended as they come, not looked up one by one in the copy.
        copy = Json::object();
        Json::object_t& fields = copy.get_ref<Json::object_t&>();
        fields.reserve(row.size() + 1);
        const std::optional<QString> fileUrl = receivedMediaUrl(row.value("file_url", Json()));
        bool hasFileUrl = false;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const std::string_view key(it.key());
            if (key == "file_url") {
                fields.emplace_back(it.key(), fileUrl ? Json(*fileUrl) : Json(nullptr));
                hasFileUrl = true;
            } else if (std::find(std::begin(kCacheOnly), std::end(kCacheOnly), key) == std::end(kCacheOnly)) {
                fields.emplace_back(it.key(), it.value());
            }
        }
        if (!hasFileUrl)
            fields.emplace_back("file_url", fileUrl ? Json(*fileUrl) : Json(nullptr));
    }

    ChatMessage message;
    try {
        message = ChatMessage::fromMap(readInPlace ? row : copy);
    } catch (const ChatFormatError& error) {
        chat_service_detail::warn(QStringLiteral("message row not readable: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    message.createdAt = *createdAt;
    message.messageType = messageTypeFromWire(row.value("message_type", Json()));
    message.replyToId = readString(row, {"reply_to_message_id"});
    message.isDeleted = isTrueOrOne(row, "is_deleted");
    message.callStatus = chatServiceCallStatus(row);
    message.senderPurposeBuilt = false;
    message.senderOwnerUserId.reset();
    message.serverSeqId.reset();

    // An album's group id may come in the metadata only.
    const bool contextHasGroup = message.aiContext && JsonRead::text(*message.aiContext, "media_group_id");
    if (!contextHasGroup) {
        const std::optional<Json> metadata = parseJsonField(row.value("metadata", Json()));
        if (metadata && metadata->is_object()) {
            if (const auto group = JsonRead::text(*metadata, "media_group_id")) {
                Json context = message.aiContext.value_or(Json::object());
                context["media_group_id"] = *group;
                message.aiContext = std::move(context);
            }
        }
    }

    message.status = MessageStatus::sent;
    message.retryCount = 0;
    message.isDelivered = true;
    message.isRead = false;
    message.isOptimistic = false;
    message.downloadStatus = 0;
    return message;
}

std::optional<ChatMessage> ChatService::mapServerRow(const Json& row, const std::optional<QString>& viewerId)
{
    std::optional<ChatMessage> message = mapToChatMessage(row);
    if (!message || !messageReachesViewer(*message, viewerId))
        return std::nullopt;
    if (const auto sequence = readInt(row, "server_seq_id"); sequence && !message->serverSeqId)
        message->serverSeqId = sequence;
    return message;
}

QList<ChatMessage> ChatService::mapMessageRows(const Json& rows, const std::optional<QString>& viewerId)
{
    QList<ChatMessage> messages;
    if (!rows.is_array())
        return messages;
    for (const Json& row : rows) {
        if (!row.is_object())
            continue;
        if (auto message = mapServerRow(row, viewerId))
            messages.append(std::move(*message));
    }
    shareRepeatedTexts(messages);
    return messages;
}

QCoro::Task<QList<ChatMessage>> ChatService::messageRowsFrom(ChatHttpResponse response, QUrl url) const
{
    if (!response.isSuccess()) {
        ChatHttpException failure = co_await ChatHttpException::fromAnswer(
            QStringLiteral("GET %1 failed: %2").arg(url.path()).arg(response.status), url, response.status,
            response.body);
        throw failure;
    }
    // Decoded, mapped and freed on the CPU pool: a long page never holds up the main thread.
    auto mapping = runOnPool([body = std::move(response.body), viewer = signedInUserId()]() -> QList<ChatMessage> {
        const std::optional<Json> decoded = parseJson(QByteArrayView(body));
        if (!decoded)
            throw JsonFormatError("malformed JSON answer");
        const Json answer = jsonObject(*decoded);
        const auto rows = answer.find("messages");
        if (rows == answer.end() || rows->is_null())
            return {};
        if (!rows->is_array())
            throw JsonFormatError("expected a list of messages");
        return mapMessageRows(*rows, viewer);
    });
    co_return co_await std::move(mapping);
}

QCoro::Task<void> ChatService::messageMark(QByteArray method, QString messageId, QString mark) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/messages/") + BackendJsonClient::pathPart(messageId)
                                + QLatin1Char('/') + mark);
    const ChatHttpResponse response = co_await send(method, url, authHeaders(), std::nullopt);
    if (!response.isSuccess()) {
        const QString text = QString::fromLatin1(method) + QStringLiteral(" /api/v1/chat/messages/") + messageId
            + QLatin1Char('/') + mark + QStringLiteral(" failed: ") + QString::number(response.status)
            + QLatin1Char(' ') + QString::fromUtf8(response.body);
        chat_service_detail::warn(text);
        throw std::runtime_error(text.toStdString());
    }
}

QCoro::Task<void> ChatService::starMessage(QString messageId) const
{
    co_await messageMark("POST", std::move(messageId), QStringLiteral("star"));
}

QCoro::Task<void> ChatService::unstarMessage(QString messageId) const
{
    co_await messageMark("DELETE", std::move(messageId), QStringLiteral("star"));
}

QCoro::Task<void> ChatService::pinMessage(QString messageId) const
{
    co_await messageMark("POST", std::move(messageId), QStringLiteral("pin"));
}

QCoro::Task<void> ChatService::unpinMessage(QString messageId) const
{
    co_await messageMark("DELETE", std::move(messageId), QStringLiteral("pin"));
}

} // namespace tolvik
