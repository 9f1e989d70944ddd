#pragma once

#include <QtGlobal>

#include <stdexcept>

namespace tolvik {

// The awaited work did not finish within its time limit.
class TimeoutError : public std::runtime_error
{
public:
    explicit TimeoutError(qint64 timeoutMs);
    qint64 timeoutMs() const { return _timeoutMs; }

private:
    qint64 _timeoutMs;
};

// The work was dropped before it started, because its owner went away.
class CancelledError : public std::runtime_error
{
public:
    CancelledError();
};

// Every producer of a result went away without completing it.
class BrokenPromiseError : public std::runtime_error
{
public:
    BrokenPromiseError();
};

} // namespace tolvik
