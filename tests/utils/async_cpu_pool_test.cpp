#include "utils/async/cpu_pool.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tolvik {

// Named, not anonymous: these types live in coroutine frames.
namespace cpu_pool_test {

struct CpuPoolAnswer
{
    int value = 0;
    QThread* ranOn = nullptr;
    QThread* resumedOn = nullptr;
};

[[nodiscard]] QCoro::Task<CpuPoolAnswer> cpuPoolSquare(int n)
{
    CpuPoolAnswer answer;
    auto job = runOnPool([n] { return std::make_pair(n * n, QThread::currentThread()); });
    auto [value, ranOn] = co_await std::move(job);
    answer.value = value;
    answer.ranOn = ranOn;
    answer.resumedOn = QThread::currentThread();
    co_return answer;
}

[[nodiscard]] QCoro::Task<QThread*> cpuPoolFailing()
{
    try {
        auto job = runOnPool([]() -> int { throw std::runtime_error("parse failed"); });
        co_await std::move(job);
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()) != "parse failed")
            throw;
        co_return QThread::currentThread();
    }
    co_return nullptr;
}

// Awaits one job and records its result when it ends.
[[nodiscard]] QCoro::Task<void> cpuPoolRecord(QCoro::Task<int> job, std::shared_ptr<QList<int>> ended)
{
    const int value = co_await std::move(job);
    ended->append(value);
}

} // namespace cpu_pool_test

using cpu_pool_test::CpuPoolAnswer;

TEST(CpuPool, ResultComesBackOnTheAwaitingThreadFromAPoolThread)
{
    const CpuPoolAnswer answer = test::waitForTask(cpu_pool_test::cpuPoolSquare(7));
    EXPECT_EQ(answer.value, 49);
    EXPECT_NE(answer.ranOn, QThread::currentThread());
    EXPECT_NE(answer.ranOn, nullptr);
    EXPECT_EQ(answer.resumedOn, QThread::currentThread());
}

TEST(CpuPool, ExceptionIsRethrownOnTheAwaitingThread)
{
    EXPECT_EQ(test::waitForTask(cpu_pool_test::cpuPoolFailing()), QThread::currentThread());
    // A throwing void job passes its error on too.
    EXPECT_THROW(test::waitForTask(runOnPool([] { throw std::logic_error("bad"); })), std::logic_error);
}

TEST(CpuPool, VoidJobRunsBeforeTheAwaitEnds)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    test::waitForTask(runOnPool([ran] { ran->store(true); }));
    EXPECT_TRUE(ran->load());
}

TEST(CpuPool, JobsEndInTheirOwnOrderWhileTheAwaitingThreadRuns)
{
    // The first job waits for a gate that only this thread's event loop opens:
    // were this thread blocked on the pool, the gate would never open.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    auto openOnce = std::make_shared<std::once_flag>();
    auto openGate = [gate, openOnce] { std::call_once(*openOnce, [&gate] { gate->set_value(); }); };
    // A failing expectation below must not leave a pool thread waiting at exit.
    struct GateGuard
    {
        std::function<void()> open;
        ~GateGuard() { open(); }
    } guard{openGate};
    auto ended = std::make_shared<QList<int>>();

    auto slow = cpu_pool_test::cpuPoolRecord(runOnPool([opened] {
                                  opened.wait();
                                  return 1;
                              }),
                              ended);
    std::vector<QCoro::Task<void>> quick;
    for (int i = 2; i <= 4; ++i)
        quick.push_back(cpu_pool_test::cpuPoolRecord(runOnPool([i] { return i; }), ended));
    for (QCoro::Task<void>& task : quick)
        test::waitForTask(std::move(task));
    EXPECT_EQ(ended->size(), 3);
    EXPECT_FALSE(ended->contains(1));

    QTimer::singleShot(0, openGate);
    test::waitForTask(std::move(slow));
    ASSERT_EQ(ended->size(), 4);
    EXPECT_EQ(ended->last(), 1);
}

TEST(CpuPool, PartsRunOnceEachWithTheFirstFailureAfterAllEnded)
{
    for (const qsizetype parts : {qsizetype(1), qsizetype(3), qsizetype(17)}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
        runPartsOnPool(parts, [&runs](qsizetype i) { runs[size_t(i)].fetch_add(1); });
        for (qsizetype i = 0; i < parts; ++i)
            EXPECT_EQ(runs[size_t(i)].load(), 1) << "part " << i << " of " << parts;
    }

    std::atomic<int> finished{0};
    try {
        runPartsOnPool(8, [&finished](qsizetype i) {
            if (i == 2 || i == 5)
                throw std::runtime_error("part " + std::to_string(i));
            finished.fetch_add(1);
        });
        ADD_FAILURE() << "a failing part must be rethrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "part 2");
    }
    EXPECT_EQ(finished.load(), 6);
}

