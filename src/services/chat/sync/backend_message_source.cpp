#include "services/chat/sync/backend_message_source.h"

#include "core/config/app_constants.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/composer/chat_send_fields.h"
#include "models/chat/media/unreadable_links.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_error.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_send_request.h"
#include "services/chat/chat_trace.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "utils/async/async_errors.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace tolvik {
namespace backend_message_source_detail {

const QLoggingCategory& messageSourceLog()
{
    return logCategory("chat.source");
}

QString queryPart(const char* key, const QString& value)
{
    return QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool permitRefused(const SendPermit& permit)
{
    return permit.isRefused && permit.isRefused();
}

// One "send_request" step, unless the permit was refused.
struct SendAttemptTrace
{
    QString messageId;
    QString roomId;
    qint64 ageMs = 0;
    qint64 attempt = 1;
    qint64 startedMicros = 0;

    void succeeded(const SendPermit& permit) const { record(permit, Json{{"ok", true}}); }
    void failed(const SendPermit& permit, const QString& error) const
    {
        record(permit, Json{{"ok", false}, {"error", error}});
    }

    void record(const SendPermit& permit, Json fields) const
    {
        if (permitRefused(permit))
            return;
        fields["age_ms"] = ageMs;
        fields["attempt"] = attempt;
        const double durationMs = double((Clock::instance().monotonicMicros() - startedMicros) / 1000);
        traceChat(QStringLiteral("send_request"), messageId, roomId, durationMs, fields);
    }
};

} // namespace backend_message_source_detail

namespace bmsd = backend_message_source_detail;

BackendMessageSource::BackendMessageSource(BackendMessageSourceOptions options)
    : _options(std::move(options))
{
    if (!_options.transport)
        throw std::invalid_argument("BackendMessageSource needs a transport");
    if (!_options.chat)
        throw std::invalid_argument("BackendMessageSource needs a chat service");
    if (!_options.tokenSource)
        _options.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    if (!_options.gatewayClient)
        _options.gatewayClient = []() -> GatewayClient* { return nullptr; };
}

ChatService& BackendMessageSource::chat() const
{
    return *_options.chat;
}

Json BackendMessageSource::sendBody(const ChatMessage& message, const std::optional<QString>& deviceId)
{
    if (!message.roomId || message.roomId->isEmpty())
        throw std::invalid_argument("BackendMessageSource: a message without a room cannot be sent");
    ChatSendFields fields;
    fields.id = message.id;
    fields.roomId = *message.roomId;
    fields.content = message.content;
    fields.messageType = messageTypeName(message.messageType);
    fields.senderName = message.senderName;
    fields.senderAvatar = message.senderAvatar;
    fields.replyToMessageId = message.replyToId;
    fields.fileUrl = chatMediaPath(message.fileUrl);
    fields.fileName = message.fileName;
    fields.fileSize = message.fileSize;
    fields.mentions = ChatSendFields::mentionsJson(message.mentions);
    fields.aiContext = message.aiContext;
    if (message.callType)
        fields.callType = callTypeName(*message.callType);
    if (message.callStatus)
        fields.callStatus = callStatusName(*message.callStatus);
    if (message.callDuration)
        fields.callDuration = message.callDuration->count() / 1'000'000;
    if (message.callParticipants)
        fields.callParticipants = ChatSendFields::textList(*message.callParticipants);
    if (message.isForwarded)
        fields.isForwarded = true;
    if (message.isPrivateAudience()) {
        fields.audience = Json("private");
        fields.privateTo = ChatSendFields::textList(message.privateTo.value_or(QStringList()));
    } else if (const std::optional<QString> audience = message.chosenSendAudience()) {
        fields.audience = Json(*audience);
    }
    fields.shareUnreadable = outboxShareUnreadable(message);
    fields.createdAt = message.createdAt;
    if (deviceId)
        fields.metadata = Json{{"sender_device_id", *deviceId}};
    return fields.toRequestBody();
}

QCoro::Task<std::optional<Json>> BackendMessageSource::trySocketSend(const Json& body, const SendPermit& permit)
{
    QPointer<GatewayClient> client = _options.gatewayClient();
    if (!client || client->status() != GatewayStatus::open)
        co_return std::nullopt;
    if (!permit.maySend || !permit.maySend())
        co_return std::nullopt;
    const std::optional<QString> id = JsonRead::text(body, "id");
    try {
        const GatewaySendResult result = co_await client->send(body, permit.ownerUserId, id);
        co_return result.ack;
    } catch (...) {
        // Not connected, another account's socket, an error frame or no
        // acknowledgement in time: HTTP follows.
        logCaughtFailure(bmsd::messageSourceLog(), "the gateway send", QtInfoMsg);
    }
    co_return std::nullopt;
}

QCoro::Task<ChatMessage> BackendMessageSource::send(ChatMessage message, SendPermit permit)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<QString> deviceId = co_await chat().senderDeviceId();
    if (!alive)
        throw NotSignedInException();
    const Json body = sendBody(message, deviceId);
    const QString roomId = *message.roomId;

