#include "utils/async/with_timeout.h"

#include "utils/async/async_errors.h"
#include "utils/async/async_logging.h"

namespace tolvik::detail {

void logLateTimeoutFailure(const std::exception_ptr& error)
{
    if (const auto* failure = failureAs<std::exception>(error))
        qCDebug(lcTolvikAsync) << "work that had timed out failed later:" << failure->what();
    else
        qCDebug(lcTolvikAsync) << "work that had timed out failed later";
}

} // namespace tolvik::detail
