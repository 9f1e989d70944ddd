#include "providers/calls/call_page/call_page_transport.h"

#include <utility>

namespace tolvik {

std::optional<ConnectivityResult> primaryTransport(const std::optional<ConnectivityResults>& results)
{
    if (!results)
        return std::nullopt;
    for (const ConnectivityResult result : *results) {
        if (result == ConnectivityResult::wifi || result == ConnectivityResult::mobile
            || result == ConnectivityResult::ethernet)
            return result;
    }
    return std::nullopt;
}

bool isReconnectTriggeringChange(const std::optional<ConnectivityResults>& previous,
                                 const std::optional<ConnectivityResults>& next)
{
    const std::optional<ConnectivityResult> before = primaryTransport(previous);
    const std::optional<ConnectivityResult> after = primaryTransport(next);
    return before && after && *before != *after;
}

CallTransportWatch::CallTransportWatch(std::function<bool()> shouldRefresh, std::function<void()> refresh)
    : _shouldRefresh(std::move(shouldRefresh)), _refresh(std::move(refresh))
{
}

void CallTransportWatch::onConnectivityChanged(const ConnectivityResults& results)
{
    const std::optional<ConnectivityResults> previous = _last;
    // A list without a transport is not remembered: no network and back to the same one is no change.
    if (primaryTransport(results))
        _last = results;
    if (_shouldRefresh && _shouldRefresh() && isReconnectTriggeringChange(previous, results) && _refresh)
        _refresh();
}

} // namespace tolvik
