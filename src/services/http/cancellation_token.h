#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace tolvik {

// A shared "stop" flag for one piece of work. Copies share the flag; cancel()
// may be called from any thread and runs the registered callbacks once, on
// the cancelling thread.
class CancellationToken
{
public:
    CancellationToken();

    void cancel();
    bool isCancelled() const;

    // Runs callback on cancel (at once if already cancelled). Returns an id for
    // removeCallback, or 0 when it ran at once.
    quint64 onCancel(std::function<void()> callback);
    void removeCallback(quint64 id);

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace tolvik
