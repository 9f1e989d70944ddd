#include "utils/async/async_errors.h"

#include <string>

namespace tolvik {

TimeoutError::TimeoutError(qint64 timeoutMs)
    : std::runtime_error("timed out after " + std::to_string(timeoutMs) + " ms")
    , _timeoutMs(timeoutMs)
{
}

CancelledError::CancelledError()
    : std::runtime_error("cancelled")
{
}

BrokenPromiseError::BrokenPromiseError()
    : std::runtime_error("the result was abandoned before it was completed")
{
}

QString exceptionText(const std::exception_ptr& error)
{
    return exceptionText(error, QStringLiteral("unknown error"));
}

QString exceptionText(const std::exception_ptr& error, const QString& otherwise)
{
    // Anything that is not a std::exception has no text of its own.
    const std::exception* caught = failureAs<std::exception>(error);
    return caught ? QString::fromUtf8(caught->what()) : otherwise;
}

} // namespace tolvik
