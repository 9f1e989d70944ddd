#pragma once

// Answers a test hands out by hand, one asked-for call at a time: each call of
// a fake async function takes the next pending answer, which the test then
// completes or fails, in the order the calls came.

#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <deque>
#include <stdexcept>

namespace tolvik::test {

template <typename T>
class ScriptedAnswers
{
public:
    // What the fake function awaits; `query` is recorded.
    QCoro::Task<T> next(QString query)
    {
        queries.append(std::move(query));
        _pending.emplace_back();
        Completer<T> answer = _pending.back();
        co_return co_await answer.task();
    }
    void answer(T value)
    {
        Completer<T> next = _pending.front();
        _pending.pop_front();
        next.complete(std::move(value));
    }
    void fail(const char* message = "offline")
    {
        Completer<T> next = _pending.front();
        _pending.pop_front();
        next.fail(std::runtime_error(message));
    }
    std::size_t pendingCount() const { return _pending.size(); }

    QStringList queries;

private:
    std::deque<Completer<T>> _pending;
};

} // namespace tolvik::test
