#include "utils/async/with_timeout.h"

#include "utils/async/async_logging.h"

namespace tolvik::detail {

void logLateTimeoutFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCDebug(lcTolvikAsync) << "work that had timed out failed later:" << e.what();
    } catch (...) {
        qCDebug(lcTolvikAsync) << "work that had timed out failed later";
    }
}

} // namespace tolvik::detail
