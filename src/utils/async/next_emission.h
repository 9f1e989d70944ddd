#pragma once

#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTimer>

#include <memory>

namespace tolvik {

// Waits for the next emission of `signal` from `sender`, delivered on a later
// event-loop turn. Unlike awaiting qCoro(sender, signal), an emission queued
// behind the one that resumed the waiter never reaches a waiter that is gone
// (a queued call still runs after its connection was cut). Answers false when
// `timeoutMs` (when not negative) passed first.
template<typename Sender, typename Signal>
[[nodiscard]] QCoro::Task<bool> nextEmission(Sender* sender, Signal signal, int timeoutMs = -1)
{
    Completer<bool> emitted;
    const QMetaObject::Connection connection = QObject::connect(
        sender, signal, sender, [emitted](auto&&...) mutable { emitted.complete(true); }, Qt::QueuedConnection);
    std::unique_ptr<QTimer> timer;
    if (timeoutMs >= 0) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [emitted]() mutable { emitted.complete(false); });
        timer->start(timeoutMs);
    }
    const bool fired = co_await emitted.task();
    QObject::disconnect(connection);
    co_return fired;
}

} // namespace tolvik
