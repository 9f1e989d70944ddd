#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/keyed_serial_queue.h"
#include "utils/async/serial_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

// A job log shared by the jobs and their callers, so tests can see the exact
// interleaving of starts, ends and deliveries.
struct SerialLog
{
    std::vector<QString> lines;
    void add(const QString& line) { lines.push_back(line); }
};

// A job that logs its start, waits for the test to release it, then ends.
auto gatedJob(SerialLog* log, QString name, Completer<int> gate)
{
    return [log, name, gate]() -> QCoro::Task<int> {
        log->add(QStringLiteral("start ") + name);
        const int value = co_await gate.task();
        log->add(QStringLiteral("end ") + name);
        co_return value;
    };
}

QCoro::Task<void> awaitAndLog(QCoro::Task<int> task, SerialLog* log, QString name)
{
    try {
        const int value = co_await std::move(task);
        log->add(QStringLiteral("got ") + name + QLatin1Char('=') + QString::number(value));
    } catch (const CancelledError&) {
        log->add(QStringLiteral("cancelled ") + name);
    } catch (const std::exception& e) {
        log->add(QStringLiteral("error ") + name + QLatin1Char('=') + QString::fromUtf8(e.what()));
    }
}

void processQueuedEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TEST(AsyncSerialQueue, JobsRunOneAtATimeAndCallersSeeResultsInOrder)
{
    SerialQueue queue;
    SerialLog log;
    Completer<int> gateA, gateB, gateC;
    auto a = awaitAndLog(queue.enqueue(gatedJob(&log, QStringLiteral("a"), gateA)), &log, QStringLiteral("a"));
    auto b = awaitAndLog(queue.enqueue(gatedJob(&log, QStringLiteral("b"), gateB)), &log, QStringLiteral("b"));
    auto c = awaitAndLog(queue.enqueue(gatedJob(&log, QStringLiteral("c"), gateC)), &log, QStringLiteral("c"));
    EXPECT_EQ(queue.pendingJobs(), 3);

    // Later jobs are ready first: they still wait for their turn.
    gateC.complete(3);
    gateB.complete(2);
    processQueuedEvents();
    EXPECT_EQ(log.lines, (std::vector<QString>{QStringLiteral("start a")}));

    gateA.complete(1);
    test::waitForTask(std::move(c));
    EXPECT_EQ(log.lines, (std::vector<QString>{
                             QStringLiteral("start a"), QStringLiteral("end a"), QStringLiteral("got a=1"),
                             QStringLiteral("start b"), QStringLiteral("end b"), QStringLiteral("got b=2"),
                             QStringLiteral("start c"), QStringLiteral("end c"), QStringLiteral("got c=3"),
                         }));
    EXPECT_TRUE(queue.isIdle());
}

TEST(AsyncSerialQueue, AFailingJobFailsOnlyItsOwnCaller)
{
    SerialQueue queue;
    SerialLog log;
    Completer<int> gate;
    auto first = awaitAndLog(queue.enqueue(gatedJob(&log, QStringLiteral("a"), gate)), &log, QStringLiteral("a"));
    auto failing = awaitAndLog(queue.enqueue([]() -> QCoro::Task<int> {
                                   throw std::runtime_error("bad row");
                                   co_return 0;
                               }),
                               &log, QStringLiteral("b"));
    // A callable that throws before it even returns a task counts as a failed job too.
    auto throwingCallable = awaitAndLog(queue.enqueue([]() -> QCoro::Task<int> { throw std::runtime_error("no task"); }),
                                        &log, QStringLiteral("c"));
    auto last = awaitAndLog(queue.enqueue([]() -> QCoro::Task<int> { co_return 4; }), &log, QStringLiteral("d"));
    gate.fail(std::runtime_error("first failed"));
    test::waitForTask(std::move(last));
    EXPECT_EQ(log.lines, (std::vector<QString>{
                             QStringLiteral("start a"),
                             QStringLiteral("error a=first failed"),
                             QStringLiteral("error b=bad row"),
                             QStringLiteral("error c=no task"),
                             QStringLiteral("got d=4"),
                         }));
}

