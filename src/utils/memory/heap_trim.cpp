#include "utils/memory/heap_trim.h"

#include "utils/time/clock.h"

#include <QCoreApplication>
#include <QThread>

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace tolvik {
namespace {

struct HeapTrimState
{
    TimerHandle timer;
    const Scheduler* armedOn = nullptr; // a test's scheduler may go with its timer unrun
    qint64 lastRequestMicros = 0;
    int trims = 0;
};

HeapTrimState& heapTrimState()
{
    static HeapTrimState state;
    return state;
}

void heapTrimRelease()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    ++heapTrimState().trims;
}

void heapTrimArm(qint64 delayMs)
{
    heapTrimState().armedOn = &Scheduler::instance();
    heapTrimState().timer = Scheduler::instance().singleShot(delayMs, [] {
        HeapTrimState& state = heapTrimState();
        const qint64 quietMs = (Clock::instance().monotonicMicros() - state.lastRequestMicros) / 1000;
        if (quietMs < kHeapTrimQuietMs) {
            heapTrimArm(kHeapTrimQuietMs - quietMs); // asked again meanwhile: wait out the rest
            return;
        }
        state.timer = TimerHandle();
        heapTrimRelease();
    });
}

} // namespace

void requestHeapTrim()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    HeapTrimState& state = heapTrimState();
    state.lastRequestMicros = Clock::instance().monotonicMicros();
    if (!state.timer.isActive() || state.armedOn != &Scheduler::instance())
        heapTrimArm(kHeapTrimQuietMs);
}

int heapTrimsForTesting()
{
    return heapTrimState().trims;
}

bool heapTrimPending()
{
    const HeapTrimState& state = heapTrimState();
    return state.timer.isActive() && state.armedOn == &Scheduler::instance();
}

void boundHeapArenas()
{
#if defined(__GLIBC__)
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

int heapArenaCount()
{
#if defined(__GLIBC__)
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    const bool written = malloc_info(0, out) == 0;
    std::fclose(out);
    int arenas = 0;
    // One <heap nr="N"> element per arena.
    for (const char* at = text; written && at && (at = std::strstr(at, "<heap nr=")); ++at)
        ++arenas;
    std::free(text);
    return written ? arenas : -1;
#else
    return -1;
#endif
}

} // namespace tolvik
