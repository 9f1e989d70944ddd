#pragma once

#include "models/calendar/entry_draft.h"
#include "models/user/user.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class AppSearchField;
class AppSwitch;
class DurationPills;
class ThemedLabel;
class CalendarFormSummary;

// The people picker the form and "Meet with" share: chips of the chosen, a search field,
// suggestions from the results it is given and, when e-mails are offered, an invitation row.
class CalendarPeopleField : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarPeopleField(QWidget* parent = nullptr);

    void setPeople(const QList<CalendarMeetWithPerson>& people);
    void setEmails(const QStringList& emails);
    // Off: the field offers no e-mail invitations.
    void setEmailsOffered(bool offered);
    void setHint(const QString& hint);
    // The search's current results and the signed-in user (never suggested).
    void setResults(const QList<User>& results);
    void setViewerId(const std::optional<QString>& viewerId);

    QString query() const;
    QList<User> suggestions() const;
    std::optional<QString> invitationCandidate() const;
    // The muted line under the field, empty when none shows.
    QString emptyLine() const;
    AppSearchField* searchField() const { return _search; }
    QList<AppButton*> suggestionRows() const;
    AppButton* inviteRow() const { return _invite; }
    QList<AppButton*> chips() const;

Q_SIGNALS:
    // The trimmed text, on every change: the screen runs the workspace's people search.
    void queryChanged(const QString& query);
    void peopleChanged(const QList<CalendarMeetWithPerson>& people);
    void emailsChanged(const QStringList& emails);

private:
    void rebuild();
    void pick(const User& user);

    QList<CalendarMeetWithPerson> _people;
    QStringList _emails;
    bool _emailsOffered = true;
    QList<User> _results;
    std::optional<QString> _viewerId;
    QWidget* _chipRow;
    AppSearchField* _search;
    QWidget* _suggestionBox;
    AppButton* _invite;
    ThemedLabel* _empty;
};

// A task the task field may offer.
struct CalendarTaskChoice
{
    QString id;
    QString title;
    bool done = false;
    bool operator==(const CalendarTaskChoice&) const = default;
};

// The form of a new entry. Controlled: it shows the draft it is given and hands every edit out
// as a new draft; saving is the screen's.
class CalendarNewEntryForm : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarNewEntryForm(QWidget* parent = nullptr);

    void setDraft(const EntryDraft& draft);
    const EntryDraft& draft() const { return _draft; }
    void setSaving(bool saving);
    void setShowActions(bool show);
    // The task store's tasks, in its order.
    void setTasks(const QList<CalendarTaskChoice>& tasks);
    // A start picked in the date-and-time picker: the length stays.
    void pickStart(Instant start);

    CalendarPeopleField* peopleField() const { return _people; }
    AppInput* titleField() const { return _title; }
    AppButton* kindPill(NewEntryKind kind) const;
    AppButton* saveButton() const { return _save; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* whenButton() const { return _when; }
    DurationPills* lengthPills() const { return _length; }
    AppSwitch* busySwitch() const { return _busy; }
    AppSearchField* taskSearch() const { return _taskSearch; }
    QList<AppButton*> taskSuggestions() const;
    AppButton* taskChip() const { return _taskChip; }
    // What the summary pill reads ("Just you", "Time for a task", "Meeting"); empty when hidden.
    QString summaryText() const;
    // Whether the row of a field label shows ("People", "Where", "For task", "Busy", ...).
    bool showsField(const QString& label) const;

Q_SIGNALS:
    void changed(const EntryDraft& draft);
    void saveRequested();
    void cancelRequested();
    // The people field's trimmed query (the screen searches the workspace's people).
    void peopleQueryChanged(const QString& query);

private:
    QWidget* addField(const QString& label, QWidget* control);
    void apply();
    void rebuildTaskSuggestions();
    void openStartPicker();

    EntryDraft _draft;
    bool _saving = false;
    bool _showActions = true;
    QList<CalendarTaskChoice> _tasks;
    QVBoxLayout* _column;
    AppInput* _title;
    QList<AppButton*> _kinds;
    CalendarFormSummary* _summary;
    AppButton* _when;
    DurationPills* _length;
    CalendarPeopleField* _people;
    AppSearchField* _taskSearch;
    AppButton* _taskChip;
    QWidget* _taskBox;
    AppSwitch* _busy;
    QWidget* _actions;
    AppButton* _save;
    AppButton* _cancel;
    QHash<QString, QWidget*> _fields;
};

} // namespace tolvik
