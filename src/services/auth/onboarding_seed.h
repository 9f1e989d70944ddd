#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

// What the seed step did, for the page and its tests.
enum class OnboardingSeedOutcome { seeded, alreadySeeded, failed };

// Makes sure the backend has seeded a new account's starter content: reads
// "/api/v1/onboarding/seed/status" and, when it says "not_started" or
// "failed", POSTs "/api/v1/onboarding/seed" and waits for the answer. Both
// calls have the transport's usual connect and receive limits, so a silent
// server ends in `failed` instead of holding the caller. Never throws.
[[nodiscard]] QCoro::Task<OnboardingSeedOutcome> ensureOnboardingSeeded(QString backendUrl, QString accessToken);

// Asks the backend to seed the account at once (POST "/api/v1/onboarding/seed"
// with no body), as the first-run page does after the companion is named. The
// answer is not read; every failure is swallowed.
[[nodiscard]] QCoro::Task<void> requestOnboardingSeed(QString backendUrl, QString accessToken);

} // namespace tolvik