// Parts split between a few pool threads from the front and the caller from
// the back: each runs once, the caller alone walks them from the last, and the
// first failing part is the one rethrown.
TEST(CpuPool, PartsTakenFromBothEndsRunOnceEach)
{
    struct Case
    {
        qsizetype parts;
        qsizetype helpers;
    };
    for (const Case c : {Case{1, 3}, Case{2, 0}, Case{5, 1}, Case{20, 3}, Case{3, 50}}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(c.parts));
        runPartsOnPoolCallerLast(c.parts, c.helpers, [&runs](qsizetype i) { runs[size_t(i)].fetch_add(1); });
        for (qsizetype i = 0; i < c.parts; ++i)
            EXPECT_EQ(runs[size_t(i)].load(), 1) << "part " << i << " of " << c.parts << " with " << c.helpers;
    }

    std::vector<qsizetype> order;
    runPartsOnPoolCallerLast(4, 0, [&order](qsizetype i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<qsizetype>{3, 2, 1, 0})) << "without helpers the caller takes every part from the back";

    std::atomic<int> finished{0};
    try {
        runPartsOnPoolCallerLast(8, 2, [&finished](qsizetype i) {
            if (i == 2 || i == 5)
                throw std::runtime_error("part " + std::to_string(i));
            finished.fetch_add(1);
        });
        ADD_FAILURE() << "a failing part must be rethrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "part 2");
    }
    EXPECT_EQ(finished.load(), 6);

    // Nested from every pool thread at once: the callers take what no pool thread has.
    const int jobs = cpuPool().maxThreadCount();
    std::vector<QCoro::Task<int>> outer;
    for (int j = 0; j < jobs; ++j) {
        outer.push_back(runOnPool([] {
            std::atomic<int> sum{0};
            runPartsOnPoolCallerLast(6, 3, [&sum](qsizetype i) { sum.fetch_add(int(i)); });
            return sum.load();
        }));
    }
    for (QCoro::Task<int>& task : outer)
        EXPECT_EQ(test::waitForTask(std::move(task)), 15);
}

TEST(CpuPool, PartsCalledFromEveryPoolThreadAtOnceStillFinish)
{
    // Every pool thread runs a job that splits its work again: the nested
    // parts must not wait for a free slot.
    const int jobs = cpuPool().maxThreadCount();
    std::vector<QCoro::Task<int>> outer;
    for (int j = 0; j < jobs; ++j) {
        outer.push_back(runOnPool([] {
            std::atomic<int> sum{0};
            runPartsOnPool(6, [&sum](qsizetype i) { sum.fetch_add(int(i)); });
            return sum.load();
        }));
    }
    for (QCoro::Task<int>& task : outer)
        EXPECT_EQ(test::waitForTask(std::move(task)), 15);
}


// What is handed over is destroyed on a pool thread, once, with what it held.
TEST(CpuPool, DestroyOnPoolFreesOnAPoolThread)
{
    struct Noted
    {
        std::shared_ptr<std::promise<QThread*>> done;
        Noted(const Noted&) = delete;
        Noted(Noted&& other) noexcept : done(std::move(other.done)) {}
        explicit Noted(std::shared_ptr<std::promise<QThread*>> promise) : done(std::move(promise)) {}
        ~Noted()
        {
            if (done)
                done->set_value(QThread::currentThread());
        }
    };
    auto promise = std::make_shared<std::promise<QThread*>>();
    std::future<QThread*> destroyed = promise->get_future();
    auto payload = std::make_shared<int>(7);
    std::weak_ptr<int> watch = payload;
    struct Held
    {
        Noted noted;
        std::shared_ptr<int> payload;
    };
    destroyOnPool(Held{Noted(std::move(promise)), std::move(payload)});
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QThread* where = destroyed.get();
    EXPECT_NE(where, QThread::currentThread());
    EXPECT_NE(where, nullptr);
    cpuPool().waitForDone(5000);
    EXPECT_TRUE(watch.expired()) << "what it held went with it";
}

} // namespace tolvik
