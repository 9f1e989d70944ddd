#pragma once

#include "services/http/connectivity_source.h"
#include "utils/async/completer.h"

#include <QTimer>

namespace tolvik::test {

// Connectivity as a test scripts it: `current` answers checks on the next
// event-loop turn (as the platform does), change() announces new results.
class FakeConnectivitySource final : public ConnectivitySource
{
public:
    QList<ConnectivityResult> current{ConnectivityResult::wifi};

    QCoro::Task<QList<ConnectivityResult>> checkConnectivity() override
    {
        Completer<void> turn;
        QTimer::singleShot(0, this, [turn]() mutable { turn.complete(); });
        auto wait = turn.task();
        co_await std::move(wait);
        co_return current;
    }
    void change(QList<ConnectivityResult> results)
    {
        current = results;
        Q_EMIT connectivityChanged(results);
    }
};

} // namespace tolvik::test
