#include "models/calendar/entry_draft.h"

#include "models/calendar/calendar_entry_labels.h"
#include "utils/format/locale_format.h"

namespace tolvik {

QString newEntryKindLabel(NewEntryKind kind)
{
    switch (kind) {
    case NewEntryKind::meeting: return QStringLiteral("Meeting");
    case NewEntryKind::focus: return QStringLiteral("Focus time");
    case NewEntryKind::task: return QStringLiteral("Task");
    }
    return {};
}

char32_t newEntryKindIcon(NewEntryKind kind)
{
    switch (kind) {
    case NewEntryKind::meeting: return 57764; // people
    case NewEntryKind::focus: return 57611;   // lock
    case NewEntryKind::task: return 57468;    // task
    }
    return 0;
}

const QList<NewEntryKind>& newEntryKinds()
{
    static const QList<NewEntryKind> kinds{NewEntryKind::meeting, NewEntryKind::focus, NewEntryKind::task};
    return kinds;
}

EntryDraft EntryDraft::at(Instant start, std::optional<Instant> end, NewEntryKind kind, std::optional<CalendarTaskRef> task)
{
    EntryDraft draft;
    draft.title = task ? task->title : QString();
    draft.start = start;
    draft.end = end.value_or(start.plusMicros(30LL * 60 * 1'000'000));
    draft.task = std::move(task);
    draft.kind = kind;
    return draft;
}

EntryDraft EntryDraft::copyWith(const Change& change) const
{
    EntryDraft next = *this;
    if (change.title)
        next.title = *change.title;
    if (change.start)
        next.start = *change.start;
    if (change.end)
        next.end = *change.end;
    if (change.people)
        next.people = *change.people;
    if (change.emails)
        next.emails = *change.emails;
    if (change.task)
        next.task = change.task;
    if (change.clearTask)
        next.task.reset();
    if (change.busy)
        next.busy = *change.busy;
    if (change.kind)
        next.kind = *change.kind;
    return next;
}

bool EntryDraft::withPeople() const
{
    return kind == NewEntryKind::meeting && (!people.isEmpty() || !emails.isEmpty());
}

QString EntryDraft::savedTitle() const
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() && kind == NewEntryKind::focus)
        return QStringLiteral("Focus time");
    return trimmed;
}

int EntryDraft::lengthMinutes() const
{
    return int(end.microsSince(start) / (60LL * 1'000'000));
}

QString saveLabel(const EntryDraft& draft)
{
    if (draft.kind == NewEntryKind::task)
        return QStringLiteral("Create task");
    return draft.withPeople() ? QStringLiteral("Send invites") : QStringLiteral("Add to calendar");
}

QString draftStartText(Instant start)
{
    return formatDate(start, QStringLiteral("EEE d MMM")) + QStringLiteral(", ") + calendarClockText(start);
}

QString draftContext(const EntryDraft& draft)
{
    QString kindWord;
    switch (draft.kind) {
    case NewEntryKind::meeting: kindWord = QStringLiteral("calendar entry"); break;
    case NewEntryKind::focus: kindWord = QStringLiteral("focus time"); break;
    case NewEntryKind::task: kindWord = QStringLiteral("task"); break;
    }
    QString out = QStringLiteral("(My draft ") + kindWord + QStringLiteral(": \"")
        + (draft.title.isEmpty() ? QStringLiteral("untitled") : draft.title) + QStringLiteral("\", ")
        + draftStartText(draft.start) + QStringLiteral(", ") + QString::number(draft.lengthMinutes())
        + QStringLiteral(" min");
    if (draft.kind != NewEntryKind::task) {
        QStringList with;
        for (const CalendarMeetWithPerson& person : draft.people)
            with.append(person.name);
        with.append(draft.emails);
        out += with.isEmpty() ? QStringLiteral(", just me") : QStringLiteral(", with ") + with.join(QStringLiteral(", "));
    }
    if (draft.task)
        out += QStringLiteral(", for the task \"") + draft.task->title + QLatin1Char('"');
    return out + QLatin1Char(')');
}

} // namespace tolvik
