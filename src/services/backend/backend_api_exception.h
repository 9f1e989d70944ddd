#pragma once

#include "utils/json/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tolvik {

// The one error feature services see from the backend. `message` is shown to
// the user unchanged; `code` and `details` are for code that branches on known
// refusals. `status` is absent when no answer came (signed out, no connection).
class BackendApiException : public std::exception
{
public:
    BackendApiException(std::optional<int> status, QString code, QString message, Json details = Json::object());

    const std::optional<int>& status() const { return _status; }
    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    // Always an object; empty when the refusal carried nothing extra.
    const Json& details() const { return _details; }

    // "BackendApiException(<status or null>, <code>): <message>"
    QString toString() const;
    const char* what() const noexcept override;

    // The codes this client produces itself.
    static constexpr const char* kNotAuthenticated = "not_authenticated";
    static constexpr const char* kNetworkError = "network_error";
    static constexpr const char* kInvalidInput = "invalid_input";
    static constexpr const char* kNotFound = "not_found";

    static BackendApiException notAuthenticated();
    static BackendApiException notFound();
    static BackendApiException networkError(const QString& reason);

private:
    std::optional<int> _status;
    QString _code;
    QString _message;
    Json _details;
    std::string _what;
};

} // namespace tolvik
