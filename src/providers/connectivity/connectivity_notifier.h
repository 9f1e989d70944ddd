#pragma once

#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/http/connectivity_source.h"

#include <memory>

namespace tolvik {

class ConnectivityMonitor;

// The online flag as state: true at start, then following the platform's
// connectivity (any result other than none is online).
class ConnectivityNotifier final : public StateNotifier<bool>
{
public:
    // Follows `source` (owned); without one, the platform's.
    explicit ConnectivityNotifier(std::unique_ptr<ConnectivitySource> source = nullptr);
    ~ConnectivityNotifier() override;

    // Any result other than none is online.
    static bool isOnline(const QList<ConnectivityResult>& results);

    // The monitor the sync coordinator follows.
    ConnectivityMonitor& monitor() const { return *_monitor; }

private:
    std::unique_ptr<ConnectivitySource> _source;
    std::unique_ptr<ConnectivityMonitor> _monitor;
};

extern const Provider<ConnectivityNotifier> connectivityProvider;

extern const Computed<bool> isOnlineProvider;

} // namespace tolvik
