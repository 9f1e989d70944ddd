#pragma once

#include "utils/time/clock.h"

#include <QList>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatMessage;

// The "now" a room judges its agent rows at. It stands still until a running
// reply crosses the stale line, then moves and calls `onTick`, so rows are
// re-judged exactly then and never on a periodic tick.
class AgentActivityClock
{
public:
    explicit AgentActivityClock(std::function<void()> onTick);
    ~AgentActivityClock();
    AgentActivityClock(const AgentActivityClock&) = delete;
    AgentActivityClock& operator=(const AgentActivityClock&) = delete;

    // The current "now"; arms a one-shot timer for the next expiry among `messages`.
    Instant read(const QList<ChatMessage>& messages);
    // Cancels the armed timer.
    void dispose();

    Instant now() const { return _now; }
    std::optional<Instant> armedFor() const { return _armedFor; }
    bool isArmed() const { return _timer.isActive(); }

private:
    void fire();

    std::function<void()> _onTick;
    Instant _now;
    TimerHandle _timer;
    std::optional<Instant> _armedFor;
};

} // namespace tolvik
