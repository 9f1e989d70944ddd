#include "models/calendar/availability_view.h"

#include "core/calendar/scheduling_labels.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

AvailabilityView::AvailabilityView(Availability availability, QHash<QString, QString> knownNames, QSet<QString> removed)
    : _availability(std::move(availability))
    , _knownNames(std::move(knownNames))
    , _removed(std::move(removed))
{
    for (const AvailabilityPerson& person : _availability.people) {
        _sourceByKey.insert(person.key, person.source);
        if (!_removed.contains(person.key))
            _people.append(person);
    }
    if (const std::optional<AvailabilityPerson> organizer = _availability.organizer())
        _organizerKey = organizer->key;
}

QList<AvailabilityPerson> AvailabilityView::unknownPeople() const
{
    QList<AvailabilityPerson> out;
    for (const AvailabilityPerson& person : _people) {
        if (person.source == AvailabilitySource::none)
            out.append(person);
    }
    return out;
}

QString AvailabilityView::nameOf(const AvailabilityPerson& person) const
{
    return person.nameOr(_knownNames.value(person.key));
}

QSet<QString> AvailabilityView::counting(const QStringList& keys) const
{
    QSet<QString> out;
    for (const QString& key : keys) {
        if (!_removed.contains(key))
            out.insert(key);
    }
    return out;
}

SlotState AvailabilityView::stateOf(const AvailabilitySlot& slot) const
{
    if (_removed.isEmpty())
        return slot.state;
    return slotState(_organizerKey, _sourceByKey, _removed, counting(slot.busy));
}

QList<AvailabilityPerson> AvailabilityView::busyPeople(const AvailabilitySlot& slot) const
{
    QList<AvailabilityPerson> out;
    if (slot.busy.isEmpty())
        return out;
    const QSet<QString> busy = counting(slot.busy);
    for (const AvailabilityPerson& person : _availability.people) {
        if (busy.contains(person.key))
            out.append(person);
    }
    return out;
}

int AvailabilityView::outsideHoursCount(const AvailabilitySlot& slot) const
{
    return int(counting(slot.outsideHours).size());
}

bool AvailabilityView::fitsEveryone(const AvailabilitySlot& slot) const
{
    const SlotState state = stateOf(slot);
    return (state == SlotState::open || state == SlotState::unknown) && busyPeople(slot).isEmpty()
           && outsideHoursCount(slot) == 0;
}

QList<AvailabilitySlot> AvailabilityView::best() const
{
    if (_removed.isEmpty())
        return _availability.best;
    QList<AvailabilitySlot> candidates;
    for (const AvailabilityDay& day : _availability.days) {
        for (const AvailabilitySlot& slot : day.slots) {
            if (!slot.past && fitsEveryone(slot))
                candidates.append(slot);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const AvailabilitySlot& a, const AvailabilitySlot& b) { return a.start < b.start; });
    return pickBest(candidates);
}

SlotState slotState(const QString& organizerKey, const QHash<QString, AvailabilitySource>& sourceByKey,
                    const QSet<QString>& removed, const QSet<QString>& busyKeys)
{
    bool anyBusy = false;
    for (const QString& key : busyKeys) {
        if (!sourceByKey.contains(key) || removed.contains(key))
            continue;
        if (key == organizerKey)
            return SlotState::organizerBusy;
        anyBusy = true;
    }
    if (anyBusy)
        return SlotState::partlyOpen;
    for (auto it = sourceByKey.constBegin(); it != sourceByKey.constEnd(); ++it) {
        if (it.value() == AvailabilitySource::none && !removed.contains(it.key()))
            return SlotState::unknown;
    }
    return SlotState::open;
}

QList<AvailabilitySlot> pickBest(const QList<AvailabilitySlot>& candidates)
{
    QList<QDate> dates;
    dates.reserve(candidates.size());
    QSet<QDate> distinct;
    for (const AvailabilitySlot& slot : candidates) {
        dates.append(toLocalDateTime(slot.start).date());
        distinct.insert(dates.last());
    }
    const bool spread = distinct.size() >= 3;
    QList<AvailabilitySlot> picks;
    QSet<QDate> used;
    for (qsizetype i = 0; i < candidates.size() && picks.size() < 3; ++i) {
        const AvailabilitySlot& slot = candidates[i];
        if (spread && used.contains(dates[i]))
            continue;
        const bool overlaps = std::any_of(picks.begin(), picks.end(), [&slot](const AvailabilitySlot& picked) {
            return slot.start < picked.end && picked.start < slot.end;
        });
        if (overlaps)
            continue;
        picks.append(slot);
        used.insert(dates[i]);
    }
    std::stable_sort(picks.begin(), picks.end(),
                     [](const AvailabilitySlot& a, const AvailabilitySlot& b) { return a.start < b.start; });
    return picks;
}

namespace {

QString availabilityFirstName(const QString& name)
{
    if (name.contains(QLatin1Char('@')))
        return name;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.split(blanks, Qt::SkipEmptyParts);
    return words.isEmpty() ? name : words.first();
}

} // namespace

QStringList busyFirstNames(const AvailabilityView& view, const AvailabilitySlot& slot)
{
    QStringList names;
    for (const AvailabilityPerson& person : view.busyPeople(slot)) {
        if (person.key != view.organizerKey())
            names.append(availabilityFirstName(view.nameOf(person)));
    }
    return names;
}

QString unknownNames(const AvailabilityView& view)
{
    QStringList names;
    for (const AvailabilityPerson& person : view.unknownPeople())
        names.append(availabilityFirstName(view.nameOf(person)));
    return joinNames(names);
}

QString bestTimeNote(const AvailabilityView& view, const AvailabilitySlot& slot)
{
    switch (view.stateOf(slot)) {
    case SlotState::open:
        return QStringLiteral("Everyone free");
    case SlotState::partlyOpen:
        return joinNames(busyFirstNames(view, slot)) + QStringLiteral(" busy");
    case SlotState::organizerBusy:
        return QStringLiteral("You're busy");
    case SlotState::unknown:
        break;
    }
    return QStringLiteral("Unknown for ") + unknownNames(view);
}

QString slotNote(const Availability& availability, const AvailabilitySlot& slot, const std::optional<QString>& viewerId,
                 const std::function<std::optional<QString>(const QString& key)>& cachedName)
{
    const auto nameOf = [&](const QString& key) -> QString {
        const AvailabilityPerson* person = nullptr;
        for (const AvailabilityPerson& candidate : availability.people)
            if (candidate.key == key)
                person = &candidate;
        if (viewerId && (key == *viewerId || (person && person->userId == viewerId)))
            return QStringLiteral("You");
        QString name = person && person->name ? person->name->trimmed() : QString();
        if (name.isEmpty() && cachedName)
            name = cachedName(key).value_or(QString()).trimmed();
        if (!name.isEmpty())
            return name.contains(QLatin1Char('@')) ? name : name.section(QLatin1Char(' '), 0, 0);
        if (person && person->email && !person->email->trimmed().isEmpty())
            return person->email->trimmed();
        return QStringLiteral("Someone");
    };
    const auto names = [&](const QStringList& keys) {
        QStringList out;
        for (const QString& key : keys)
            out << nameOf(key);
        return out.join(QStringLiteral(", "));
    };
    QStringList parts;
    if (!slot.busy.isEmpty())
        parts << QStringLiteral("Busy: ") + names(slot.busy);
    if (!slot.outsideHours.isEmpty())
        parts << QStringLiteral("Outside hours: ") + names(slot.outsideHours);
    return parts.join(QStringLiteral(" · "));
}

} // namespace tolvik
