#include "core/routing/location_history.h"

#include <memory>

namespace tolvik {
namespace {

std::unique_ptr<LocationHistory>& locationHistorySlot()
{
    static std::unique_ptr<LocationHistory> slot;
    return slot;
}

} // namespace

LocationHistory& LocationHistory::instance()
{
    auto& slot = locationHistorySlot();
    if (!slot)
        slot = std::make_unique<LocationHistory>();
    return *slot;
}

void LocationHistory::resetForTesting()
{
    locationHistorySlot().reset();
}

void LocationHistory::record(const QString& location)
{
    if (!_entries.isEmpty() && _entries.last() == location)
        return;
    _entries.append(location);
    while (_entries.size() > kLimit)
        _entries.removeFirst();
}

void LocationHistory::replaceLast(const QString& location)
{
    if (_entries.isEmpty())
        return;
    _entries.removeLast();
    record(location);
}

std::optional<QString> LocationHistory::back(const QString& current)
{
    while (!_entries.isEmpty() && _entries.last() == current)
        _entries.removeLast();
    if (_entries.isEmpty())
        return std::nullopt;
    return _entries.last();
}

} // namespace tolvik
