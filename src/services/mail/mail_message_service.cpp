#include "services/mail/mail_message_service.h"

#include "models/common/record_json.h"
#include "services/auth_http/dio_request.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QUrl>

namespace tolvik {

namespace {

DioRequest mailMessageRequest(const DioService& dio, const QByteArray& method, const QString& path)
{
    const std::optional<QString> token = dio.currentToken();
    if (!token || token->isEmpty())
        throw ApiError(QStringLiteral("Not signed in."));
    DioRequest request;
    request.http.method = method;
    request.http.url = QUrl(path);
    // The client puts the current, refreshed token in place of this one.
    request.http.setHeader("Authorization", "Bearer " + token->toUtf8());
    request.http.setHeader("Content-Type", "application/json");
    return request;
}

QString mailAddressPath(const QString& addressId)
{
    return QStringLiteral("/api/v1/mail/addresses/") + BackendJsonClient::pathPart(addressId);
}

// An empty body reads as null.
Json mailMessageAnswer(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return Json(nullptr);
    std::optional<Json> json = parseJson(QByteArrayView(body));
    if (!json)
        throw RecordFormatError("the answer is not JSON");
    return std::move(*json);
}

} // namespace

MailMessageService::MailMessageService(std::shared_ptr<DioService> dio)
    : _dio(dio ? std::move(dio) : std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::none()))
{
}

QCoro::Task<QList<ManagedMailAddress>> MailMessageService::listAddresses()
{
    DioRequest request = mailMessageRequest(*_dio, "GET", QStringLiteral("/api/v1/mail/addresses"));
    DioService& dio = *_dio;
    const HttpResponse response = co_await dio.client().fetch(std::move(request));
    const Json answer = mailMessageAnswer(response.body);
    QList<ManagedMailAddress> addresses;
    if (answer.is_null())
        co_return addresses;
    if (const Json* list = record_json::optionalList(record_json::requireObject(answer), "addresses")) {
        for (const Json& element : *list)
            addresses.append(ManagedMailAddress::fromJson(element));
    }
    co_return addresses;
}

QCoro::Task<AddressManagement> MailMessageService::listManagers(QString addressId)
{
    DioRequest request = mailMessageRequest(*_dio, "GET", mailAddressPath(addressId) + QStringLiteral("/managers"));
    DioService& dio = *_dio;
    const HttpResponse response = co_await dio.client().fetch(std::move(request));
    co_return AddressManagement::fromJson(mailMessageAnswer(response.body));
}

QCoro::Task<void> MailMessageService::addManager(QString addressId, QString actorId)
{
    DioRequest request = mailMessageRequest(*_dio, "POST", mailAddressPath(addressId) + QStringLiteral("/managers"));
    request.http.body = toJsonBytes(Json{{"actor_id", actorId.toStdString()}});
    DioService& dio = *_dio;
    co_await dio.client().fetch(std::move(request));
}

QCoro::Task<void> MailMessageService::removeManager(QString addressId, QString actorId)
{
    DioRequest request = mailMessageRequest(
        *_dio, "DELETE", mailAddressPath(addressId) + QStringLiteral("/managers/") + BackendJsonClient::pathPart(actorId));
    DioService& dio = *_dio;
    co_await dio.client().fetch(std::move(request));
}

std::optional<QString> mailErrorMessage(std::exception_ptr error)
{
    const auto* refusal = failureAs<DioException>(error);
    // Not a refusal of the client: no sentence of the backend's.
    if (!refusal || !refusal->response())
        return std::nullopt;
    const std::optional<Json> body = parseJson(QByteArrayView(refusal->response()->body));
    if (!body || !body->is_object())
        return std::nullopt;
    const Json* detail = JsonRead::field(*body, "detail");
    if (detail && detail->is_string())
        return QString::fromStdString(detail->get<std::string>());
    if (detail && detail->is_object())
        return JsonRead::text(*detail, "message");
    return std::nullopt;
}

} // namespace tolvik
