#include "utils/async/completer.h"

#include "utils/async/async_logging.h"

#include <QCoreApplication>
#include <QTimer>

namespace tolvik::detail {

void postToCurrentThread(std::function<void()> fn)
{
    if (!QCoreApplication::instance()) {
        qCWarning(lcTolvikAsync) << "no event loop to resume waiters on; they stay suspended";
        return;
    }
    QTimer::singleShot(0, std::move(fn));
}

} // namespace tolvik::detail

namespace tolvik {

template class detail::CompletionState<void>;
template QCoro::Task<void> detail::awaitCompletion<void>(std::shared_ptr<detail::CompletionState<void>>, bool);
template class Completer<void>;

} // namespace tolvik
