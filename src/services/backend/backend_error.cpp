#include "services/backend/backend_error.h"

#include "services/http/http_response.h"
#include "services/http/transport_error.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>

namespace tolvik {

namespace {

constexpr qint64 kBackendRetryCapMs = 60000;

// A code or message given as a number or another non-text value is used in its text form; null
// counts as not given.
std::optional<QString> backendErrorText(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    return displayText(*value);
}

QString backendGenericCode(int status)
{
    return QStringLiteral("http_%1").arg(status);
}

QString backendGenericMessage(int status)
{
    return QStringLiteral("Request failed (%1)").arg(status);
}

// A validation refusal's field list ("detail": [{"loc": [..., "name"]}, ...]).
void readFieldIssues(BackendError& error, const Json& issues)
{
    QStringList names;
    for (const Json& issue : issues) {
        if (!issue.is_object())
            continue;
        const auto loc = issue.find("loc");
        if (loc == issue.end() || !loc->is_array() || loc->empty())
            continue;
        QString name = displayText(loc->back());
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
        if (!names.contains(name))
            names.append(name);
    }
    error.code = QStringLiteral("invalid_input");
    error.message = names.isEmpty() ? QStringLiteral("That wasn't accepted. Check the values and try again.")
                                    : QStringLiteral("Check %1 and try again.").arg(names.join(QStringLiteral(", ")));
    error.details = Json::object();
    error.details["issues"] = issues;
}

std::optional<qint64> retryAfterFromBody(const Json& body)
{
    const auto read = [](const Json& object) -> std::optional<qint64> {
        const Json* value = JsonRead::field(object, "retry_after");
        if (!value || !value->is_number())
            return std::nullopt;
        const double seconds = value->get<double>();
        if (!(seconds > 0))
            return std::nullopt;
        return seconds * 1000 >= static_cast<double>(kBackendRetryCapMs) ? kBackendRetryCapMs
                                                                         : static_cast<qint64>(seconds * 1000);
    };
    if (!body.is_object())
        return std::nullopt;
    if (std::optional<qint64> top = read(body))
        return top;
    for (const char* nested : {"error", "detail"}) {
        if (const Json* inner = JsonRead::object(body, nested))
            if (std::optional<qint64> found = read(*inner))
                return found;
    }
    return std::nullopt;
}

} // namespace

const char* backendErrorKindName(BackendErrorKind kind)
{
    switch (kind) {
    case BackendErrorKind::network: return "network";
    case BackendErrorKind::timeout: return "timeout";
    case BackendErrorKind::unauthorised: return "unauthorised";
    case BackendErrorKind::forbidden: return "forbidden";
    case BackendErrorKind::notFound: return "notFound";
    case BackendErrorKind::conflict: return "conflict";
    case BackendErrorKind::preconditionFailed: return "preconditionFailed";
    case BackendErrorKind::rateLimited: return "rateLimited";
    case BackendErrorKind::refused: return "refused";
    case BackendErrorKind::invalid: return "invalid";
    case BackendErrorKind::server: return "server";
    }
    return "server";
}

BackendErrorKind backendErrorKindOfStatus(int status)
{
    switch (status) {
    case 400:
    case 422: return BackendErrorKind::invalid;
    case 401: return BackendErrorKind::unauthorised;
    case 403: return BackendErrorKind::forbidden;
    case 404:
    case 410: return BackendErrorKind::notFound;
    case 408: return BackendErrorKind::timeout;
    case 409: return BackendErrorKind::conflict;
    case 412: return BackendErrorKind::preconditionFailed;
    case 429: return BackendErrorKind::rateLimited;
    default: break;
    }
    return status >= 500 ? BackendErrorKind::server : BackendErrorKind::refused;
}

bool BackendError::isRetryable() const
{
    switch (kind) {
    case BackendErrorKind::network:
    case BackendErrorKind::timeout:
    case BackendErrorKind::rateLimited:
    case BackendErrorKind::server: return true;
    default: return false;
    }
}

bool BackendError::isGoneFromView() const
{
    return kind == BackendErrorKind::forbidden || kind == BackendErrorKind::notFound;
}

bool BackendError::isExpired() const
{
    return kind == BackendErrorKind::notFound && status == 410;
}

std::optional<QString> BackendError::refusalMessage() const
{
    if (!status || *status < 400 || *status > 499 || message.trimmed().isEmpty()
        || message == backendGenericMessage(*status))
        return std::nullopt;
    return message;
}

BackendError BackendError::fromAnswer(int status, const Json& body, QByteArrayView retryAfterHeader)
{
    BackendError error;
    error.kind = backendErrorKindOfStatus(status);
    error.status = status;
    error.code = backendGenericCode(status);
    error.message = backendGenericMessage(status);
    error.retryAfterMs = retryAfterFromHeader(retryAfterHeader);
    if (!error.retryAfterMs)
        error.retryAfterMs = retryAfterFromBody(body);
    if (!body.is_object())
        return error;
    if (const Json* inner = JsonRead::object(body, "error")) {
        error.code = backendErrorText(*inner, "code").value_or(error.code);
        error.message = backendErrorText(*inner, "message").value_or(error.message);
        if (const Json* details = JsonRead::object(*inner, "details"))
            error.details = *details;
        return error;
    }
    const auto detail = body.find("detail");
    if (detail == body.end())
        return error;
    if (detail->is_object()) {
        error.code = backendErrorText(*detail, "code").value_or(error.code);
        error.message = backendErrorText(*detail, "message").value_or(error.message);
        error.details = *detail;
    } else if (detail->is_string()) {
        error.message = detail->get<QString>();
    } else if (detail->is_array()) {
        readFieldIssues(error, *detail);
    }
    return error;
}

BackendError BackendError::fromResponse(const HttpResponse& response)
{
    Json body;
    if (!response.body.trimmed().isEmpty()) {
        std::optional<Json> parsed = parseJson(QByteArrayView(response.body));
        body = parsed ? std::move(*parsed) : Json(QString::fromUtf8(response.body));
    }
    return fromAnswer(response.status, body, QByteArrayView(response.header("retry-after")));
}

BackendError BackendError::fromTransport(const TransportError& failure)
{
    BackendError error;
    error.kind = failure.kind() == TransportErrorKind::Timeout ? BackendErrorKind::timeout : BackendErrorKind::network;
    error.code = QStringLiteral("network_error");
    error.message = QStringLiteral("Couldn't reach the server.");
    error.details = Json::object();
    error.details["reason"] = failure.message().isEmpty() ? QString::fromLatin1(transportErrorKindName(failure.kind()))
                                                          : failure.message();
    return error;
}

BackendError BackendError::of(std::optional<int> status, QString code, QString message, Json details)
{
    BackendError error;
    error.status = status;
    if (status)
        error.kind = backendErrorKindOfStatus(*status);
    else
        error.kind = code == QLatin1String("not_authenticated") ? BackendErrorKind::unauthorised
                                                                : BackendErrorKind::network;
    error.code = std::move(code);
    error.message = std::move(message);
    error.details = details.is_object() ? std::move(details) : Json::object();
    return error;
}

BackendError BackendError::notAuthenticated()
{
    BackendError error;
    error.kind = BackendErrorKind::unauthorised;
    error.code = QStringLiteral("not_authenticated");
    error.message = QStringLiteral("You are signed out.");
    return error;
}

std::optional<qint64> BackendError::retryAfterFromHeader(QByteArrayView header)
{
    const QByteArray text = header.toByteArray().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (!ok) // digits only, so too many of them
        return kBackendRetryCapMs;
    if (seconds <= 0)
        return std::nullopt;
    return seconds > kBackendRetryCapMs / 1000 ? kBackendRetryCapMs : seconds * 1000;
}

} // namespace tolvik
