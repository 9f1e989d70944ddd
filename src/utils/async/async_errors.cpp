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

} // namespace tolvik
