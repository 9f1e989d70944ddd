#pragma once

#include <QString>

#include <exception>

namespace tolvik {

inline constexpr const char* kApiErrorFallback = "Something went wrong. Please try again.";

// One sentence for the user about a failure: the connection sentence for a
// connectivity failure, a backend refusal's own message, else `fallback`.
QString apiErrorMessage(const std::exception_ptr& error, const QString& fallback = QString::fromLatin1(kApiErrorFallback));

} // namespace tolvik
