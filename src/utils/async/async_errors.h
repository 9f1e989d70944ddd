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
// The same, with the caller's own words for a null pointer or a failure that has no text.
QString exceptionText(const std::exception_ptr& error, const QString& otherwise);

// The stored failure as an E (or a class derived from it), else nullptr; for telling kinds of
// failure apart without a try block at each reader. The object is the one `error` holds, so the
// pointer is good while `error` lives.
template <typename E>
const E* failureAs(const std::exception_ptr& error)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const E& typed) {
        return &typed;
    } catch (...) {
        return nullptr;
    }
}

} // namespace tolvik
