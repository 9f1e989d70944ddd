#pragma once

#include "models/calendar/availability.h"

#include <QHash>
#include <functional>
#include <optional>
#include <QList>
#include <QSet>
#include <QString>

namespace tolvik {

// One availability answer as the user sees it once some people are taken out of the meeting: the
// backend's states and best times are for everyone asked, so they are worked out again here.
class AvailabilityView
{
public:
    explicit AvailabilityView(Availability availability, QHash<QString, QString> knownNames = {},
                              QSet<QString> removed = {});

    const Availability& availability() const { return _availability; }
    const QSet<QString>& removed() const { return _removed; }
    const QHash<QString, QString>& knownNames() const { return _knownNames; }
    const QHash<QString, AvailabilitySource>& sourceByKey() const { return _sourceByKey; }

    // The answer's people not removed, in answer order.
    const QList<AvailabilityPerson>& people() const { return _people; }
    // Those of people() without a known calendar.
    QList<AvailabilityPerson> unknownPeople() const;
    // The organiser's key, "" when the answer names none.
    const QString& organizerKey() const { return _organizerKey; }
    // The trimmed name, else the known name of the person's key, else "Someone".
    QString nameOf(const AvailabilityPerson& person) const;

    SlotState stateOf(const AvailabilitySlot& slot) const;
    // Every person of the answer busy in the slot and not removed, in answer order.
    QList<AvailabilityPerson> busyPeople(const AvailabilitySlot& slot) const;
    int outsideHoursCount(const AvailabilitySlot& slot) const;
    // Open or unknown, nobody busy and nobody outside their hours.
    bool fitsEveryone(const AvailabilitySlot& slot) const;
    // The backend's best times while nobody is removed; else the best of the slots that still fit.
    QList<AvailabilitySlot> best() const;

private:
    QSet<QString> counting(const QStringList& keys) const;

    Availability _availability;
    QHash<QString, QString> _knownNames;
    QSet<QString> _removed;
    QHash<QString, AvailabilitySource> _sourceByKey;
    QList<AvailabilityPerson> _people;
    QString _organizerKey;
    bool _anyActiveUnknown = false;
};

// The state of a slot for the people left: the organiser busy, someone busy, someone without a
// calendar, else open.
SlotState slotState(const QString& organizerKey, const QHash<QString, AvailabilitySource>& sourceByKey,
                    const QSet<QString>& removed, const QSet<QString>& busyKeys);

// At most three non-overlapping slots in the order given, one per local date when the candidates
// span three dates or more; sorted by start.
QList<AvailabilitySlot> pickBest(const QList<AvailabilitySlot>& candidates);

// Busy people of the slot but the organiser, each by the first word of their name (a name holding
// "@" is kept whole).
QStringList busyFirstNames(const AvailabilityView& view, const AvailabilitySlot& slot);
// The unknown people's first names joined by joinNames.
QString unknownNames(const AvailabilityView& view);
// The short note beside a best time: "Everyone free", "<names> busy", "You're busy",
// "Unknown for <names>".
QString bestTimeNote(const AvailabilityView& view, const AvailabilitySlot& slot);

// The note of a slot: "Busy: " and the busy people's names joined by ", ", and "Outside hours: " and
// those outside their working hours, each only when there are some, joined by " · "; empty when both
// are. A person reads "You" for the viewer (by key or user id), else the answer's name or the cached
// one of the key, cut to its first word unless it holds "@", else the e-mail, else "Someone".
QString slotNote(const Availability& availability, const AvailabilitySlot& slot, const std::optional<QString>& viewerId,
                 const std::function<std::optional<QString>(const QString& key)>& cachedName = {});

} // namespace tolvik
