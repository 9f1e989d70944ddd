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

// The parts of one runPartsOnPool call, shared with pool jobs that may start
// after the call has returned (they then find nothing left to take).
struct CpuPoolParts
{
    explicit CpuPoolParts(qsizetype count) : count(count), errors(size_t(count)) {}

    const qsizetype count;
    std::atomic<qsizetype> next{0};
    const std::function<void(qsizetype)>* part = nullptr;
    std::vector<std::exception_ptr> errors;
    std::mutex mutex;
    std::condition_variable allEnded;
    qsizetype ended = 0;

    // Takes and runs parts until none is left.
    void drain()
    {
        for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                (*part)(i);
            } catch (...) {
                errors[size_t(i)] = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (++ended == count)
                allEnded.notify_all();
        }
    }
};

} // namespace

void runPartsOnPool(qsizetype parts, const std::function<void(qsizetype)>& part)
{
    if (parts <= 0)
        return;
    auto shared = std::make_shared<CpuPoolParts>(parts);
    shared->part = &part;
    for (qsizetype helper = 1; helper < parts; ++helper)
        cpuPool().start([shared] { shared->drain(); });
    shared->drain();
    {
        std::unique_lock lock(shared->mutex);
        shared->allEnded.wait(lock, [&] { return shared->ended == shared->count; });
    }
    for (const std::exception_ptr& error : shared->errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

namespace {

// The parts of one runPartsOnPoolCallerLast call: pool threads from the front, the caller from the back.
struct CpuPoolEnds
{
    explicit CpuPoolEnds(qsizetype count) : count(count), back(count), errors(size_t(count)) {}

    const qsizetype count;
    const std::function<void(qsizetype)>* part = nullptr;
    std::mutex mutex;
    std::condition_variable allEnded;
    qsizetype front = 0;
    qsizetype back;
    qsizetype ended = 0;
    std::vector<std::exception_ptr> errors;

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
        for (qsizetype i = take(fromBack); i >= 0; i = take(fromBack)) {
            try {
                (*part)(i);
            } catch (...) {
                errors[size_t(i)] = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (++ended == count)
                allEnded.notify_all();
        }
    }
};

} // namespace

void runPartsOnPoolCallerLast(qsizetype parts, qsizetype helpers, const std::function<void(qsizetype)>& part)
{
    if (parts <= 0)
        return;
    auto shared = std::make_shared<CpuPoolEnds>(parts);
    shared->part = &part;
    const qsizetype started = std::clamp<qsizetype>(helpers, 0, parts - 1);
    for (qsizetype helper = 0; helper < started; ++helper)
        cpuPool().start([shared] { shared->drain(false); });
    shared->drain(true);
    {
        std::unique_lock lock(shared->mutex);
        shared->allEnded.wait(lock, [&] { return shared->ended == shared->count; });
    }
    for (const std::exception_ptr& error : shared->errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

} // namespace tolvik
