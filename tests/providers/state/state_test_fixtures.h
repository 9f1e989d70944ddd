#pragma once

#include "providers/state/state.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tolvik::state_test {

// A small immutable value with copyWith-style updates.
struct Counter
{
    int count = 0;
    QString label;

    Counter withCount(int c) const
    {
        Counter copy = *this;
        copy.count = c;
        return copy;
    }
    Counter withLabel(QString l) const
    {
        Counter copy = *this;
        copy.label = std::move(l);
        return copy;
    }
    bool operator==(const Counter&) const = default;
};

// A feature-style holder: setState stays inside, callers use named actions.
class CounterNotifier final : public StateNotifier<Counter>
{
public:
    explicit CounterNotifier(Counter initial = {}, QStringList* disposals = nullptr, QString tag = {})
        : StateNotifier(std::move(initial)), _disposals(disposals), _tag(std::move(tag))
    {
    }

    void increment() { update([](const Counter& c) { return c.withCount(c.count + 1); }); }
    bool setCount(int c) { return update([c](const Counter& s) { return s.withCount(c); }); }
    void setLabel(QString l) { update([&](const Counter& s) { return s.withLabel(l); }); }

protected:
    void onDispose() override
    {
        if (_disposals)
            _disposals->append(_tag);
    }

private:
    QStringList* _disposals;
    QString _tag;
};

} // namespace tolvik::state_test
