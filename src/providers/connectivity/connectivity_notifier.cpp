#include "providers/connectivity/connectivity_notifier.h"

#include "services/sync/connectivity_monitor.h"
#include "services/http/connectivity_source.h"

namespace tolvik {

ConnectivityNotifier::ConnectivityNotifier(std::unique_ptr<ConnectivitySource> source)
    : StateNotifier(true),
      _source(source ? std::move(source) : ConnectivitySource::createPlatformSource()),
      _monitor(std::make_unique<ConnectivityMonitor>(_source.get()))
{
    QObject::connect(_monitor.get(), &ConnectivityMonitor::onlineChanged, this,
                     [this](bool, bool online) {
                         if (!isDisposed())
                             setState(online);
                     });
}

bool ConnectivityNotifier::isOnline(const QList<ConnectivityResult>& results)
{
    return ConnectivityMonitor::isOnline(results);
}

ConnectivityNotifier::~ConnectivityNotifier()
{
    // The monitor goes first so nothing is delivered into a half-destroyed holder.
    _monitor.reset();
}

const Provider<ConnectivityNotifier> connectivityProvider{
    "connectivityProvider", [](StateContainer&) { return std::make_unique<ConnectivityNotifier>(); }};

const Computed<bool> isOnlineProvider{"isOnlineProvider",
                                             [](Watch& w) { return w.watch(connectivityProvider); }};

} // namespace tolvik
