#pragma once

#include <QString>

#include <exception>

namespace tolvik {

// The sentence a screen shows for a failed backend call: the connection
// sentence for connection failures, the backend's own message for a refusal,
// the message inside a refused answer's JSON body, else `fallback`.
QString apiErrorMessage(const std::exception& error,
                        const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
QString apiErrorMessage(const std::exception_ptr& error,
                        const QString& fallback = QStringLiteral("Something went wrong. Please try again."));

} // namespace tolvik
