#pragma once

#include <qcoro/qcorotask.h>

#include <QtGlobal>

namespace tolvik {

class Scheduler;

// Finishes `ms` later by `scheduler`'s time (a test's FakeClock moves it).
[[nodiscard]] QCoro::Task<void> waitOn(Scheduler& scheduler, qint64 ms);
// Waits `ms` on Scheduler::instance().
[[nodiscard]] QCoro::Task<void> schedulerDelay(qint64 ms);

} // namespace tolvik
