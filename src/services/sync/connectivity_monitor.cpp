#include "services/sync/connectivity_monitor.h"

#include <algorithm>

#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

namespace tolvik {

ConnectivityMonitor::ConnectivityMonitor(ConnectivitySource* source, QObject* parent)
    : QObject(parent), _source(source)
{
    if (!source)
        return;
    connect(source, &ConnectivitySource::connectivityChanged, this,
            [this](const QList<ConnectivityResult>& results) { apply(results); });
    spawn(checkAtStart(), "connectivity check at start");
}

bool ConnectivityMonitor::isOnline(const QList<ConnectivityResult>& results)
{
    return std::any_of(results.begin(), results.end(),
                       [](ConnectivityResult result) { return result != ConnectivityResult::none; });
}

QCoro::Task<void> ConnectivityMonitor::checkAtStart()
{
    const QPointer<ConnectivityMonitor> self(this);
    const QPointer<ConnectivitySource> source = _source;
    QList<ConnectivityResult> results;
    try {
        auto check = source->checkConnectivity();
        results = co_await std::move(check);
    } catch (...) {
        logCaughtFailure(logCategory("sync"), "checking connectivity at start", QtInfoMsg);
        co_return;
    }
    if (self)
        self->apply(results);
}

void ConnectivityMonitor::apply(const QList<ConnectivityResult>& results)
{
    const bool online = isOnline(results);
    if (online == _online)
        return;
    const bool previous = _online;
    _online = online;
    Q_EMIT onlineChanged(previous, online);
}

} // namespace tolvik
