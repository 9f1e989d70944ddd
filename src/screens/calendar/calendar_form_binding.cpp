#include "screens/calendar/calendar_form_binding.h"

#include "providers/features/workspace_source.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "widgets/calendar/calendar_new_entry_form.h"

namespace tolvik {

CalendarPeopleFieldBinding::CalendarPeopleFieldBinding(StateContainer& state, CalendarPeopleField* field)
    : QObject(field), _search(std::make_unique<WorkspacePeopleSearch>()), _port(activeWorkspaceSearch(state))
{
    connect(field, &CalendarPeopleField::queryChanged, this, [this](const QString& query) {
        if (_port)
            _port(*_search, query);
    });
    connect(_search.get(), &PeopleSearchControllerBase::stateChanged, field,
            [this, field] { field->setResults(_search->state().results); });
    listen(state.read(signedInUserIdProvider), field,
           [field](const std::optional<QString>& userId) { field->setViewerId(userId); }, true);
}

CalendarPeopleFieldBinding::~CalendarPeopleFieldBinding() = default;

CalendarNewEntryFormBinding::CalendarNewEntryFormBinding(StateContainer& state, CalendarNewEntryForm* form)
    : QObject(form)
{
    new CalendarPeopleFieldBinding(state, form->peopleField());
    listen(state.read(taskProvider), form,
           [form](const TaskState& tasks) {
               QList<CalendarTaskChoice> choices;
               choices.reserve(tasks.tasks.size());
               for (const Task& task : tasks.tasks)
                   choices.append({task->id, task->title, task->status == TaskStatus::done});
               form->setTasks(choices);
           },
           true);
}

} // namespace tolvik
