#include "platform/linux/meeting_host/native/pulse_qt_mainloop.h"

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <vector>

// libpulse declares these opaque: each main loop defines its own.
struct pa_io_event
{
    tolvik::PulseQtMainloop::State* loop = nullptr;
    int fd = -1;
    pa_io_event_cb_t callback = nullptr;
    pa_io_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
    bool dead = false;
};

struct pa_time_event
{
    tolvik::PulseQtMainloop::State* loop = nullptr;
    pa_time_event_cb_t callback = nullptr;
    pa_time_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    timeval when{};
    std::unique_ptr<QTimer> timer;
    bool dead = false;
};

struct pa_defer_event
{
    tolvik::PulseQtMainloop::State* loop = nullptr;
    pa_defer_event_cb_t callback = nullptr;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    void* userdata = nullptr;
    bool enabled = false;
    bool dead = false;
};

namespace tolvik {

struct PulseQtMainloop::State
{
    pa_mainloop_api api{};
    QObject anchor;
    std::vector<std::unique_ptr<pa_io_event>> ios;
    std::vector<std::unique_ptr<pa_time_event>> times;
    std::vector<std::unique_ptr<pa_defer_event>> defers;
    QTimer deferTurn; // runs while a defer event is enabled
    bool sweepQueued = false;

    void queueSweep()
    {
        if (sweepQueued)
            return;
        sweepQueued = true;
        QTimer::singleShot(0, &anchor, [this] {
            sweepQueued = false;
            std::erase_if(ios, [](const auto& event) { return event->dead; });
            std::erase_if(times, [](const auto& event) { return event->dead; });
            std::erase_if(defers, [](const auto& event) { return event->dead; });
        });
    }

    void updateDeferTurn()
    {
        const bool any = std::any_of(defers.begin(), defers.end(), [](const auto& e) { return e->enabled && !e->dead; });
        if (any && !deferTurn.isActive())
            deferTurn.start(0);
        else if (!any)
            deferTurn.stop();
    }

    void runDefers()
    {
        std::vector<pa_defer_event*> due;
        for (const auto& event : defers)
            if (event->enabled && !event->dead)
                due.push_back(event.get());
        for (pa_defer_event* event : due)
            if (event->enabled && !event->dead)
                event->callback(&api, event, event->userdata);
        updateDeferTurn();
    }
};

namespace {

using State = PulseQtMainloop::State;

State* pulseLoopOf(pa_mainloop_api* api)
{
    return static_cast<PulseQtMainloop::State*>(api->userdata);
}

// Milliseconds until an absolute time libpulse gave: on the monotonic clock when it is marked so,
// else on the wall clock.
int pulseDelayMs(const timeval& when)
{
    constexpr long kMonotonicMark = 1L << 30;
    pa_usec_t at = 0;
    pa_usec_t now = 0;
    if (when.tv_usec & kMonotonicMark) {
        timeval plain = when;
        plain.tv_usec &= ~kMonotonicMark;
        at = pa_timeval_load(&plain);
        now = pa_rtclock_now();
    } else {
        timeval wall{};
        pa_gettimeofday(&wall);
        at = pa_timeval_load(&when);
        now = pa_timeval_load(&wall);
    }
    if (at <= now)
        return 0;
    return int(std::min<pa_usec_t>((at - now + 999) / 1000, 24u * 3600 * 1000));
}

void pulseIoEnable(pa_io_event* event, pa_io_event_flags_t flags)
{
    if (event->dead)
        return;
    event->read->setEnabled(flags & (PA_IO_EVENT_INPUT | PA_IO_EVENT_HANGUP | PA_IO_EVENT_ERROR));
    event->write->setEnabled(flags & PA_IO_EVENT_OUTPUT);
}

pa_io_event* pulseIoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t flags, pa_io_event_cb_t callback, void* userdata)
{
    State* loop = pulseLoopOf(api);
    auto event = std::make_unique<pa_io_event>();
    event->loop = loop;
    event->fd = fd;
    event->callback = callback;
    event->userdata = userdata;
    pa_io_event* raw = event.get();
    event->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    event->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(event->read.get(), &QSocketNotifier::activated, &loop->anchor, [raw, api] {
        if (!raw->dead)
            raw->callback(api, raw, raw->fd, PA_IO_EVENT_INPUT, raw->userdata);
    });
    QObject::connect(event->write.get(), &QSocketNotifier::activated, &loop->anchor, [raw, api] {
        if (!raw->dead)
            raw->callback(api, raw, raw->fd, PA_IO_EVENT_OUTPUT, raw->userdata);
    });
    pulseIoEnable(raw, flags);
    loop->ios.push_back(std::move(event));
    return raw;
}

void pulseIoFree(pa_io_event* event)
{
    if (event->dead)
        return;
    event->dead = true;
    event->read->setEnabled(false);
    event->write->setEnabled(false);
    if (event->destroy)
        event->destroy(&event->loop->api, event, event->userdata);
    event->loop->queueSweep();
}

void pulseIoSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t destroy)
{
    event->destroy = destroy;
}

