#include "services/auth_http/api_error_message.h"

#include "services/auth_http/dio_request.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/failure_wording.h"
#include "utils/async/async_errors.h"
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

std::optional<QString> apiErrorNonEmpty(std::optional<QString> text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// "error"."message", else "detail" as text, else "detail"."message", else the
// "msg" texts of a "detail" list joined with ". "; empty texts count as none.
std::optional<QString> apiErrorBodyMessage(const Json& body)
{
    if (const Json* error = JsonRead::object(body, "error")) {
        if (auto message = apiErrorNonEmpty(JsonRead::text(*error, "message")))
            return message;
    }
    const Json* detail = JsonRead::field(body, "detail");
    if (!detail)
        return std::nullopt;
    if (auto text = apiErrorNonEmpty(JsonRead::text(*detail)))
        return text;
    if (detail->is_object()) {
        if (auto message = apiErrorNonEmpty(JsonRead::text(*detail, "message")))
            return message;
    }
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

// The decoded body of the HTTP client's refusal, when it is a JSON object.
std::optional<Json> apiErrorDioBody(const DioException& dio)
{
    if (!dio.response())
        return std::nullopt;
    auto body = parseJson(QByteArrayView(dio.response()->body));
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

} // namespace

QString apiErrorMessage(const std::exception& error, const QString& fallback)
{
    if (const auto* told = dynamic_cast<const UserFacingError*>(&error))
        return QString::fromStdString(told->what());
    // The authenticated client's failure first: it is a BackendApiException too, read its own way.
    if (const auto* dio = dynamic_cast<const DioException*>(&error)) {
        if (apiErrorDioIsConnection(*dio))
            return apiErrorConnectionSentence();
        if (const auto body = apiErrorDioBody(*dio)) {
            if (auto message = apiErrorBodyMessage(*body))
                return *message;
        }
        return fallback;
    }
    if (const auto* backend = plainBackendApiException(error)) {
        if (backend->code() == QLatin1String(BackendApiException::kNetworkError))
            return apiErrorConnectionSentence();
        return backend->message();
    }
    if (isConnectivityError(error))
        return apiErrorConnectionSentence();
    return fallback;
}

QString apiErrorMessage(const std::exception_ptr& error, const QString& fallback)
{
    const auto* caught = failureAs<std::exception>(error);
    return caught ? apiErrorMessage(*caught, fallback) : fallback;
}

std::optional<QString> apiErrorCode(const std::exception& error)
{
    if (const auto* dio = dynamic_cast<const DioException*>(&error)) {
        if (const auto body = apiErrorDioBody(*dio)) {
            if (const Json* inner = JsonRead::object(*body, "error"))
                return JsonRead::text(*inner, "code");
        }
        return std::nullopt;
    }
    if (const auto* backend = plainBackendApiException(error))
        return backend->code();
    return std::nullopt;
}

std::optional<QString> apiErrorCode(const std::exception_ptr& error)
{
    const auto* caught = failureAs<std::exception>(error);
    return caught ? apiErrorCode(*caught) : std::nullopt;
}

bool isGoneError(const std::exception& error)
{
    const BackendApiException* backend = plainBackendApiException(error);
    if (!backend)
        backend = dynamic_cast<const DioException*>(&error);
    return backend && backend->error().isGoneFromView();
}

bool isGoneError(const std::exception_ptr& error)
{
    const auto* caught = failureAs<std::exception>(error);
    return caught && isGoneError(*caught);
}

} // namespace tolvik
