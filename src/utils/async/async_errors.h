#pragma once

#include <QString>
#include <QtGlobal>

#include <exception>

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

// What an error says, for logs and reports: its message, or "unknown error"
// for a null pointer or anything that is not a std::exception.
QString exceptionText(const std::exception_ptr& error);

} // namespace tolvik
