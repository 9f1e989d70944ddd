#pragma once

#include "utils/async/completer.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

namespace tolvik {

// The call facade's one back-off: up to four tries, 2 s, 5 s and 10 s apart.
// `attempt` turns its own failures into none; an error it lets through ends the run.
class RetryBackoff
{
public:
    static constexpr std::array<qint64, 3> kWaitsMs{2000, 5000, 10000};

    template<typename T>
    [[nodiscard]] static QCoro::Task<std::optional<T>> run(Scheduler& scheduler,
                                                          std::function<QCoro::Task<std::optional<T>>()> attempt)
    {
        for (std::size_t tryIndex = 0;; ++tryIndex) {
            std::optional<T> result = co_await attempt();
            if (result)
                co_return result;
            if (tryIndex >= kWaitsMs.size())
                co_return std::nullopt;
            co_await wait(scheduler, kWaitsMs[tryIndex]);
        }
    }

    [[nodiscard]] static QCoro::Task<void> wait(Scheduler& scheduler, qint64 ms);
};

} // namespace tolvik
