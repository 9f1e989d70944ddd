#pragma once

#include <qcoro/qcorotask.h>

namespace tolvik {

// Completed once the hosted sign-in client is set up; early handlers of call
// actions that arrive through notifications wait for it.
namespace supabase_ready {

constexpr qint64 kWaitLimitMs = 8000;

bool isSupabaseReady();
// Once; later calls change nothing.
void markSupabaseReady();
// True at once when ready; else waits at most 8 s (on Scheduler) and answers
// whether readiness came. Never throws.
[[nodiscard]] QCoro::Task<bool> waitForSupabaseReady();
void resetForTesting();

} // namespace supabase_ready
} // namespace tolvik
