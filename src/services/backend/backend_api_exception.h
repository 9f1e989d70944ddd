#pragma once

#include "services/backend/backend_error.h"
#include "utils/json/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tolvik {

// The one error feature services see from the backend, and the one that carries an HTTP status.
// `message` is shown to the user unchanged; `code` and `details` are for code that branches on
// known refusals. `status` is absent when no answer came (signed out, no connection). The older
// named failures (TeamClientError, RoomCommandException, ...) are thin types over it that keep
// their own texts, so callers catch them by name or as this.
class BackendApiException : public std::exception
{
public:
    explicit BackendApiException(BackendError error);
    // The kind follows the status; without one, "not_authenticated" is unauthorised, else no answer came.
    BackendApiException(std::optional<int> status, QString code, QString message, Json details = Json::object());

    const BackendError& error() const { return _error; }
    BackendErrorKind kind() const { return _error.kind; }
    const std::optional<int>& status() const { return _error.status; }
    const QString& code() const { return _error.code; }
    const QString& message() const { return _error.message; }
    // Always an object; empty when the refusal carried nothing extra.
    const Json& details() const { return _error.details; }
    const std::optional<qint64>& retryAfterMs() const { return _error.retryAfterMs; }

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

protected:
    // For a thin type over this one: its own what() text.
    BackendApiException(BackendError error, std::string what);

private:
    BackendError _error;
    std::string _what;
};

// `error` when it is a BackendApiException itself, not one of the named types over it. Readers
// that word or classify failures by type read the named ones their own way, as before they were
// unified; new readers branch on kind() instead.
const BackendApiException* plainBackendApiException(const std::exception& error);

// True when the failure is that no answer came (no connection, refused, timed out), not a
// refusal: a list that never loaded then says it is offline instead of empty.
bool gaveNoAnswer(const std::exception_ptr& failure);

} // namespace tolvik
