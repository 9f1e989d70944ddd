#pragma once

#include "models/calendar/calendar_busy.h"
#include "models/calendar/calendar_item.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What saving a draft creates, in the order of the form's pills.
enum class NewEntryKind { meeting, focus, task };

QString newEntryKindLabel(NewEntryKind kind); // "Meeting", "Focus time", "Task"
char32_t newEntryKindIcon(NewEntryKind kind);
const QList<NewEntryKind>& newEntryKinds();

// A new calendar entry while the user shapes it; every edit makes a new value.
struct EntryDraft
{
    QString title; // as typed, untrimmed
    Instant start;
    Instant end;
    QList<CalendarMeetWithPerson> people;
    QStringList emails;
    std::optional<CalendarTaskRef> task;
    bool busy = true;
    NewEntryKind kind = NewEntryKind::meeting;

    // Thirty minutes unless an end is given; titled after the task when one is given.
    static EntryDraft at(Instant start, std::optional<Instant> end = std::nullopt,
                         NewEntryKind kind = NewEntryKind::meeting, std::optional<CalendarTaskRef> task = std::nullopt);

    // Only the set members of a change replace the draft's.
    struct Change
    {
        std::optional<QString> title;
        std::optional<Instant> start;
        std::optional<Instant> end;
        std::optional<QList<CalendarMeetWithPerson>> people;
        std::optional<QStringList> emails;
        std::optional<CalendarTaskRef> task;
        std::optional<bool> busy;
        std::optional<NewEntryKind> kind;
        bool clearTask = false; // wins over a given task
    };
    EntryDraft copyWith(const Change& change) const;

    bool withPeople() const;
    // The trimmed title; an empty focus title is "Focus time".
    QString savedTitle() const;
    int lengthMinutes() const;

    bool operator==(const EntryDraft&) const = default;
};

// "Create task", "Send invites" or "Add to calendar".
QString saveLabel(const EntryDraft& draft);
// The one line that tells the assistant about the draft.
QString draftContext(const EntryDraft& draft);
// "Tue 4 Mar, 3:30 PM".
QString draftStartText(Instant start);

} // namespace tolvik
