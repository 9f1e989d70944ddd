#include "providers/time_tracking/tracker_held_week.h"

#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "utils/time/monday.h"

namespace tolvik {

TrackerHeldWeek::TrackerHeldWeek(StateContainer& container, QObject* parent) : QObject(parent), _container(&container) {}

TrackerHeldWeek::~TrackerHeldWeek()
{
    unsubscribe();
}

void TrackerHeldWeek::unsubscribe()
{
    QObject::disconnect(_watch);
    _watch = {};
    _notifier = nullptr;
}

void TrackerHeldWeek::hold(std::function<void()> onChange)
{
    _onChange = std::move(onChange);
    (void)current();
}

std::optional<Instant> TrackerHeldWeek::current()
{
    if (!_onChange || !_container)
        return std::nullopt;
    const Instant monday = mondayOf(windowClock(*_container).now());
    // A disposed read (the account changed) is read anew under the same Monday.
    if (_monday == monday && _notifier && !_notifier->isDisposed())
        return _monday;
    unsubscribe();
    _monday = monday;
    WeekEntriesNotifier& week = _container->read(myWeekEntriesProvider(monday));
    _notifier = &week;
    _watch = QObject::connect(&week, &StateNotifierBase::changed, this, [this] {
        if (_onChange)
            _onChange();
    });
    return _monday;
}

std::vector<TimeEntry> TrackerHeldWeek::entries()
{
    if (!current() || !_notifier)
        return {};
    return _notifier->state().value.value_or(std::vector<TimeEntry>{});
}

WeekEntriesNotifier* TrackerHeldWeek::notifier()
{
    return current() ? _notifier.data() : nullptr;
}

} // namespace tolvik
