#include "services/mail/mail_audience_service.h"

#include "core/config/app_constants.h"
#include "models/common/record_json.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QUrl>

namespace tolvik {

namespace {

QString mailAudienceRoomPath(const QString& roomId)
{
    return QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId);
}

Json mailAudienceTextList(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(value.toStdString());
    return list;
}

// A 2xx body read as a JSON object (an unreadable one is a format error).
Json mailAudienceAnswer(const QByteArray& body)
{
    std::optional<Json> json = parseJson(QByteArrayView(body));
    if (!json)
        throw RecordFormatError("the answer is not JSON");
    return record_json::requireObject(*json);
}

} // namespace

MailAudienceService::MailAudienceService() = default;

MailAudienceService::MailAudienceService(Options options) : _options(std::move(options)) {}

QCoro::Task<QByteArray> MailAudienceService::call(QByteArray method, QString path, std::optional<Json> body)
{
    std::optional<QString> token = _options.token ? _options.token() : std::nullopt;
    if (!token || token->isEmpty())
        throw ApiError(QStringLiteral("Not signed in."));
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(AppConstants::backendUrl() + path, QUrl::TolerantMode);
    request.bearerToken = *token;
    request.setHeader("Content-Type", "application/json");
    // The JSON client's limits, so a silent backend cannot hold a send forever;
    // nothing is repeated.
    request.connectTimeoutMs = BackendJsonClient::kConnectTimeoutMs;
    request.receiveTimeoutMs = BackendJsonClient::kDefaultReceiveTimeoutMs;
    if (body)
        request.body = toJsonBytes(*body);
    HttpTransport& transport = _options.transport ? *_options.transport : HttpTransport::instance();
    const HttpResponse response = co_await transport.send(std::move(request));
    if (!response.isSuccess())
        throw ExternalPublishException::fromAnswer(response.status, response.body);
    co_return response.body;
}

QCoro::Task<RoomAudience> MailAudienceService::roomAudience(QString roomId)
{
    const QString path = mailAudienceRoomPath(roomId) + QStringLiteral("/audience");
    const QByteArray body = co_await call("GET", path, std::nullopt);
    co_return RoomAudience::fromJson(mailAudienceAnswer(body));
}

QCoro::Task<SendAddressResolution> MailAudienceService::sendAddresses(QString roomId, std::optional<QString> teamId)
{
    QString path;
    if (teamId) {
        path = QStringLiteral("/api/v1/chat/send-addresses?team_id=")
               + QString::fromLatin1(QUrl::toPercentEncoding(*teamId));
    } else {
        path = mailAudienceRoomPath(roomId) + QStringLiteral("/send-addresses");
    }
    const QByteArray body = co_await call("GET", path, std::nullopt);
    co_return SendAddressResolution::fromJson(mailAudienceAnswer(body));
}

Json MailAudienceService::publishBody(const QString& content, const QList<ExternalAttachment>& attachments,
                                      const std::optional<QString>& fromAddressId,
                                      const std::optional<QString>& sourceMessageId,
                                      const std::optional<QString>& subject)
{
    Json body = Json::object();
    body["content"] = content.toStdString();
    if (sourceMessageId)
        body["source_message_id"] = sourceMessageId->toStdString();
    if (fromAddressId)
        body["from_address_id"] = fromAddressId->toStdString();
    if (subject && !subject->isEmpty())
        body["subject"] = subject->toStdString();
    body["exclude_recipient_ids"] = Json::array();
    if (!attachments.isEmpty()) {
        Json list = Json::array();
        for (const ExternalAttachment& attachment : attachments)
            list.push_back(attachment.toJson());
        body["attachments"] = std::move(list);
    }
    return body;
}

QCoro::Task<ExternalPublishResult> MailAudienceService::publishExternal(QString roomId, QString content,
                                                                        QList<ExternalAttachment> attachments,
                                                                        std::optional<QString> fromAddressId,
                                                                        std::optional<QString> sourceMessageId,
                                                                        std::optional<QString> subject)
{
    const QString path = mailAudienceRoomPath(roomId) + QStringLiteral("/publish");
    Json body = publishBody(content, attachments, fromAddressId, sourceMessageId, subject);
    const QByteArray answer = co_await call("POST", path, std::move(body));
    co_return ExternalPublishResult::fromJson(mailAudienceAnswer(answer));
}

QCoro::Task<void> MailAudienceService::addGuests(QString roomId, GuestSeating seating)
{
    const QString path = mailAudienceRoomPath(roomId) + QStringLiteral("/participants");
    Json body{{"user_ids", mailAudienceTextList(seating.userIds)},
              {"emails", mailAudienceTextList(seating.emails)},
              {"email_user_ids", mailAudienceTextList(seating.emailUserIds)},
              {"membership_class", "external"},
              {"add_to_email_thread", seating.addToEmailThread}};
    if (seating.level)
        body["level"] = seating.level->toStdString();
    co_await call("POST", path, std::move(body));
}

QCoro::Task<void> MailAudienceService::addInternalMembers(QString roomId, QStringList userIds,
                                                          std::optional<QString> level, bool shareInternalHistory)
{
    const QString path = mailAudienceRoomPath(roomId) + QStringLiteral("/participants");
    Json body{{"user_ids", mailAudienceTextList(userIds)},
              {"membership_class", "internal"},
              {"share_internal_history", shareInternalHistory}};
    if (level)
        body["level"] = level->toStdString();
    co_await call("POST", path, std::move(body));
}

QCoro::Task<void> MailAudienceService::removeGuestIdentity(QString roomId, QString identityId)
{
    const QString path = mailAudienceRoomPath(roomId) + QStringLiteral("/guests/") + BackendJsonClient::pathPart(identityId);
    co_await call("DELETE", path, std::nullopt);
}

QCoro::Task<std::map<QString, QString>> MailAudienceService::deliveryStates(QString roomId)
{
    const QString path = mailAudienceRoomPath(roomId) + QStringLiteral("/delivery-states");
    const QByteArray body = co_await call("GET", path, std::nullopt);
    const Json answer = mailAudienceAnswer(body);
    std::map<QString, QString> states;
    const Json* map = JsonRead::field(answer, "states");
    if (!map)
        co_return states;
    if (!map->is_object())
        throw RecordFormatError("states: expected an object");
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (!it.value().is_string())
            throw RecordFormatError("states: expected text");
        states[QString::fromStdString(it.key())] = QString::fromStdString(it.value().get<std::string>());
    }
    co_return states;
}

} // namespace tolvik
