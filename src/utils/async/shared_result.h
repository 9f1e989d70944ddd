#pragma once

#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik {

// One flight of work shared by everyone who asks while it is in the air.
// The first run() starts the work; callers during the flight await the same
// result (or exception); the first run() after the flight has landed starts a
// new one. Nothing is cached. Lives on one thread.
template<typename T>
class SharedResult
{
    struct Flight
    {
        Completer<T> completer;
    };
    struct Shared
    {
        std::shared_ptr<Flight> current;
    };

public:
    SharedResult() : _shared(std::make_shared<Shared>()) {}
    SharedResult(const SharedResult&) = delete;
    SharedResult& operator=(const SharedResult&) = delete;
    // The flight in the air lands as usual; its waiters still get its result.
    ~SharedResult() = default;

    // `start` is called only when no flight is in the air, and must return a
    // QCoro::Task<T>.
    template<typename Start>
    [[nodiscard]] QCoro::Task<T> run(Start&& start)
    {
        if (!_shared->current) {
            auto flight = std::make_shared<Flight>();
            _shared->current = flight;
            std::optional<QCoro::Task<T>> work;
            try {
                work.emplace(std::forward<Start>(start)());
            } catch (...) {
                // A start that throws before it returns a task ends the flight at once.
                _shared->current.reset();
                flight->completer.fail(std::current_exception());
                return flight->completer.task();
            }
            // Runs detached: every error it meets goes to the flight's waiters.
            static_cast<void>(fly(std::weak_ptr<Shared>(_shared), flight, std::move(*work)));
            // A flight that landed at once is already gone from `current`.
            return flight->completer.task();
        }
        return _shared->current->completer.task();
    }

    bool isRunning() const { return _shared->current != nullptr; }

    // Forgets the flight in the air: its waiters still get its result, and the
    // next run() starts a fresh flight (say, after the account changed).
    void reset() { _shared->current.reset(); }

private:
    [[nodiscard]] static QCoro::Task<void> fly(std::weak_ptr<Shared> weakShared, std::shared_ptr<Flight> flight,
                                               QCoro::Task<T> work)
    {
        std::exception_ptr error;
        std::optional<detail::StoredValue<T>> value;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                value.emplace();
            } else {
                value.emplace(co_await std::move(work));
            }
        } catch (...) {
            error = std::current_exception();
        }
        // Land first, so a waiter that calls run() again starts a new flight.
        if (auto shared = weakShared.lock(); shared && shared->current == flight)
            shared->current.reset();
        if (error)
            flight->completer.fail(error);
        else if constexpr (std::is_void_v<T>)
            flight->completer.complete();
        else
            flight->completer.complete(std::move(*value));
    }

    std::shared_ptr<Shared> _shared;
};

} // namespace tolvik
