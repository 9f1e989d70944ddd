#include "utils/async/cpu_pool.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tolvik {

QThreadPool& cpuPool()
{
    // Static: a job still running at exit ends before the pool goes.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        pool.setObjectName(QStringLiteral("tolvik.cpu"));
        return true;
    }();
    (void)configured;
    return pool;
}

namespace cpu_pool_detail {

namespace {

// Results are handed back through the awaiting thread's event loop. Never
// deleted: a job may end while the awaiting thread (or the process) is ending,
// and a deleted receiver would be a use after free.
QObject* cpuPoolResumeContext()
{
    thread_local QObject* context = new QObject();
    return context;
}

} // namespace

void startDetached(std::function<void()> job)
{
    cpuPool().start(std::move(job));
}

void startAndResume(std::function<void()> job, std::coroutine_handle<> caller)
{
    QObject* context = cpuPoolResumeContext();
    cpuPool().start([job = std::move(job), caller, context]() mutable {
        job();
        job = nullptr;
        QMetaObject::invokeMethod(context, [caller] { caller.resume(); }, Qt::QueuedConnection);
    });
}

} // namespace cpu_pool_detail

namespace {

// What one call running parts on the pool shares with its pool jobs, which may
// start after the call has returned (they then find nothing left to take).
struct CpuPoolRun
{
    explicit CpuPoolRun(qsizetype count, const std::function<void(qsizetype)>& part)
        : count(count), part(&part), errors(size_t(count))
    {
    }

    const qsizetype count;
    const std::function<void(qsizetype)>* part;
    std::vector<std::exception_ptr> errors;
    std::mutex mutex;
    std::condition_variable allEnded;
    qsizetype ended = 0;

    void run(qsizetype i)
    {
        try {
            (*part)(i);
        } catch (...) {
            errors[size_t(i)] = std::current_exception();
        }
        std::lock_guard lock(mutex);
        if (++ended == count)
            allEnded.notify_all();
    }

    // Waits for every part, then rethrows the first failure.
    void finish()
    {
        {
            std::unique_lock lock(mutex);
            allEnded.wait(lock, [&] { return ended == count; });
        }
        for (const std::exception_ptr& error : errors) {
            if (error)
                std::rethrow_exception(error);
        }
    }
};

// Parts taken in order by whoever comes next.
struct CpuPoolParts : CpuPoolRun
{
    using CpuPoolRun::CpuPoolRun;

    std::atomic<qsizetype> next{0};

    // Takes and runs parts until none is left.
    void drain()
    {
        for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            run(i);
    }
};

// Pool threads take parts from the front, the caller from the back.
struct CpuPoolEnds : CpuPoolRun
{
    CpuPoolEnds(qsizetype count, const std::function<void(qsizetype)>& part) : CpuPoolRun(count, part), back(count) {}

    qsizetype front = 0;
    qsizetype back;

    // The next part from one end; -1 when none is left.
    qsizetype take(bool fromBack)
    {
        std::lock_guard lock(mutex);
        if (front >= back)
            return -1;
        return fromBack ? --back : front++;
    }

    void drain(bool fromBack)
    {
        for (qsizetype i = take(fromBack); i >= 0; i = take(fromBack))
            run(i);
    }
};

} // namespace

void runPartsOnPool(qsizetype parts, const std::function<void(qsizetype)>& part)
{
    if (parts <= 0)
        return;
    auto shared = std::make_shared<CpuPoolParts>(parts, part);
    for (qsizetype helper = 1; helper < parts; ++helper)
        cpuPool().start([shared] { shared->drain(); });
    shared->drain();
    shared->finish();
}

void runPartsOnPoolCallerLast(qsizetype parts, qsizetype helpers, const std::function<void(qsizetype)>& part)
{
    if (parts <= 0)
        return;
    auto shared = std::make_shared<CpuPoolEnds>(parts, part);
    const qsizetype started = std::clamp<qsizetype>(helpers, 0, parts - 1);
    for (qsizetype helper = 0; helper < started; ++helper)
        cpuPool().start([shared] { shared->drain(false); });
    shared->drain(true);
    shared->finish();
}

} // namespace tolvik
