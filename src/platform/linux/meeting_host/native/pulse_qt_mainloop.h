#pragma once

#include <pulse/mainloop-api.h>

#include <memory>

namespace tolvik {

// libpulse's main-loop interface over the thread's Qt event loop: a context made on it runs on the
// main thread with no thread of its own and no blocking call. Events freed inside their own
// callbacks go on a later turn. Destroy every context made on it first.
class PulseQtMainloop
{
public:
    PulseQtMainloop();
    ~PulseQtMainloop();
    PulseQtMainloop(const PulseQtMainloop&) = delete;
    PulseQtMainloop& operator=(const PulseQtMainloop&) = delete;

    pa_mainloop_api* api();

    struct State;

private:
    std::unique_ptr<State> _state;
};

} // namespace tolvik
