#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <optional>

namespace tolvik {

// A failure whose text is written for the user; apiErrorMessage gives it unchanged.
class UserFacingError : public std::runtime_error
{
public:
    explicit UserFacingError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The sentence a screen shows for a failed backend call: the connection
// sentence for connection failures, the backend's own message for a refusal,
// the message inside a refused answer's JSON body, else `fallback`.
QString apiErrorMessage(const std::exception& error,
                        const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
QString apiErrorMessage(const std::exception_ptr& error,
                        const QString& fallback = QStringLiteral("Something went wrong. Please try again."));

// The backend's code of a refusal: a BackendApiException's code, or the text
// "error"."code" of the HTTP client's refused JSON body; else none.
std::optional<QString> apiErrorCode(const std::exception& error);
std::optional<QString> apiErrorCode(const std::exception_ptr& error);
// The thing asked for is gone or forbidden: status 403, 404 or 410.
bool isGoneError(const std::exception& error);
bool isGoneError(const std::exception_ptr& error);

} // namespace tolvik
