#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

namespace tolvik {

// How often the main thread woke while nothing was meant to happen.
struct IdleWakeUps
{
    qint64 windowMs = 0;
    // The kernel's count of the thread's sleeps that ended (voluntary context
    // switches): every wake-up, whatever caused it. -1 where it cannot be read.
    qint64 threadWakeUps = -1;
    // The event dispatcher's returns from waiting.
    qint64 dispatcherWakeUps = 0;
    // Receivers of timer events, most frequent first ("QUnifiedTimer x600").
    QStringList timerSources;
    // Animations still running in the application's windows ("splashScreen/QVariantAnimation").
    QStringList runningAnimations;
    // The widget with keyboard focus at the end ("none"): a text field's caret blinks.
    QString focus;

    // One line for benchmarks and people:
    // "idle-wakeups=N dispatcher-wakeups=M window-ms=W timers=... animations=... focus=...".
    QString line() const;
};

// Counts the calling thread's wake-ups for windowMs while its event loop runs.
[[nodiscard]] QCoro::Task<IdleWakeUps> measureIdleWakeUps(int windowMs);

} // namespace tolvik