    const Instant started = Clock::instance().now();
    const bmsd::SendAttemptTrace trace{message.id, roomId,
                                       std::max<qint64>(0, started.millisSince(message.createdAt)),
                                       message.retryCount + 1, Clock::instance().monotonicMicros()};

    std::exception_ptr failure;
    try {
        if (permit.preSendCheck) {
            bool wanted = false;
            try {
                wanted = co_await permit.preSendCheck();
            } catch (...) {
                logCaughtFailure(bmsd::messageSourceLog(), "the pre-send check");
            }
            if (!alive)
                throw NotSignedInException();
            if (!wanted)
                throw SendWithheldException();
        }
        Json answer;
        std::optional<qint64> sequence;
        if (std::optional<Json> ack = co_await trySocketSend(body, permit)) {
            answer = std::move(*ack);
            sequence = JsonRead::integer(answer, "seq");
        } else {
            if (!alive)
                throw NotSignedInException();
            SendPermit httpPermit = permit;
            httpPermit.preSendCheck = nullptr; // confirmed above
            ChatSendRequestOptions options;
            options.tokenSource = _options.tokenSource;
            options.transport = _options.transport;
            options.timeoutMs = kRequestTimeoutMs;
            answer = co_await postChatSend(body, std::move(httpPermit), std::move(options));
            if (const Json* value = JsonRead::field(answer, "server_seq_id")) {
                if (!value->is_number_integer())
                    throw JsonFormatError("server_seq_id is not an integer");
                sequence = value->get<qint64>();
            }
        }
        // Stored by the backend either way; only the chat service may be gone.
        if (alive && !bmsd::permitRefused(permit)) {
            try {
                chat().reportMentionSeating(MentionSeatingOutcome::fromSendResponse(answer, message.mentions, roomId));
            } catch (...) {
                // The message is stored; a malformed report must not send it again.
                logCaughtFailure(bmsd::messageSourceLog(), "reading the mention seating");
            }
        }
        ChatMessage sent = withoutOutboxShares(message);
        sent.status = MessageStatus::sent;
        if (sequence)
            sent.serverSeqId = sequence;
        trace.succeeded(permit);
        co_return sent;
    } catch (const SendWithheldException&) {
        throw;
    } catch (const NotSignedInException&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    trace.failed(permit, boundedErrorString(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<QList<ChatMessage>> BackendMessageSource::fetchRows(QString operation, QString pathAndQuery)
{
    const AliveGuard alive = _alive.guard();
    std::optional<QString> token = co_await _options.tokenSource();
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (!token || token->isEmpty())
        throw std::runtime_error("BackendMessageSource: not signed in");
    HttpRequest request;
    request.url = QUrl(AppConstants::backendUrl() + pathAndQuery, QUrl::TolerantMode);
    request.bearerToken = *token;
    request.setHeader("Content-Type", "application/json");
    request.timeoutMs = kRequestTimeoutMs;
    // Who reads is known before the wait: the chat service may end with its session meanwhile.
    const std::optional<QString> viewer = chat().signedInUserId();
    const HttpResponse response = co_await _options.transport->send(std::move(request));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (!response.isSuccess())
        throw BackendHttpException(operation, response.status, QString::fromUtf8(response.body),
                                   BackendError::retryAfterFromHeader(response.header("retry-after")));
    // Parsed and mapped on the pool whatever its size: a page lands while a room opens, and
    // reading it here cost that frame several milliseconds.
    auto mapping = runOnPool([body = response.body, viewer]() -> QList<ChatMessage> {
        const std::optional<Json> answer = parseJson(QByteArrayView(body));
        if (!answer || !answer->is_object())
            throw JsonFormatError("expected a JSON object");
        const Json* rows = JsonRead::field(*answer, "messages");
        if (!rows || !rows->is_array())
            throw JsonFormatError("expected a list of messages");
        return ChatService::mapMessageRows(*rows, viewer);
    });
    QList<ChatMessage> messages = co_await std::move(mapping);
    co_return messages;
}

QCoro::Task<QList<ChatMessage>> BackendMessageSource::fetchRange(QString roomId, qint64 firstSeq, qint64 lastSeq,
                                                                 std::optional<QString> clearedAt)
{
    // Malformed cleared-at text fails the read before anything is asked.
    std::optional<Instant> clearedSince;
    if (clearedAt) {
        clearedSince = parseIsoLenient(*clearedAt);
        if (!clearedSince)
            throw std::invalid_argument("BackendMessageSource.fetchRange: cleared-at is not an ISO-8601 time");
    }
    const QString query = bmsd::queryPart("room_id", roomId) + QLatin1Char('&')
        + bmsd::queryPart("after_seq", QString::number(firstSeq <= 0 ? 0 : firstSeq - 1)) + QLatin1Char('&')
        + bmsd::queryPart("limit", QString::number(kFetchRangeLimit));
    const QList<ChatMessage> rows
        = co_await fetchRows(QStringLiteral("fetchRange"), QStringLiteral("/api/v1/chat/since?") + query);
    QList<ChatMessage> kept;
    for (const ChatMessage& message : rows) {
        if (!message.serverSeqId || *message.serverSeqId < firstSeq || *message.serverSeqId > lastSeq)
            continue;
        if (clearedSince && message.createdAt < *clearedSince)
            continue;
        kept.append(message);
    }
    co_return kept;
}

QCoro::Task<QList<ChatMessage>> BackendMessageSource::fetchPage(QString roomId, std::optional<QString> clearedAt,
                                                                int pageSize)
{
    QString query = bmsd::queryPart("room_id", roomId) + QLatin1Char('&')
        + bmsd::queryPart("limit", QString::number(pageSize));
    if (clearedAt)
        query += QLatin1Char('&') + bmsd::queryPart("cleared_at", *clearedAt);
    co_return co_await fetchRows(QStringLiteral("fetchPage"), QStringLiteral("/api/v1/chat/messages?") + query);
}

std::optional<QString> BackendMessageSource::sendRefusalText(const std::exception& error)
{
    const auto* refusal = dynamic_cast<const BackendHttpException*>(&error);
    if (!refusal || refusal->status() != 403)
        return std::nullopt;
    const std::optional<Json> body = parseJson(refusal->body());
    if (!body || !body->is_object())
        return std::nullopt;
    const std::optional<QString> detail = JsonRead::text(*body, "detail");
    if (!detail || detail->isEmpty())
        return std::nullopt;
    return detail;
}

std::optional<QString> BackendMessageSource::sendRefusalText(const std::exception_ptr& error)
{
    // Not an exception type we know: no refusal sentence.
    const std::exception* e = failureAs<std::exception>(error);
    return e ? sendRefusalText(*e) : std::nullopt;
}

QString BackendMessageSource::boundedErrorString(const std::exception_ptr& error)
{
    QString text;
    if (const auto* http = failureAs<BackendHttpException>(error))
        text = http->toString();
    else if (const auto* other = failureAs<std::exception>(error))
        text = QString::fromUtf8(other->what());
    else if (error)
        return QStringLiteral("unknown error");
    if (text.size() > kBoundedErrorLength)
        text.truncate(kBoundedErrorLength);
    return text;
}

} // namespace tolvik
