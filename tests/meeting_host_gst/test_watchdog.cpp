// A real pipeline that hangs would stall the whole run until ctest's own time-out, with no word of
// which test it was: each test here gets a bound, past which the program says so and fails.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// What the watching thread shares with the listener. It is never freed: the thread waits on it
// until the process ends, and destroying a condition variable with a waiter blocks for good.
struct PipelineWatchdogState
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string running;
    std::chrono::steady_clock::time_point deadline;
    unsigned long long generation = 0;
};

class PipelineTestWatchdog final : public ::testing::EmptyTestEventListener
{
public:
    // TOLVIK_TEST_WATCHDOG_MS may set another bound (a slow machine, or to see it fire).
    static std::chrono::milliseconds bound()
    {
        const char* text = std::getenv("TOLVIK_TEST_WATCHDOG_MS");
        const long ms = text ? std::strtol(text, nullptr, 10) : 0;
        return std::chrono::milliseconds(ms > 0 ? ms : 90'000);
    }

    PipelineTestWatchdog()
        : _state(new PipelineWatchdogState)
    {
        std::thread([state = _state] { watch(*state); }).detach();
    }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        std::lock_guard lock(_state->mutex);
        _state->running = std::string(test.test_suite_name()) + "." + test.name();
        _state->deadline = std::chrono::steady_clock::now() + bound();
        ++_state->generation;
        _state->changed.notify_all();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard lock(_state->mutex);
        _state->running.clear();
        ++_state->generation;
        _state->changed.notify_all();
    }

private:
    static void watch(PipelineWatchdogState& state)
    {
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.changed.wait(lock, [&] { return !state.running.empty(); });
            const unsigned long long generation = state.generation;
            if (state.changed.wait_until(lock, state.deadline, [&] { return state.generation != generation; }))
                continue;
            std::fprintf(stderr,
                         "\n[  WATCHDOG ] %s did not finish within %lld ms: a recording pipeline hangs\n"
                         "[  FAILED  ] %s\n",
                         state.running.c_str(), static_cast<long long>(bound().count()), state.running.c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
    }

    PipelineWatchdogState* _state;
};

// The listeners own what is appended; the watchdog lives as long as the program.
[[maybe_unused]] const bool kPipelineWatchdogInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PipelineTestWatchdog);
    return true;
}();

} // namespace
