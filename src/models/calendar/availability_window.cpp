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

QString availabilityNames(const Availability& availability, const QStringList& keys)
{
    QStringList names;
    for (const QString& key : keys) {
        const AvailabilityPerson* person = availability.personByKey(key);
        names.append(person ? person->nameOr(person->email.value_or(QString())) : QStringLiteral("Someone"));
    }
    return names.join(QStringLiteral(", "));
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

QString bestTimeNote(const Availability& availability, const AvailabilitySlot& slot)
{
    if (!slot.busy.isEmpty())
        return QStringLiteral("Busy: ") + availabilityNames(availability, slot.busy);
    if (!slot.outsideHours.isEmpty())
        return QStringLiteral("Outside hours for ") + availabilityNames(availability, slot.outsideHours);
    return QStringLiteral("Everyone's free");
}

} // namespace tolvik
