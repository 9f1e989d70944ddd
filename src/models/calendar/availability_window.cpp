#include "models/calendar/availability_window.h"

namespace tolvik {
namespace {

QList<AvailabilitySlot> availabilityInside(const QList<AvailabilitySlot>& slots, Instant start, Instant end)
{
    QList<AvailabilitySlot> kept;
    for (const AvailabilitySlot& slot : slots) {
        if (slot.start >= start && slot.end <= end)
            kept.append(slot);
    }
    return kept;
}

} // namespace

Availability withinWindow(const Availability& availability, Instant start, Instant end)
{
    Availability out = availability;
    out.best = availabilityInside(availability.best, start, end);
    out.otherTimes = availabilityInside(availability.otherTimes, start, end);
    for (AvailabilityDay& day : out.days)
        day.slots = availabilityInside(day.slots, start, end);
    return out;
}

QList<AvailabilitySlot> openSlots(const std::optional<Availability>& availability)
{
    QList<AvailabilitySlot> out;
    if (!availability)
        return out;
    for (const QList<AvailabilitySlot>* list : {&availability->best, &availability->otherTimes}) {
        for (const AvailabilitySlot& slot : *list) {
            if (out.size() == 4)
                return out;
            if (!slot.past)
                out.append(slot);
        }
    }
    return out;
}

} // namespace tolvik
