#pragma once

#include "utils/async/completer.h"

#include <QtGlobal>

#include <optional>

namespace tolvik {

// The books of a holder's one save loop: a save arriving while the loop runs
// hands it its value and waits for the loop's end instead of starting another.
class DrainLoop
{
public:
    // The running loop's end, when one runs.
    const std::optional<Completer<>>& running() const { return _end; }

    // The running loop's end; when none runs, `spawnLoop(loop)` starts one
    // first (the end is taken before, so a loop that finishes at once is heard).
    template<typename SpawnLoop>
    Completer<> join(SpawnLoop&& spawnLoop)
    {
        const bool start = !_end;
        if (start)
            _end = Completer<>();
        const Completer<> end = *_end;
        if (start)
            spawnLoop(++_loop);
        return end;
    }

    // A loop's last step: the books forget it unless a newer loop took over.
    void finish(quint64 loop)
    {
        if (_loop == loop)
            _end.reset();
    }

    // Forgets the running loop (another user): it stops at its next check, its waiters still hear its end.
    void reset() { _end.reset(); }

private:
    std::optional<Completer<>> _end;
    quint64 _loop = 0;
};

} // namespace tolvik
