#pragma once

#include "utils/async/scheduler_wait.h"

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <functional>

namespace tolvik {

// The wait point until protected data (the keychain) can be read. Linux offers
// no such question, so by default it answers yes at once; a host layer or a
// test installs its own.
class ProtectedDataGate
{
public:
    using Question = std::function<bool()>;
    static constexpr qint64 kPollMs = 2000;

    explicit ProtectedDataGate(Question ask = {});

    static ProtectedDataGate& instance();

    void setQuestion(Question ask);
    bool isAvailable() const;
    // Finishes once the question answers yes, asking again every 2 s
    // (on Scheduler, so a FakeClock drives it).
    [[nodiscard]] QCoro::Task<void> untilAvailable();

private:
    Question _ask;
};

} // namespace tolvik
