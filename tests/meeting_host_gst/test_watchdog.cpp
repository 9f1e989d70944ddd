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

class PipelineTestWatchdog final : public ::testing::EmptyTestEventListener
{
public:
    static constexpr std::chrono::seconds kBound{90};

    PipelineTestWatchdog()
        : _thread([this] { watch(); })
    {
        _thread.detach();
    }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        std::lock_guard lock(_mutex);
        _running = std::string(test.test_suite_name()) + "." + test.name();
        _deadline = std::chrono::steady_clock::now() + kBound;
        ++_generation;
        _changed.notify_all();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard lock(_mutex);
        _running.clear();
        ++_generation;
        _changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return !_running.empty(); });
            const unsigned long long generation = _generation;
            if (_changed.wait_until(lock, _deadline, [&] { return _generation != generation; }))
                continue;
            std::fprintf(stderr,
                         "\n[  WATCHDOG ] %s did not finish within %lld s: a recording pipeline hangs\n"
                         "[  FAILED  ] %s\n",
                         _running.c_str(), static_cast<long long>(kBound.count()), _running.c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::string _running;
    std::chrono::steady_clock::time_point _deadline;
    unsigned long long _generation = 0;
    std::thread _thread;
};

// The listeners own what is appended; the watchdog lives as long as the program.
[[maybe_unused]] const bool kPipelineWatchdogInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PipelineTestWatchdog);
    return true;
}();

} // namespace
