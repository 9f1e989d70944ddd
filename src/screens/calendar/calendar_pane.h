#pragma once

#include "models/calendar/calendar_item.h"
#include "models/calendar/entry_draft.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;
class QVBoxLayout;

namespace tolvik {

class CalendarNewEntryForm;
class StateContainer;

// What the side pane shows and what it asks of the screen.
struct CalendarPaneInputs
{
    bool settingsOpen = false;
    std::optional<CalendarItem> selected;
    std::optional<EntryDraft> draft;
    bool saving = false;
    QList<CalendarItem> weekItems;
    Instant now;
    bool hasGrid = false;
    bool narrow = false; // the pane is a sheet: the draft's save moves into the header
};

struct CalendarPaneActions
{
    std::function<void()> onClose;
    std::function<void(const CalendarItem&)> onSelect;
    std::function<void(const CalendarTaskRef&, Instant, Instant)> onPlan;
    std::function<void(const EntryDraft&)> onDraftChanged;
    std::function<void()> onSave;
    std::function<void()> onCloseDraft;
};

// The calendar's side pane: the new-entry form, the settings, the selected entry's pane or the
// week index. Built again only when what it shows changes kind or entry, so a draft being typed
// keeps its field and focus.
class CalendarPane : public QWidget
{
    Q_OBJECT

public:
    CalendarPane(StateContainer& state, CalendarPaneActions actions, QWidget* parent = nullptr);

    void setInputs(CalendarPaneInputs inputs);
    const CalendarPaneInputs& inputs() const { return _inputs; }
    // The shown pane's key ("draft", "settings", "week" or the entry's key).
    const QString& shownKey() const { return _shownKey; }
    CalendarNewEntryForm* form() const;

private:
    void rebuild();
    QWidget* draftPane();
    QWidget* meetingPane(const CalendarMeetingItem& meeting);
    QWidget* meetingExtras(const CalendarMeetingItem& meeting);
    QWidget* recordCaptureRow(const CalendarMeetingItem& meeting, const std::optional<QString>& userId);
    QWidget* callPane(const CalendarCallItem& call);
    QWidget* duePane(const CalendarDueItem& due);
    QWidget* trackedPane(const CalendarTrackedItem& tracked);
    QWidget* weekIndex();
    // The library's meetings list, where held recordings get their workspace.
    void openLibraryMeetings();

    QPointer<StateContainer> _state;
    CalendarPaneActions _actions;
    CalendarPaneInputs _inputs;
    QString _shownKey;
    std::optional<CalendarItem> _shownItem;
    QList<CalendarItem> _shownWeek;
    Instant _shownNow;
    bool _shownGrid = false;
    bool _shownNarrow = false;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
    QPointer<CalendarNewEntryForm> _form;
    QPointer<QWidget> _headerSave;
    std::optional<QString> _openFinder; // the week index's due entry whose finder is open
    bool _dueFinderOpen = false;
    bool _stopping = false;
    bool _weekRebuildQueued = false;
};

// A row of the week index that can be dragged onto a time grid as the task it is about; the
// grid turns the dropped task into a draft.
class CalendarTaskDragRow : public QWidget
{
    Q_OBJECT

public:
    CalendarTaskDragRow(CalendarTaskRef task, QWidget* content, QWidget* parent = nullptr);
    const CalendarTaskRef& task() const { return _task; }
    // The payload the grid accepts; the caller owns it.
    QMimeData* makeMimeData() const;
    // The raised card with the task's title that follows the pointer.
    QPixmap dragCard() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CalendarTaskRef _task;
    std::optional<QPoint> _pressAt;
};

// Free slots of the signed-in user (and `people`) as buttons; `picked` gets the slot.
class CalendarFindTime : public QWidget
{
    Q_OBJECT

public:
    CalendarFindTime(StateContainer& state, int minutes, QStringList people = {},
                     std::optional<QString> excludeMeetingId = std::nullopt, bool chooses = false,
                     QWidget* parent = nullptr);
    std::optional<Instant> chosen() const { return _chosen; }

Q_SIGNALS:
    void picked(Instant start, Instant end);

private:
    void rebuild();

    QPointer<StateContainer> _state;
    int _minutes;
    QStringList _people;
    std::optional<QString> _exclude;
    bool _chooses;
    std::optional<Instant> _chosen;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
};

// "Going?" with the three answers, the entry's error, the declined line and the propose form.
class CalendarRsvpBar : public QWidget
{
    Q_OBJECT

public:
    CalendarRsvpBar(StateContainer& state, CalendarMeetingItem meeting, QWidget* parent = nullptr);
    bool proposing() const { return _proposing; }

private:
    void rebuild();
    QWidget* proposeForm();
    void send();

    QPointer<StateContainer> _state;
    CalendarMeetingItem _meeting;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
    bool _proposing = false;
    bool _sending = false;
    QString _note;
    std::optional<Instant> _chosen;
};

} // namespace tolvik
