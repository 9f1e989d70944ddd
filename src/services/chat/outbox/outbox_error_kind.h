#pragma once

#include <QString>

#include <exception>

namespace tolvik {

// What a refused send means for its queued entry.
enum class OutboxErrorKind {
    duplicate, // the backend already holds a message with this id: counts as sent
    transient, // keep the entry and try again later
    permanent, // mark the entry failed
};

// Errors that carry an HTTP status are judged by it (a body naming a unique
// violation is a duplicate; 401, 408, 429, 500, 502, 503, 504 and transport
// failures are worth retrying; any other status is final). Only errors without
// a type of their own fall back to rules on their text.
OutboxErrorKind classifyOutboxError(const std::exception_ptr& error);
// The text rules alone.
OutboxErrorKind classifyOutboxErrorText(const QString& text);

} // namespace tolvik
