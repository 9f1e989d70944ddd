#pragma once

#include "services/http/connectivity_source.h"

#include <QObject>
#include <QPointer>

namespace tolvik {

// The online flag: true at start, then true while any of the platform's
// connectivity results is other than none.
class ConnectivityMonitor : public QObject
{
    Q_OBJECT

public:
    // Asks `source` for the current results and follows its changes. The
    // source must outlive the notifier or be its child.
    explicit ConnectivityMonitor(ConnectivitySource* source, QObject* parent = nullptr);

    bool isOnline() const { return _online; }
    static bool isOnline(const QList<ConnectivityResult>& results);

Q_SIGNALS:
    // Only on a real change.
    void onlineChanged(bool previous, bool online);

private:
    [[nodiscard]] QCoro::Task<void> checkAtStart();
    void apply(const QList<ConnectivityResult>& results);

    QPointer<ConnectivitySource> _source;
    bool _online = true;
};

} // namespace tolvik
