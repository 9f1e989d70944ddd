#pragma once

#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTimer>

#include <utility>

namespace tolvik::test {

// Holds the coroutines that wait on it until the test releases it. release() lets go, on a later
// event-loop turn, of everyone waiting when that turn comes (a wait begun in between included);
// a wait begun after it is held until the next release(). A gate never released holds for good:
// each wait keeps its own share of the completer, so a gate that goes away unreleased leaves its
// waiters suspended instead of failing them into a test that is being torn down.
class ReleaseGate
{
public:
    ReleaseGate()
    {
        _turn.setSingleShot(true);
        // A plain connection: resuming through a queued signal await hands Qt a null private tag.
        QObject::connect(&_turn, &QTimer::timeout, &_turn, [this] { std::exchange(_open, Completer<>()).complete(); });
    }
    ReleaseGate(const ReleaseGate&) = delete;
    ReleaseGate& operator=(const ReleaseGate&) = delete;

    // A second call before the turn comes is the same release.
    void release() { _turn.start(0); }

    [[nodiscard]] QCoro::Task<void> wait() const { return holdUntilOpen(_open); }

private:
    static QCoro::Task<void> holdUntilOpen(Completer<> open) { co_await open.task(); }

    QTimer _turn;
    Completer<> _open;
};

} // namespace tolvik::test