TEST(AsyncSerialQueue, AnIdleQueueStartsAJobAtOnceAndVoidJobsWork)
{
    SerialQueue queue;
    int ran = 0;
    auto task = queue.enqueue([&ran]() -> QCoro::Task<void> {
        ++ran;
        co_return;
    });
    EXPECT_EQ(ran, 1);
    test::waitForTask(std::move(task));
    EXPECT_TRUE(queue.isIdle());

    // A job may own move-only state.
    auto owned = std::make_unique<int>(41);
    EXPECT_EQ(test::waitForTask(queue.enqueue([owned = std::move(owned)]() -> QCoro::Task<int> { co_return *owned + 1; })), 42);
}

TEST(AsyncSerialQueue, DestroyingTheQueueCancelsJobsThatHaveNotStarted)
{
    SerialLog log;
    Completer<int> gate;
    QCoro::Task<void> running, waiting;
    bool waitingJobCalled = false;
    {
        SerialQueue queue;
        running = awaitAndLog(queue.enqueue(gatedJob(&log, QStringLiteral("a"), gate)), &log, QStringLiteral("a"));
        waiting = awaitAndLog(queue.enqueue([&waitingJobCalled]() -> QCoro::Task<int> {
                                  waitingJobCalled = true;
                                  co_return 2;
                              }),
                              &log, QStringLiteral("b"));
    }
    gate.complete(1);
    test::waitForTask(std::move(waiting));
    EXPECT_FALSE(waitingJobCalled);
    EXPECT_EQ(log.lines, (std::vector<QString>{QStringLiteral("start a"), QStringLiteral("end a"),
                                               QStringLiteral("got a=1"), QStringLiteral("cancelled b")}));
}

TEST(AsyncKeyedSerialQueue, SerialPerKeyIndependentAcrossKeysAndDroppedWhenIdle)
{
    KeyedSerialQueue<QString> queue;
    SerialLog log;
    Completer<int> roomA1, roomA2, roomB;
    const QString a = QStringLiteral("room-a");
    const QString b = QStringLiteral("room-b");
    auto a1 = awaitAndLog(queue.enqueue(a, gatedJob(&log, QStringLiteral("a1"), roomA1)), &log, QStringLiteral("a1"));
    auto a2 = awaitAndLog(queue.enqueue(a, gatedJob(&log, QStringLiteral("a2"), roomA2)), &log, QStringLiteral("a2"));
    auto b1 = awaitAndLog(queue.enqueue(b, gatedJob(&log, QStringLiteral("b1"), roomB)), &log, QStringLiteral("b1"));
    EXPECT_EQ(log.lines, (std::vector<QString>{QStringLiteral("start a1"), QStringLiteral("start b1")}));
    EXPECT_EQ(queue.activeKeys(), 2u);

    roomB.complete(10);
    EXPECT_FALSE(queue.isActive(b));
    EXPECT_TRUE(queue.isActive(a));

    roomA2.complete(2);
    roomA1.complete(1);
    test::waitForTask(std::move(a2));
    EXPECT_EQ(log.lines, (std::vector<QString>{QStringLiteral("start a1"), QStringLiteral("start b1"),
                                               QStringLiteral("end b1"), QStringLiteral("got b1=10"),
                                               QStringLiteral("end a1"), QStringLiteral("got a1=1"),
                                               QStringLiteral("start a2"), QStringLiteral("end a2"),
                                               QStringLiteral("got a2=2")}));
    EXPECT_EQ(queue.activeKeys(), 0u);

    // A key used again after its chain was dropped gets a working new chain.
    EXPECT_EQ(test::waitForTask(queue.enqueue(a, []() -> QCoro::Task<int> { co_return 7; })), 7);
    EXPECT_EQ(queue.activeKeys(), 0u);
}

TEST(AsyncKeyedSerialQueue, DestroyingTheQueueCancelsWaitingJobs)
{
    SerialLog log;
    Completer<int> gate;
    QCoro::Task<void> running, waitingA;
    {
        KeyedSerialQueue<int> queue;
        running = awaitAndLog(queue.enqueue(1, gatedJob(&log, QStringLiteral("1a"), gate)), &log, QStringLiteral("1a"));
        waitingA = awaitAndLog(queue.enqueue(1, []() -> QCoro::Task<int> { co_return 2; }), &log, QStringLiteral("1b"));
    }
    gate.complete(1);
    test::waitForTask(std::move(waitingA));
    EXPECT_EQ(log.lines.back(), QStringLiteral("cancelled 1b"));
}

} // namespace tolvik
