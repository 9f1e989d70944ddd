#pragma once

#include "utils/async/serial_chain.h"

#include <memory>
#include <utility>

namespace tolvik {

// Runs async jobs one after another, in the order they were enqueued. A job is
// a callable returning QCoro::Task<T>; enqueue() answers that job's result or
// exception. A failing job fails only its own caller; the chain goes on.
// Destroying the queue lets the running job finish and fails the jobs that have
// not started with CancelledError, without calling them. Lives on one thread.
class SerialQueue
{
public:
    SerialQueue() : _chain(std::make_shared<detail::SerialChain>()) {}
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    ~SerialQueue() { _chain->cancel(); }

    template<typename Job>
    [[nodiscard]] QCoro::Task<detail::SerialJobResult<Job>> enqueue(Job job)
    {
        _chain->reserve();
        using R = detail::SerialJobResult<Job>;
        return detail::runSerialJob<R>(_chain, detail::SerialJob<R>(std::move(job)));
    }

    // Jobs enqueued and not yet ended, the running one included.
    int pendingJobs() const { return _chain->jobs(); }
    bool isIdle() const { return _chain->jobs() == 0; }

private:
    std::shared_ptr<detail::SerialChain> _chain;
};

} // namespace tolvik