void pulseTimeRestart(pa_time_event* event, const timeval* when)
{
    if (event->dead)
        return;
    if (!when) {
        event->timer->stop();
        return;
    }
    event->when = *when;
    event->timer->start(pulseDelayMs(*when));
}

pa_time_event* pulseTimeNew(pa_mainloop_api* api, const timeval* when, pa_time_event_cb_t callback, void* userdata)
{
    State* loop = pulseLoopOf(api);
    auto event = std::make_unique<pa_time_event>();
    event->loop = loop;
    event->callback = callback;
    event->userdata = userdata;
    event->timer = std::make_unique<QTimer>();
    event->timer->setSingleShot(true);
    pa_time_event* raw = event.get();
    QObject::connect(event->timer.get(), &QTimer::timeout, &loop->anchor, [raw, api] {
        if (!raw->dead)
            raw->callback(api, raw, &raw->when, raw->userdata);
    });
    loop->times.push_back(std::move(event));
    pulseTimeRestart(raw, when);
    return raw;
}

void pulseTimeFree(pa_time_event* event)
{
    if (event->dead)
        return;
    event->dead = true;
    event->timer->stop();
    if (event->destroy)
        event->destroy(&event->loop->api, event, event->userdata);
    event->loop->queueSweep();
}

void pulseTimeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t destroy)
{
    event->destroy = destroy;
}

pa_defer_event* pulseDeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata)
{
    State* loop = pulseLoopOf(api);
    auto event = std::make_unique<pa_defer_event>();
    event->loop = loop;
    event->callback = callback;
    event->userdata = userdata;
    event->enabled = true;
    pa_defer_event* raw = event.get();
    loop->defers.push_back(std::move(event));
    loop->updateDeferTurn();
    return raw;
}

void pulseDeferEnable(pa_defer_event* event, int enabled)
{
    if (event->dead)
        return;
    event->enabled = enabled != 0;
    event->loop->updateDeferTurn();
}

void pulseDeferFree(pa_defer_event* event)
{
    if (event->dead)
        return;
    event->dead = true;
    event->enabled = false;
    if (event->destroy)
        event->destroy(&event->loop->api, event, event->userdata);
    event->loop->updateDeferTurn();
    event->loop->queueSweep();
}

void pulseDeferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t destroy)
{
    event->destroy = destroy;
}

// The Qt loop is the application's: libpulse does not end it.
void pulseQuit(pa_mainloop_api*, int) {}

} // namespace

PulseQtMainloop::PulseQtMainloop()
    : _state(std::make_unique<State>())
{
    pa_mainloop_api& api = _state->api;
    api.userdata = _state.get();
    api.io_new = &pulseIoNew;
    api.io_enable = &pulseIoEnable;
    api.io_free = &pulseIoFree;
    api.io_set_destroy = &pulseIoSetDestroy;
    api.time_new = &pulseTimeNew;
    api.time_restart = &pulseTimeRestart;
    api.time_free = &pulseTimeFree;
    api.time_set_destroy = &pulseTimeSetDestroy;
    api.defer_new = &pulseDeferNew;
    api.defer_enable = &pulseDeferEnable;
    api.defer_free = &pulseDeferFree;
    api.defer_set_destroy = &pulseDeferSetDestroy;
    api.quit = &pulseQuit;
    QObject::connect(&_state->deferTurn, &QTimer::timeout, &_state->anchor, [state = _state.get()] { state->runDefers(); });
}

PulseQtMainloop::~PulseQtMainloop() = default;

pa_mainloop_api* PulseQtMainloop::api()
{
    return &_state->api;
}

} // namespace tolvik
