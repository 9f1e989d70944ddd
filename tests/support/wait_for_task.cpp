#include "support/wait_for_task.h"

#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

namespace tolvik::test::detail {

void TaskWait::finish(std::exception_ptr error)
{
    error_ = std::move(error);
    done_ = true;
    if (loop_)
        loop_->quit();
}

void TaskWait::wait(int capMs)
{
    if (!done_) {
        QEventLoop loop;
        loop_ = &loop;
        QTimer cap;
        cap.setSingleShot(true);
        QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
        cap.start(capMs);
        loop.exec();
        loop_ = nullptr;
    }
    if (!done_)
        throw std::runtime_error("the task did not finish in time");
    if (error_)
        std::rethrow_exception(error_);
}

} // namespace tolvik::test::detail
