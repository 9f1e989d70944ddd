#pragma once

#include "models/time_tracking/time_entry.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

class StateContainer;
template <typename T>
class CachedWeekNotifier;
using WeekEntriesNotifier = CachedWeekNotifier<std::vector<TimeEntry>>;

// The current calendar week's own time entries that the tracker window's rows refer to. Unheld
// until the tracker window first opens; then it follows the week, moving on lazily the first
// time it is read after a new Monday, and reads the new account's week after a switch.
class TrackerHeldWeek final : public QObject
{
public:
    explicit TrackerHeldWeek(StateContainer& container, QObject* parent = nullptr);
    ~TrackerHeldWeek() override;

    // Holds the current week at once; `onChange` runs on every later change of its entries.
    void hold(std::function<void()> onChange);
    bool held() const { return bool(_onChange); }

    // Empty while unheld or before the first read.
    std::vector<TimeEntry> entries();
    // The week's cached read, or none while unheld.
    WeekEntriesNotifier* notifier();
    // The Monday held, or none while unheld.
    std::optional<Instant> current();

private:
    void unsubscribe();

    QPointer<StateContainer> _container;
    std::function<void()> _onChange;
    std::optional<Instant> _monday;
    QPointer<WeekEntriesNotifier> _notifier;
    QMetaObject::Connection _watch;
};

} // namespace tolvik
