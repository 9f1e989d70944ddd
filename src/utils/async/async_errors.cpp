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
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
        // Not a std::exception: it has no text of its own.
    }
    return QStringLiteral("unknown error");
}

} // namespace tolvik
