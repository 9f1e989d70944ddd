#include "utils/async/serial_chain.h"

#include "utils/async/completer.h"

namespace tolvik::detail {

void SerialChain::release()
{
    --_jobs;
    if (_waiting.empty()) {
        _busy = false;
        if (_jobs == 0 && _onIdle) {
            auto onIdle = _onIdle; // the callback may drop the last owner of the chain's map entry
            onIdle();
        }
        return;
    }
    const auto next = _waiting.front();
    _waiting.pop_front();
    // The turn passes straight to `next` (still busy), so no newcomer slips in.
    postToCurrentThread([self = shared_from_this(), next] { next.resume(); });
}

} // namespace tolvik::detail
