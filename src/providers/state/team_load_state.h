#pragma once

#include "providers/state/state_notifier.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

// A value loaded from the backend as its watchers see it: loading (keeping
// the previous value and error while it loads again), the value, or the
// failure's text.
template <typename T>
struct TeamLoadState
{
    std::optional<T> value;
    bool isLoading = true;
    std::optional<QString> error;

    bool hasValue() const { return value.has_value(); }
    bool operator==(const TeamLoadState&) const = default;
};

// Loads one value and loads it again on `reload`. Invalidating a holder in
// the container would replace it under its watchers; these reload in place.
// Only the answer of the latest load is kept: starting a new one (a reload
// after an event, a reconnect or a change of the signed-in user) drops any
// answer still on its way.
template <typename T>
class TeamLoadNotifier : public StateNotifier<TeamLoadState<T>>
{
public:
    void reload()
    {
        if (this->isDisposed())
            return;
        const quint64 generation = ++_generation;
        TeamLoadState<T> next = this->state();
        next.isLoading = true;
        this->setState(std::move(next));
        spawn(run(generation), "teams.load");
    }

    // Back to the first state: no value, no error, and any answer on its way
    // dropped. Nothing loads until the next reload.
    void clear()
    {
        if (this->isDisposed())
            return;
        ++_generation;
        this->setState(TeamLoadState<T>{});
    }

    // No value and nothing loading, any answer on its way dropped: what a
    // holder shows while nobody is signed in, or for data that is not the
    // signed-in account's.
    void park()
    {
        if (this->isDisposed())
            return;
        ++_generation;
        TeamLoadState<T> idle;
        idle.isLoading = false;
        this->setState(std::move(idle));
    }

protected:
    TeamLoadNotifier() : StateNotifier<TeamLoadState<T>>(TeamLoadState<T>{}) {}

    // Throws on failure; the exception's text becomes the state's error.
    [[nodiscard]] virtual QCoro::Task<T> load() = 0;
    // The latest load's end, after its state is set: none on success, else its failure.
    virtual void loadEnded(const std::exception_ptr& failure) { Q_UNUSED(failure); }

private:
    [[nodiscard]] QCoro::Task<void> run(quint64 generation)
    {
        QPointer<TeamLoadNotifier> self(this);
        std::optional<T> value;
        std::optional<QString> error;
        std::exception_ptr failure;
        try {
            QCoro::Task<T> loading = load();
            value.emplace(co_await std::move(loading));
        } catch (...) {
            failure = std::current_exception();
            error = exceptionText(failure);
        }
        if (!self || self->isDisposed() || self->_generation != generation)
            co_return;
        TeamLoadState<T> next;
        next.isLoading = false;
        if (value) {
            next.value = std::move(value);
        } else {
            next.value = self->state().value;
            next.error = std::move(error);
        }
        self->setState(std::move(next));
        if (self && !self->isDisposed() && self->_generation == generation)
            self->loadEnded(failure);
    }

    quint64 _generation = 0;
};

} // namespace tolvik
