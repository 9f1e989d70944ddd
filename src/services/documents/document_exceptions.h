#pragma once

#include "services/backend/backend_api_exception.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A documents endpoint refused the call (a status below 500 outside 2xx that is
// not a content conflict). what(): "Exception: Request failed (<status>)[: <message>]".
// A thin type over BackendApiException: callers branch on kind(); as a BackendApiException its
// message() is the refusal's words (the text, or an object's "message"), empty when it has none.
// Its own code() and message() keep the answer's parts as they came.
class DocumentRequestException : public BackendApiException
{
public:
    DocumentRequestException(int statusCode, std::optional<QString> code, std::optional<Json> message);

    int statusCode() const { return _statusCode; }
    const std::optional<QString>& code() const { return _code; }
    const std::optional<Json>& message() const { return _message; }

private:
    int _statusCode;
    std::optional<QString> _code;
    std::optional<Json> _message;
};

// A save's base content hash no longer matches: the document changed elsewhere.
class DocumentModifiedException : public std::runtime_error
{
public:
    DocumentModifiedException(std::optional<QString> message, std::optional<Instant> updatedAt,
                              std::optional<QString> contentSha256 = std::nullopt);

    const std::optional<QString>& message() const { return _message; }
    const std::optional<Instant>& updatedAt() const { return _updatedAt; }
    // The hash of the text the server holds now, when it said.
    const std::optional<QString>& contentSha256() const { return _contentSha256; }

private:
    std::optional<QString> _message;
    std::optional<Instant> _updatedAt;
    std::optional<QString> _contentSha256;
};

// A save that never reached an answer (offline, timed out, or a 5xx after repeats):
// the edit is kept to be sent again.
class DocumentSaveUnreachableException : public std::runtime_error
{
public:
    explicit DocumentSaveUnreachableException(QString message);

    const QString& message() const { return _message; }

private:
    QString _message;
};

} // namespace tolvik
