#include "providers/calendar/calendar_draft_save.h"

#include "providers/calendar/calendar_providers.h"
#include "providers/state/state_container.h"

#include <QPointer>

namespace tolvik {

CalendarDraftInput calendarDraftInput(const EntryDraft& draft)
{
    CalendarDraftInput input;
    input.title = draft.savedTitle();
    input.start = draft.start;
    input.end = draft.end;
    if (draft.kind == NewEntryKind::meeting) {
        for (const CalendarMeetWithPerson& person : draft.people) {
            input.participantIds.append(person.id);
            input.peopleNames.append(person.name);
        }
        input.inviteEmails = draft.emails;
        input.peopleNames.append(draft.emails);
    }
    if (draft.kind != NewEntryKind::task)
        input.task = draft.task;
    input.busy = draft.kind == NewEntryKind::focus ? true : draft.busy;
    return input;
}

QCoro::Task<std::optional<QString>> saveCalendarDraft(StateContainer& state)
{
    const std::optional<EntryDraft> draft = state.read(calendarDraftProvider).state();
    // A second save while the first is out would make the meeting twice.
    if (!draft || state.read(calendarSavingProvider).state())
        co_return std::nullopt;
    const CalendarDraftInput input = calendarDraftInput(*draft);
    QPointer<StateContainer> guard(&state);
    QPointer<CalendarNotifier> calendar(&state.read(calendarProvider));
    if (draft->kind == NewEntryKind::task) {
        state.read(calendarDraftProvider).setState(std::nullopt);
        QCoro::Task<std::optional<QString>> creating = calendar->createTask(input);
        const std::optional<QString> error = co_await std::move(creating);
        if (error)
            co_return QStringLiteral("Couldn't create the task: ") + *error;
        co_return std::nullopt;
    }
    state.read(calendarSavingProvider).setState(true);
    QCoro::Task<std::optional<QString>> creating = calendar->create(input);
    const std::optional<QString> id = co_await std::move(creating);
    if (!guard)
        co_return std::nullopt;
    guard->read(calendarSavingProvider).setState(false);
    guard->read(calendarDraftProvider).setState(std::nullopt);
    if (!id)
        co_return QStringLiteral("Couldn't add it to your calendar. It stays on the calendar to Discard.");
    guard->read(calendarSelectedKeyProvider).setState(QStringLiteral("meeting:") + *id);
    co_return std::nullopt;
}

} // namespace tolvik
