#pragma once

#include "services/http/connectivity_source.h"

#include <QList>

#include <functional>
#include <optional>

namespace tolvik {

using ConnectivityResults = QList<ConnectivityResult>;

// The first wifi, mobile or ethernet result, in list order; none for a missing list or one
// without such a result.
std::optional<ConnectivityResult> primaryTransport(const std::optional<ConnectivityResults>& results);
// Only a move from one primary transport to another: a drop to no network is not one, and
// neither is coming back to it.
bool isReconnectTriggeringChange(const std::optional<ConnectivityResults>& previous,
                                 const std::optional<ConnectivityResults>& next);

// The call page's watch of the network transport: remembers the last list that had a primary
// transport and asks for a roster refresh when the transport changed while `shouldRefresh` holds.
class CallTransportWatch
{
public:
    CallTransportWatch(std::function<bool()> shouldRefresh, std::function<void()> refresh);

    void onConnectivityChanged(const ConnectivityResults& results);
    const std::optional<ConnectivityResults>& lastTransports() const { return _last; }

private:
    std::function<bool()> _shouldRefresh;
    std::function<void()> _refresh;
    std::optional<ConnectivityResults> _last;
};

} // namespace tolvik
