#pragma once

#include "models/calendar/calendar_item.h"
#include "models/calendar/entry_draft.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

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

} // namespace tolvik
