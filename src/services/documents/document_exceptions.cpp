#include "services/documents/document_exceptions.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace tolvik {

namespace {

std::string documentRequestText(int statusCode, const std::optional<Json>& message)
{
    std::string text = "Exception: Request failed (" + std::to_string(statusCode) + ")";
    if (message)
        text += ": " + (message->is_string() ? message->get<std::string>() : message->dump());
    return text;
}

// The refusal's words: a text, or an object's "message"; empty otherwise.
QString documentRequestWords(const std::optional<Json>& message)
{
    if (!message)
        return QString();
    if (message->is_string())
        return QString::fromStdString(message->get<std::string>());
    if (message->is_object()) {
        const auto inner = message->find("message");
        if (inner != message->end() && inner->is_string())
            return QString::fromStdString(inner->get<std::string>());
    }
    return QString();
}

BackendError documentRequestError(int statusCode, const std::optional<QString>& code, const std::optional<Json>& message)
{
    return BackendError::of(statusCode, code.value_or(QStringLiteral("http_%1").arg(statusCode)),
                            documentRequestWords(message));
}

} // namespace

DocumentRequestException::DocumentRequestException(int statusCode, std::optional<QString> code,
                                                   std::optional<Json> message)
    : BackendApiException(documentRequestError(statusCode, code, message), documentRequestText(statusCode, message))
    , _statusCode(statusCode)
    , _code(std::move(code))
    , _message(std::move(message))
{
}

DocumentModifiedException::DocumentModifiedException(std::optional<QString> message, std::optional<Instant> updatedAt,
                                                     std::optional<QString> contentSha256)
    : std::runtime_error("DocumentModifiedException: "
                         + message.value_or(QStringLiteral("the document changed elsewhere")).toStdString())
    , _message(std::move(message))
    , _updatedAt(updatedAt)
    , _contentSha256(std::move(contentSha256))
{
}

DocumentSaveUnreachableException::DocumentSaveUnreachableException(QString message)
    : std::runtime_error("DocumentSaveUnreachableException(" + message.toStdString() + ")"), _message(std::move(message))
{
}

} // namespace tolvik
