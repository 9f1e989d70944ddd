#include "models/calendar/calendar_busy.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace tolvik {
namespace {

QString calendarBusyChosenName(const QList<CalendarMeetWithPerson>& chosen, const std::optional<QString>& userId)
{
    if (!userId)
        return {};
    for (const CalendarMeetWithPerson& person : chosen)
        if (person.id == *userId)
            return person.name;
    return {};
}

} // namespace

std::optional<AvailabilityQuery> meetWithQuery(const QList<CalendarMeetWithPerson>& people, CalendarViewMode mode,
                                               Instant anchor)
{
    if (people.isEmpty() || mode == CalendarViewMode::month || mode == CalendarViewMode::agenda)
        return std::nullopt;
    const QList<Instant> days = visibleDays(mode, anchor);
    if (days.isEmpty())
        return std::nullopt;
    QStringList ids;
    for (const CalendarMeetWithPerson& person : people)
        ids.append(person.id);
    const AvailabilityQuery defaults;
    return AvailabilityQuery(days.first(), ids, {}, defaults.durationMinutes, int(days.size()), std::nullopt,
                             days.first(), addDays(days.last(), 1));
}

QList<CalendarBusyBlock> busyBlocksFrom(const Availability& availability, const QList<CalendarMeetWithPerson>& chosen)
{
    QHash<QString, int> position;
    for (int i = 0; i < chosen.size(); ++i)
        position.insert(chosen[i].id, i);

    QHash<QString, const AvailabilityPerson*> byKey;
    for (const AvailabilityPerson& person : availability.people)
        if (!person.isOrganizer)
            byKey.insert(person.key, &person);

    QList<const AvailabilitySlot*> slots;
    for (const AvailabilityDay& day : availability.days)
        for (const AvailabilitySlot& slot : day.slots)
            slots.append(&slot);
    std::stable_sort(slots.begin(), slots.end(),
                     [](const AvailabilitySlot* a, const AvailabilitySlot* b) { return a->start < b->start; });

    QList<CalendarBusyBlock> blocks;
    for (const AvailabilitySlot* slot : slots) {
        QList<const AvailabilityPerson*> busy;
        for (const QString& key : slot->busy)
            if (const AvailabilityPerson* person = byKey.value(key))
                busy.append(person);
        if (busy.isEmpty())
            continue;
        const auto rank = [&position](const AvailabilityPerson* person) {
            return person->userId ? position.value(*person->userId, std::numeric_limits<int>::max())
                                  : std::numeric_limits<int>::max();
        };
        std::stable_sort(busy.begin(), busy.end(),
                         [&rank](const AvailabilityPerson* a, const AvailabilityPerson* b) { return rank(a) < rank(b); });
        QStringList names;
        for (const AvailabilityPerson* person : busy)
            names.append(person->nameOr(calendarBusyChosenName(chosen, person->userId)));
        if (!blocks.isEmpty() && !(blocks.last().end < slot->start) && blocks.last().names == names) {
            blocks.last().end = std::max(blocks.last().end, slot->end);
            continue;
        }
        blocks.append({slot->start, slot->end, names});
    }
    return blocks;
}

QStringList notSharedNames(const Availability& availability, const QList<CalendarMeetWithPerson>& chosen)
{
    QStringList names;
    for (const AvailabilityPerson& person : availability.people)
        if (!person.isOrganizer && person.source == AvailabilitySource::none)
            names.append(person.nameOr(calendarBusyChosenName(chosen, person.userId)));
    return names;
}

} // namespace tolvik
