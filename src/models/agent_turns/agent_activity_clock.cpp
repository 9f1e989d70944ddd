#include "models/agent_turns/agent_activity_clock.h"

#include "models/agent_turns/agent_row_filters.h"
#include "models/chat/messages/chat_message.h"

#include <algorithm>

namespace tolvik {

AgentActivityClock::AgentActivityClock(std::function<void()> onTick)
    : _onTick(std::move(onTick)), _now(Clock::instance().now())
{
}

AgentActivityClock::~AgentActivityClock()
{
    dispose();
}

Instant AgentActivityClock::read(const QList<ChatMessage>& messages)
{
    const std::optional<Instant> expiry = nextAgentActivityExpiryAt(messages, _now);
    if (expiry == _armedFor && (!expiry || _timer.isActive()))
        return _now;
    _timer.cancel();
    _timer = {};
    _armedFor = expiry;
    if (expiry) {
        const qint64 delayMs = std::max<qint64>(0, expiry->microsSince(Clock::instance().now()) / 1000);
        // The destructor cancels the handle, so the callback never outlives the clock.
        _timer = Scheduler::instance().singleShot(delayMs, [this] { fire(); });
    }
    return _now;
}

void AgentActivityClock::dispose()
{
    _timer.cancel();
    _timer = {};
}

void AgentActivityClock::fire()
{
    _timer = {};
    _now = Clock::instance().now();
    if (_onTick)
        _onTick();
}

} // namespace tolvik
