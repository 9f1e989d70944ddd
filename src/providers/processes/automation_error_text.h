#pragma once

#include <QString>

#include <exception>

namespace tolvik {

// What an automation action shows for a failure: the "detail" of a refused
// answer's JSON object, as text, when it is present and not null; else `fallback`.
QString automationErrorText(const std::exception& error, const QString& fallback);
QString automationErrorText(const std::exception_ptr& error, const QString& fallback);

} // namespace tolvik
