#pragma once

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_item.h"
#include "models/calendar/entry_draft.h"
#include "utils/time/instant.h"
#include "widgets/common/snack_notice.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QTimer;

namespace tolvik {

class CalendarAgendaList;
class CalendarLiveStrip;
class CalendarMonthGrid;
class CalendarPane;
struct CalendarPaneActions;
class CalendarTimeGrid;
class LinkedColumnController;
class LinkedColumnPage;
class LinkedPaneToggle;
class PanelRoute;
class RouterView;
class SectionPageHeader;
class StateContainer;

// Opens the calendar settings in the pane: clears the selection and the draft first.
void openCalendarSettings(StateContainer& state, const std::function<void()>& onNavigate = {});

// The "/calendar" page: the chosen view of the range around the anchor, its header and keys, and
// the side pane (the calendar's linked column from 768 points, "This week" resting in it and the
// open entry, draft or settings laid over it; a bottom sheet below).
class CalendarScreen : public QWidget
{
    Q_OBJECT

public:
    CalendarScreen(StateContainer& state, std::optional<CalendarViewMode> initialView = std::nullopt,
                   bool openNew = false, QWidget* parent = nullptr);
    ~CalendarScreen() override;

    bool isNarrow() const;
    CalendarViewMode mode() const;
    Instant now() const { return _now; }

    SectionPageHeader* header() const { return _header; }
    CalendarTimeGrid* timeGrid() const { return _timeGrid; }
    CalendarMonthGrid* monthGrid() const { return _monthGrid; }
    CalendarAgendaList* agenda() const { return _agenda; }
    QWidget* body() const;
    QWidget* failedBanner() const { return _banner; }
    // The pane that shows: the opened one over the column, else the resting one (wide), or the
    // sheet's (narrow); null while none is built.
    CalendarPane* pane() const;
    CalendarPane* restingPane() const;
    CalendarPane* openedPane() const;
    LinkedColumnPage* columnPage() const { return _page; }
    LinkedColumnController* columnController() const { return _linked; }
    // The inline linked column, null while it is not beside the views.
    QWidget* paneColumn() const;
    PanelRoute* sheet() const;

    void today();
    void step(int n);
    void setView(CalendarViewMode mode);
    void newAt(NewEntryKind kind);
    void startDraft(const EntryDraft& draft);
    void select(const CalendarItem& item);
    void planFor(const CalendarTaskRef& task, Instant start, Instant end);
    void closeEntry();
    void closePane();
    [[nodiscard]] QCoro::Task<void> saveDraft();
    void showViewsSheet();
    // Whether the header folded its lesser actions into "More" to keep the title readable.
    bool headerCrowded() const { return _actionsFold > 0; }
    int headerFold() const { return _actionsFold; }
    // Where the screen's short notices go (tests); none: the nearest snack bar.
    void setNoticeSink(NoticeSink sink) { _notice = std::move(sink); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void rebuildActions();
    void buildActions(bool narrow, bool picker, CalendarViewMode mode, int fold);
    void showPane();
    void bringPaneForward();
    void openSheet();
    void afterFirstShow();
    // Shows the range of the current view and anchor, unless it is the one shown.
    void showShownRange();
    QList<CalendarItem> mergedItems(const QString& key) const;
    enum class PaneHost { resting, opened, sheet };
    CalendarPaneActions paneActions(PaneHost host);
    void feedPane(CalendarPane* pane, PaneHost host);
    void syncColumn(bool narrow, bool paneOpen);
    void syncColumnToggle();

    QPointer<StateContainer> _state;
    std::optional<CalendarViewMode> _initialView;
    bool _openNew = false;
    bool _shownOnce = false;
    bool _refreshQueued = false;
    bool _showQueued = false;
    Instant _now;
    QTimer* _clock = nullptr;
    std::optional<QString> _shownKey;
    std::optional<bool> _actionsNarrow;
    std::optional<bool> _actionsPicker;
    std::optional<CalendarViewMode> _actionsMode;
    int _actionsFold = 0;
    QList<int> _actionsWidths; // what the actions ask for at each degree of folding

    SectionPageHeader* _header = nullptr;
    QWidget* _banner = nullptr;
    CalendarLiveStrip* _liveStrip = nullptr;
    QStackedWidget* _stack = nullptr;
    CalendarTimeGrid* _timeGrid = nullptr;
    CalendarMonthGrid* _monthGrid = nullptr;
    CalendarAgendaList* _agenda = nullptr;
    LinkedColumnController* _linked = nullptr;
    LinkedColumnPage* _page = nullptr;
    QPointer<CalendarPane> _restingPane;
    QPointer<CalendarPane> _openedPane;
    QPointer<LinkedPaneToggle> _columnToggle;
    QPointer<PanelRoute> _sheet;
    QPointer<CalendarPane> _sheetPane;
    NoticeSink _notice;
};

// The route's page ("view" and "new" of the query).
void installCalendarScreen(RouterView& router, StateContainer& state);

} // namespace tolvik
