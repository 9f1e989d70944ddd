#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace tolvik {

class CalendarNewEntryForm;
class CalendarPeopleField;
class StateContainer;
class WorkspacePeopleSearch;

// Binds a people field to the window's workspace people search (the field only tells its
// query) and to the signed-in user, who is never suggested.
class CalendarPeopleFieldBinding : public QObject
{
    Q_OBJECT

public:
    CalendarPeopleFieldBinding(StateContainer& state, CalendarPeopleField* field);
    ~CalendarPeopleFieldBinding() override;

private:
    std::unique_ptr<WorkspacePeopleSearch> _search;
    std::function<void(WorkspacePeopleSearch&, const QString&)> _port;
};

// Binds the new-entry form's people field and gives its task field the task store's tasks.
class CalendarNewEntryFormBinding : public QObject
{
    Q_OBJECT

public:
    CalendarNewEntryFormBinding(StateContainer& state, CalendarNewEntryForm* form);
};

} // namespace tolvik
