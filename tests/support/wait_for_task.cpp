#include "support/wait_for_task.h"

#include "utils/json/json.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tolvik::test::detail {

void TaskWait::finish(std::exception_ptr error)
{
    error_ = std::move(error);
    done_ = true;
    if (loop_)
        loop_->quit();
}

void TaskWait::runUntilDone(int capMs)
{
    if (done_)
        return;
    QEventLoop loop;
    loop_ = &loop;
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    cap.start(capMs);
    loop.exec();
    loop_ = nullptr;
}

void TaskWait::wait(int capMs)
{
    runUntilDone(capMs);
    if (!done_) {
        // The task runs on after the wait gives up, and would resume into whatever the caller
        // frees once the failure unwinds it (a fixture, the test's locals): the failure is
        // told only once the task has ended.
        std::fprintf(stderr, "waitForTask: the task did not finish within %d ms; waiting for it to end\n", capMs);
        runUntilDone(kTaskWaitSettleMs);
        if (!done_) {
            std::fprintf(stderr, "waitForTask: the task still runs %d ms later; stopping here rather than letting it "
                                 "resume into a finished test\n", kTaskWaitSettleMs);
            std::fflush(stderr);
            std::abort();
        }
        throw std::runtime_error("the task did not finish in time");
    }
    if (error_)
        std::rethrow_exception(error_);
}

} // namespace tolvik::test::detail

namespace tolvik::test {

template void waitForTask<void>(QCoro::Task<void>, int);
template bool waitForTask<bool>(QCoro::Task<bool>, int);
template int waitForTask<int>(QCoro::Task<int>, int);
template QString waitForTask<QString>(QCoro::Task<QString>, int);
template std::optional<QString> waitForTask<std::optional<QString>>(QCoro::Task<std::optional<QString>>, int);
template QList<QString> waitForTask<QList<QString>>(QCoro::Task<QList<QString>>, int);
template Json waitForTask<Json>(QCoro::Task<Json>, int);

} // namespace tolvik::test
