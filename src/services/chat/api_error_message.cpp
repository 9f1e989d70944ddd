#include "services/chat/api_error_message.h"

#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/failure_wording.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {
namespace {

QString apiErrorConnectionSentence()
{
    return QStringLiteral("Couldn't reach the server. Check your connection and try again.");
}

bool apiErrorDioIsConnection(const DioException& dio)
{
    switch (dio.kind()) {
    case DioErrorKind::ConnectTimeout:
    case DioErrorKind::SendTimeout:
    case DioErrorKind::ReceiveTimeout:
    case DioErrorKind::BadCertificate:
    case DioErrorKind::ConnectionError:
        return true;
    case DioErrorKind::BadResponse:
    case DioErrorKind::Cancel:
        return false;
    case DioErrorKind::Unknown:
        break;
    }
    return isConnectivityError(dio.error());
}

// "error"."message", else "detail" as text, else "detail"."message", else the
// "msg" texts of a "detail" list joined with ". ".
std::optional<QString> apiErrorBodyMessage(const Json& body)
{
    if (const Json* error = JsonRead::object(body, "error")) {
        if (auto message = JsonRead::text(*error, "message"))
            return message;
    }
    const Json* detail = JsonRead::field(body, "detail");
    if (!detail)
        return std::nullopt;
    if (auto text = JsonRead::text(*detail))
        return text;
    if (detail->is_object())
        return JsonRead::text(*detail, "message");
    if (detail->is_array()) {
        QStringList messages;
        for (const Json& item : *detail) {
            if (auto msg = JsonRead::text(item, "msg"))
                messages.append(*msg);
        }
        if (!messages.isEmpty())
            return messages.join(QStringLiteral(". "));
    }
    return std::nullopt;
}

} // namespace

QString apiErrorMessage(const std::exception& error, const QString& fallback)
{
    if (const auto* backend = dynamic_cast<const BackendApiException*>(&error)) {
        if (backend->code() == QLatin1String(BackendApiException::kNetworkError))
            return apiErrorConnectionSentence();
        return backend->message();
    }
    if (const auto* dio = dynamic_cast<const DioException*>(&error)) {
        if (apiErrorDioIsConnection(*dio))
            return apiErrorConnectionSentence();
        if (dio->response()) {
            if (const auto body = parseJson(QByteArrayView(dio->response()->body))) {
                if (auto message = apiErrorBodyMessage(*body))
                    return *message;
            }
        }
        return fallback;
    }
    if (isConnectivityError(error))
        return apiErrorConnectionSentence();
    return fallback;
}

QString apiErrorMessage(const std::exception_ptr& error, const QString& fallback)
{
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return apiErrorMessage(caught, fallback);
    } catch (...) {
        return fallback;
    }
}

} // namespace tolvik
