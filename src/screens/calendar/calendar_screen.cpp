#include "screens/calendar/calendar_screen.h"

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_busy.h"
#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_screen_rules.h"
#include "models/calendar/calendar_view_rules.h"
#include "models/calendar/working_hours.h"
#include "providers/notifications/account_notifications.h"
#include "providers/auth/auth_notifier.h"
#include "providers/calendar/calendar_draft_save.h"
#include "providers/calendar/calendar_meet_with.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/call_log/call_history_actions.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/calendar/calendar_navigation.h"
#include "screens/calendar/calendar_pane.h"
#include "screens/links/deep_link_handler.h"
#include "screens/meetings/start_meeting_button.h"
#include "screens/work/linked_column_page.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/calendar_agenda_list.h"
#include "widgets/calendar/calendar_live_strip.h"
#include "widgets/calendar/calendar_mini_views.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_time_grid.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_notice.h"
#include "widgets/feature_layout/section_page_header.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/work/linked_pane.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr int kCalendarPaneWidth = 360;
constexpr char32_t kCalendarPreviousGlyph = 0xE06E; // chevron-left
constexpr char32_t kCalendarNextGlyph = 0xE06F;     // chevron-right
constexpr char32_t kCalendarViewsGlyph = 0xE0DC;    // filter
constexpr char32_t kCalendarSettingsGlyph = 0xE154; // settings
constexpr char32_t kCalendarNewGlyph = 0xE13D;      // plus
constexpr char32_t kCalendarMoreGlyph = 0xE0B6;     // ellipsis
constexpr char32_t kCalendarTodayGlyph = 0xE063;    // calendar
constexpr char32_t kCalendarWeekGlyph = 0xE098;     // columns-2, as the week toggle

// Whether typing would go into the focused widget: then letters are its, not the calendar's.
bool calendarFocusIsEditable(const QWidget* focus)
{
    if (!focus)
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    return focus->testAttribute(Qt::WA_InputMethodEnabled);
}

class CalendarFailedBanner final : public QWidget
{
public:
    CalendarFailedBanner()
    {
        setObjectName(QStringLiteral("calendar-failed-banner"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        _text = new SettingsText(QString(), SettingsText::Role::caption);
        row->addWidget(_text, 1);
        retry = new AppButton(QStringLiteral("Retry"));
        retry->setVariant(AppButtonVariant::outline);
        retry->setSize(AppButtonSize::xs);
        row->addWidget(retry);
    }
    void setHasEntries(bool hasEntries, bool offline)
    {
        _text->setText(calendarFailedBannerText(hasEntries, offline));
        setAccessibleName(_text->text());
        retry->show();
    }
    // Not a failure: nothing to retry.
    void setLeftOut(qsizetype leftOut)
    {
        _text->setText(calendarLeftOutBannerText(leftOut));
        setAccessibleName(_text->text());
        retry->hide();
    }
    QString text() const { return _text->text(); }
    AppButton* retry = nullptr;

private:
    SettingsText* _text = nullptr;
};

// A row of a header menu: what it reads and does.
struct CalendarMenuEntry
{
    QString label;
    char32_t icon;
    QString key;
    std::function<void()> run;
};

// A header menu opening below its trigger, aligned to its end; a row closes it and runs its entry.
AnchoredMenu* calendarHeaderMenu(const QString& key, std::function<AppInteraction*()> trigger,
                                 QList<CalendarMenuEntry> entries)
{
    AnchoredMenuOptions options;
    options.width = 224;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    auto* menu = new AnchoredMenu(
        [trigger = std::move(trigger)](AnchoredMenuController& controller) -> QWidget* {
            AppInteraction* button = trigger();
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [entries = std::move(entries)](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            for (const CalendarMenuEntry& entry : entries) {
                auto* item = new AppMenuItem(entry.label, entry.icon);
                if (!entry.key.isEmpty())
                    item->setObjectName(entry.key);
                QObject::connect(item, &AppInteraction::tapped, item, [&controller, run = entry.run] {
                    controller.close();
                    if (run)
                        run();
                });
                rows.append(item);
            }
            return rows;
        },
        options);
    menu->setObjectName(key);
    return menu;
}

} // namespace

void openCalendarSettings(StateContainer& state, const std::function<void()>& onNavigate)
{
    if (onNavigate)
        onNavigate();
    state.read(calendarSelectedKeyProvider).setState(std::nullopt);
    state.read(calendarDraftProvider).setState(std::nullopt);
    state.read(calendarSettingsOpenProvider).setState(true);
}

CalendarScreen::CalendarScreen(StateContainer& state, std::optional<CalendarViewMode> initialView, bool openNew,
                               QWidget* parent)
    : QWidget(parent), _state(&state), _initialView(initialView), _openNew(openNew)
{
    setObjectName(QStringLiteral("calendar-keys"));
    setAccessibleName(QStringLiteral("Calendar"));
    setFocusPolicy(Qt::StrongFocus);
    // The page takes the calendar's keys: Tab to it shows where they go.
    showKeyboardFocusRing(this);
    _now = calendarClock(state).now();

    _header = new SectionPageHeader;
    _header->backButton()->hide();
    _header->installEventFilter(this);
    // The views under the header: the failed banner, the live strip and the chosen view.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("calendar-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* banner = new CalendarFailedBanner;
    _banner = banner;
    banner->hide();
    QObject::connect(banner->retry, &AppButton::tapped, this, [this] {
        if (!_state)
            return;
        const CalendarViewMode m = mode();
        _state->read(calendarProvider).show(CalendarRangeQuery::forView(m, _state->read(calendarAnchorProvider).state()));
    });
    column->addWidget(banner);
    _liveStrip = new CalendarLiveStrip(content);
    QObject::connect(_liveStrip, &CalendarLiveStrip::openRequested, this, [this](const CalendarItem& item) { select(item); });
    column->addWidget(_liveStrip);
    _stack = new QStackedWidget(content);
    _timeGrid = new CalendarTimeGrid;
    _monthGrid = new CalendarMonthGrid;
    _agenda = new CalendarAgendaList;
    _stack->addWidget(_timeGrid);
    _stack->addWidget(_monthGrid);
    _stack->addWidget(_agenda);
    column->addWidget(_stack, 1);

    // The linked column around header and views; it only stands beside them from 768 points, below
    // which the pane is the screen's own sheet.
    _linked = new LinkedColumnController(this);
    QPointer<CalendarScreen> self(this);
    LinkedColumnPageConfig config;
    config.controller = _linked;
    config.subjectKey = QStringLiteral("calendar");
    config.title = QStringLiteral("This week");
    // Offered at every wide width, not only where the page is roomy: the pane is how entries open.
    config.offerWhenNarrow = true;
    config.enabled = false; // known once the window's width is
    config.header = [self](const LinkedColumnState&) -> QWidget* {
        if (!self)
            return nullptr;
        self->syncColumnToggle();
        return self->_header;
    };
    config.body = [content](const LinkedColumnState&) -> QWidget* { return content; };
    config.list = [self]() -> QWidget* {
        if (!self || !self->_state)
            return nullptr;
        auto* pane = new CalendarPane(*self->_state, self->paneActions(PaneHost::resting));
        pane->setObjectName(QStringLiteral("calendar-resting-pane"));
        self->_restingPane = pane;
        self->feedPane(pane, PaneHost::resting);
        return pane;
    };
    _page = new LinkedColumnPage(state, std::move(config), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(_page);

    QObject::connect(_timeGrid, &CalendarTimeGrid::entrySelected, this, [this](const CalendarItem& item) { select(item); });
    QObject::connect(_timeGrid, &CalendarTimeGrid::timeTapped, this, [this](Instant t) { startDraft(EntryDraft::at(t)); });
    QObject::connect(_timeGrid, &CalendarTimeGrid::spanChosen, this,
                     [this](Instant start, Instant end) { startDraft(EntryDraft::at(start, end)); });
    QObject::connect(_timeGrid, &CalendarTimeGrid::taskDropped, this, [this](const CalendarTaskRef& task, Instant t) {
        startDraft(EntryDraft::at(t, t.plusMicros(3'600'000'000LL), NewEntryKind::meeting, task));
    });
    QObject::connect(_monthGrid, &CalendarMonthGrid::entrySelected, this, [this](const CalendarItem& item) { select(item); });
    QObject::connect(_monthGrid, &CalendarMonthGrid::dayOpened, this, [this](Instant day) {
        if (!_state)
            return;
        _state->read(calendarAnchorProvider).setState(startOfDay(day));
        setView(CalendarViewMode::day);
    });
    QObject::connect(_agenda, &CalendarAgendaList::entrySelected, this, [this](const CalendarItem& item) { select(item); });
    QObject::connect(_agenda, &CalendarAgendaList::dayPicked, this, [this](Instant day) {
        if (_state)
            _state->read(calendarAnchorProvider).setState(startOfDay(day));
    });
    QObject::connect(_agenda, &CalendarAgendaList::newEntryRequested, this, [this](Instant start, Instant end) {
        const Instant hourLater = start.plusMicros(3'600'000'000LL);
        startDraft(EntryDraft::at(start, std::min(hourLater, end)));
    });

    auto again = [this] { scheduleRefresh(); };
    QObject::connect(&state.read(calendarProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarViewProvider(false)), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarViewProvider(true)), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarAnchorProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarLayersProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarSelectedKeyProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarDraftProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarSavingProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(syncedPreferencesProvider), &StateNotifierBase::changed, this, again);
    QObject::connect(&state.read(calendarSettingsOpenProvider), &StateNotifierBase::changed, this, [this] {
        scheduleRefresh();
        if (_state && _state->read(calendarSettingsOpenProvider).state())
            bringPaneForward();
    });

    _clock = new QTimer(this);
    _clock->setInterval(60'000);
    QObject::connect(_clock, &QTimer::timeout, this, [this] {
        if (!_state)
            return;
        _now = calendarClock(*_state).now();
        scheduleRefresh();
    });
    refresh();
}

CalendarScreen::~CalendarScreen()
{
    if (_sheet)
        _sheet->dismiss();
    // The column's builders call back into the screen: it goes while the screen is whole.
    delete _page;
    _page = nullptr;
}

bool CalendarScreen::isNarrow() const
{
    return window()->width() < kCalendarWideWidth;
}

CalendarViewMode CalendarScreen::mode() const
{
    return _state ? _state->read(calendarViewProvider(isNarrow())).state() : CalendarViewMode::week;
}

PanelRoute* CalendarScreen::sheet() const
{
    return _sheet.data();
}

QWidget* CalendarScreen::body() const
{
    return _stack->currentWidget();
}

CalendarPane* CalendarScreen::pane() const
{
    if (isNarrow())
        return _sheetPane.data();
    return _openedPane ? _openedPane.data() : _restingPane.data();
}

CalendarPane* CalendarScreen::restingPane() const
{
    return _restingPane.data();
}

CalendarPane* CalendarScreen::openedPane() const
{
    return _openedPane.data();
}

QWidget* CalendarScreen::paneColumn() const
{
    return _page ? _page->column() : nullptr;
}

CalendarPaneActions CalendarScreen::paneActions(PaneHost host)
{
    QPointer<CalendarScreen> self(this);
    QPointer<StateContainer> state(_state);
    CalendarPaneActions actions;
    // The opened pane gives way to the week resting under it; the others close the whole pane.
    if (host == PaneHost::opened)
        actions.onClose = [self] {
            if (self)
                self->closeEntry();
        };
    else
        actions.onClose = [self] {
            if (self)
                self->closePane();
        };
    actions.onSelect = [self](const CalendarItem& item) {
        if (self)
            self->select(item);
    };
    actions.onPlan = [self](const CalendarTaskRef& task, Instant start, Instant end) {
        if (self)
            self->planFor(task, start, end);
    };
    actions.onDraftChanged = [state](const EntryDraft& draft) {
        if (state)
            state->read(calendarDraftProvider).setState(draft);
    };
    actions.onSave = [self] {
        if (self)
            spawn(self->saveDraft(), "save a calendar draft");
    };
    actions.onCloseDraft = [self] {
        if (self)
            self->closePane();
    };
    return actions;
}

void CalendarScreen::today()
{
    if (_state)
        _state->read(calendarAnchorProvider).setState(startOfDay(calendarClock(*_state).now()));
}

void CalendarScreen::step(int n)
{
    if (!_state)
        return;
    auto& anchor = _state->read(calendarAnchorProvider);
    anchor.setState(stepAnchor(mode(), anchor.state(), n));
}

void CalendarScreen::setView(CalendarViewMode next)
{
    if (_state)
        setCalendarView(*_state, next, isNarrow());
}

void CalendarScreen::newAt(NewEntryKind kind)
{
    if (!_state)
        return;
    startDraft(EntryDraft::at(nextHalfHour(calendarClock(*_state).now()), std::nullopt, kind));
}

void CalendarScreen::startDraft(const EntryDraft& draft)
{
    if (!_state)
        return;
    _state->read(calendarSelectedKeyProvider).setState(std::nullopt);
    _state->read(calendarDraftProvider).setState(draft);
    showPane();
}

void CalendarScreen::select(const CalendarItem& item)
{
    if (!_state)
        return;
    _state->read(calendarDraftProvider).setState(std::nullopt);
    _state->read(calendarSelectedKeyProvider).setState(calendarItemKey(item));
    showPane();
}

void CalendarScreen::planFor(const CalendarTaskRef& task, Instant start, Instant end)
{
    if (!_state)
        return;
    _state->read(calendarAnchorProvider).setState(startOfDay(start));
    startDraft(EntryDraft::at(start, end, NewEntryKind::meeting, task));
}

void CalendarScreen::showPane()
{
    if (!_state)
        return;
    _state->read(calendarSettingsOpenProvider).setState(false);
    bringPaneForward();
}

void CalendarScreen::bringPaneForward()
{
    if (!isNarrow())
        _linked->show();
    scheduleRefresh();
    openSheet();
}

void CalendarScreen::openSheet()
{
    if (!isNarrow() || _sheet || !_state)
        return;
    QPointer<CalendarScreen> self(this);
    StateContainer* state = _state;
    _sheet = openAdaptivePanel(this, [self, state](PanelRoute&) -> QWidget* {
        if (!self)
            return new QWidget;
        auto* pane = new CalendarPane(*state, self->paneActions(PaneHost::sheet));
        self->_sheetPane = pane;
        self->feedPane(pane, PaneHost::sheet);
        return new AdaptivePanel(nullptr, pane, {}, kCalendarPaneWidth, 0.9, true, true);
    });
    if (_sheet->isFinished()) {
        // No window to lay a sheet over: the pane's state goes as if it had closed.
        _sheet = nullptr;
        _sheetPane = nullptr;
        closeEntry();
        return;
    }
    // However the sheet goes (a drag, the barrier, Escape), the pane's state goes with it.
    QObject::connect(_sheet, &PanelRoute::finished, this, [self] {
        if (!self)
            return;
        self->_sheet = nullptr;
        self->_sheetPane = nullptr;
        self->closeEntry();
    });
}

void CalendarScreen::closeEntry()
{
    if (!_state)
        return;
    _state->read(calendarSelectedKeyProvider).setState(std::nullopt);
    _state->read(calendarDraftProvider).setState(std::nullopt);
    _state->read(calendarSettingsOpenProvider).setState(false);
}

void CalendarScreen::closePane()
{
    closeEntry();
    if (_sheet)
        _sheet->dismiss();
}

QCoro::Task<void> CalendarScreen::saveDraft()
{
    if (!_state)
        co_return;
    QPointer<CalendarScreen> self(this);
    QCoro::Task<std::optional<QString>> saving = saveCalendarDraft(*_state);
    const std::optional<QString> notice = co_await std::move(saving);
    if (notice && self)
        showSnackNotice(self, self->_notice, *notice, 4000);
}

void CalendarScreen::keyPressEvent(QKeyEvent* event)
{
    // Keys work on wide windows only; a focused text field keeps its letters.
    if (!isNarrow()) {
        const std::optional<CalendarShortcut> shortcut =
            calendarShortcutFor(event->key(), int(event->modifiers()), calendarFocusIsEditable(QApplication::focusWidget()));
        if (shortcut) {
            event->accept();
            switch (*shortcut) {
            case CalendarShortcut::today: today(); break;
            case CalendarShortcut::day: setView(CalendarViewMode::day); break;
            case CalendarShortcut::fourDays: setView(CalendarViewMode::fourDays); break;
            case CalendarShortcut::week: setView(CalendarViewMode::week); break;
            case CalendarShortcut::month: setView(CalendarViewMode::month); break;
            case CalendarShortcut::agenda: setView(CalendarViewMode::agenda); break;
            case CalendarShortcut::previous: step(-1); break;
            case CalendarShortcut::next: step(1); break;
            case CalendarShortcut::create: newAt(NewEntryKind::meeting); break;
            case CalendarShortcut::close: closePane(); break;
            }
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool CalendarScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The column sets the header's width (it stops at an opened pane): the actions fit it again.
    if (watched == _header && event->type() == QEvent::Resize)
        scheduleRefresh();
    return QWidget::eventFilter(watched, event);
}

void CalendarScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column comes and goes with the width at once; the rest follows in the turn's rebuild.
    if (_page)
        _page->setColumnEnabled(!isNarrow());
    scheduleRefresh();
}

void CalendarScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_clock->isActive())
        _clock->start();
    // What it shows is read now that it stands in its window.
    scheduleRefresh();
    if (_shownOnce)
        return;
    _shownOnce = true;
    setFocus(Qt::OtherFocusReason);
    QPointer<CalendarScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterFirstShow();
    });
}

void CalendarScreen::afterFirstShow()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    if (_initialView)
        setCalendarView(state, *_initialView, isNarrow());
    NavigationNotifier& navigation = state.read(navigationProvider);
    if (navigation.state().activeFeature != QLatin1String("calendar"))
        navigation.setActiveFeature(QStringLiteral("calendar"));
    markMissedCallsSeen(state);
    if (_openNew)
        newAt(NewEntryKind::meeting);
}

void CalendarScreen::showShownRange()
{
    _showQueued = false;
    if (!_state || !isVisible())
        return;
    const CalendarRangeQuery query = CalendarRangeQuery::forView(mode(), _state->read(calendarAnchorProvider).state());
    if (_shownKey == query.key())
        return;
    _shownKey = query.key();
    _state->read(calendarProvider).show(query);
}

void CalendarScreen::scheduleRefresh()
{
    if (_refreshQueued)
        return;
    _refreshQueued = true;
    QPointer<CalendarScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_refreshQueued = false;
        self->refresh();
    });
}

QList<CalendarItem> CalendarScreen::mergedItems(const QString& key) const
{
    const CalendarState& calendar = _state->read(calendarProvider).state();
    const auto range = calendar.ranges.constFind(key);
    const QList<CalendarItem> items = range == calendar.ranges.constEnd() ? QList<CalendarItem>() : range->items;
    return itemsWithPending(items, calendar.pendingResponses, calendar.pendingEntries, calendar.pendingRecordCapture,
                            calendar.pendingTasks);
}

void CalendarScreen::refresh()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const bool narrow = isNarrow();
    const CalendarViewMode viewMode = mode();
    const Instant anchor = state.read(calendarAnchorProvider).state();
    const CalendarRangeQuery query = CalendarRangeQuery::forView(viewMode, anchor);
    const QString key = query.key();
    // Only once on screen: before its window the screen reads as narrow and would read the
    // narrow view's range too. The range is taken when the turn's show runs, so a resize in
    // between reads one range, not two.
    if (_shownKey != key && isVisible() && !_showQueued) {
        _showQueued = true;
        QPointer<CalendarScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->showShownRange();
        });
    }
    const CalendarState& calendar = state.read(calendarProvider).state();
    const auto range = calendar.ranges.constFind(key);
    const QList<CalendarItem> all = mergedItems(key);
    const QMap<CalendarLayer, bool> layers = state.read(calendarLayersProvider).state();
    QList<CalendarItem> shown;
    for (const CalendarItem& item : all) {
        if (layers.value(layerOf(item), true))
            shown.append(item);
    }
    const bool trackedOn = layers.value(CalendarLayer::tracked, false);
    const std::optional<QString> selectedKey = state.read(calendarSelectedKeyProvider).state();
    const std::optional<EntryDraft> draft = state.read(calendarDraftProvider).state();
    const QList<Instant> days = visibleDays(viewMode, anchor);
    std::optional<QString> viewerId;
    if (const auto& user = state.read(authProvider).state().user)
        viewerId = user->id;

    auto* banner = static_cast<CalendarFailedBanner*>(_banner);
    const bool failed = range != calendar.ranges.constEnd() && range->failed;
    const qsizetype leftOut = range != calendar.ranges.constEnd() ? range->leftOut : 0;
    banner->setVisible(failed || leftOut > 0);
    if (failed)
        banner->setHasEntries(!all.isEmpty(), range->noAnswer);
    else if (leftOut > 0)
        banner->setLeftOut(leftOut);
    _liveStrip->setItems(all, std::nullopt);

    switch (viewMode) {
    case CalendarViewMode::month: {
        const int month = toLocalDateTime(anchor).date().month();
        // The main window keeps the month clear of the floating assistant bar.
        _monthGrid->setInputs({days, month, shown, _now, selectedKey});
        _stack->setCurrentWidget(_monthGrid);
        break;
    }
    case CalendarViewMode::agenda: {
        const WorkingHours hours = state.read(syncedPreferencesProvider).read(workingHoursPreference());
        CalendarAgendaInputs inputs;
        inputs.days = days;
        inputs.anchor = anchor;
        inputs.entries = shown;
        inputs.now = _now;
        inputs.showTracked = trackedOn;
        inputs.workingHours.days = hours.days;
        inputs.workingHours.startHour = WorkingHours::minutesOf(hours.start).value_or(9 * 60) / 60.0;
        inputs.workingHours.endHour = WorkingHours::minutesOf(hours.end).value_or(18 * 60) / 60.0;
        inputs.selectedKey = selectedKey;
        inputs.showWeekStrip = narrow;
        // The last entries scroll up clear of the floating assistant bar.
        inputs.bottomPadding = floatingComposerClearance(window() ? window()->width() : width());
        _agenda->setInputs(inputs);
        _stack->setCurrentWidget(_agenda);
        break;
    }
    default: {
        CalendarTimeGridInputs inputs;
        inputs.days = days;
        inputs.items = shown;
        inputs.now = _now;
        inputs.showTracked = trackedOn;
        if (const std::optional<AvailabilityQuery> busy =
                meetWithQuery(state.read(calendarMeetWithProvider).state(), viewMode, anchor))
            inputs.busyBlocks = state.read(calendarMeetWithBusyProvider(*busy)).state().blocks;
        inputs.selectedKey = selectedKey;
        if (draft)
            inputs.draft = CalendarGridDraft{draft->start, draft->end, draft->title};
        inputs.viewerId = viewerId;
        _timeGrid->setInputs(inputs);
        _stack->setCurrentWidget(_timeGrid);
        break;
    }
    }

    _header->setTitle(viewTitle(viewMode, anchor));
    rebuildActions();

    const bool paneOpen = selectedKey || draft || state.read(calendarSettingsOpenProvider).state();
    syncColumn(narrow, paneOpen);
    if (_sheetPane)
        feedPane(_sheetPane, PaneHost::sheet);
    if (narrow && !_sheet && paneOpen)
        openSheet();
}

void CalendarScreen::syncColumn(bool narrow, bool paneOpen)
{
    if (!_page)
        return;
    _page->setColumnEnabled(!narrow);
    if (!narrow && paneOpen && !_openedPane && _state) {
        auto* pane = new CalendarPane(*_state, paneActions(PaneHost::opened));
        pane->setObjectName(QStringLiteral("calendar-opened-pane"));
        _openedPane = pane;
        QPointer<CalendarScreen> self(this);
        LinkedColumnOpened opened;
        opened.view = pane;
        opened.onClose = [self] {
            if (self)
                self->closeEntry();
        };
        _page->setOpened(std::move(opened));
        // However it opened (a route, a save, another screen's selection), it comes into view.
        _linked->show();
    } else if ((narrow || !paneOpen) && _openedPane) {
        _openedPane = nullptr;
        _page->setOpened(std::nullopt);
    }
    if (_restingPane)
        feedPane(_restingPane, PaneHost::resting);
    if (_openedPane)
        feedPane(_openedPane, PaneHost::opened);
    syncColumnToggle();
}

void CalendarScreen::syncColumnToggle()
{
    if (!_columnToggle || !_page)
        return;
    const LinkedColumnState column = _page->columnState();
    _columnToggle->setOpen(column.open);
    // Not yet in the header, it would become a window of its own if shown.
    if (_columnToggle->parentWidget())
        _columnToggle->setVisible(column.available);
}

void CalendarScreen::feedPane(CalendarPane* pane, PaneHost host)
{
    if (!_state || !pane)
        return;
    StateContainer& state = *_state;
    const CalendarViewMode viewMode = mode();
    const Instant anchor = state.read(calendarAnchorProvider).state();
    const QList<CalendarItem> all = mergedItems(CalendarRangeQuery::forView(viewMode, anchor).key());
    CalendarPaneInputs inputs;
    // The resting pane is the week alone: the draft, the settings and the selection open over it.
    if (host != PaneHost::resting) {
        inputs.settingsOpen = state.read(calendarSettingsOpenProvider).state();
        inputs.draft = state.read(calendarDraftProvider).state();
        inputs.saving = state.read(calendarSavingProvider).state();
        if (const std::optional<QString> key = state.read(calendarSelectedKeyProvider).state()) {
            for (const CalendarItem& item : all) {
                if (calendarItemKey(item) == *key) {
                    inputs.selected = item;
                    break;
                }
            }
        }
    }
    inputs.weekItems = calendarWeekItems(all, anchor, _now);
    inputs.now = _now;
    inputs.hasGrid =
        host == PaneHost::resting && viewMode != CalendarViewMode::month && viewMode != CalendarViewMode::agenda;
    inputs.narrow = host == PaneHost::sheet;
    pane->setInputs(std::move(inputs));
}

void CalendarScreen::rebuildActions()
{
    const bool narrow = isNarrow();
    const bool picker = window()->width() >= kCalendarPickerWidth;
    const CalendarViewMode viewMode = mode();
    if (_actionsNarrow != narrow || _actionsPicker != picker || _actionsMode != viewMode) {
        _actionsNarrow = narrow;
        _actionsPicker = picker;
        _actionsMode = viewMode;
        // What each degree of folding asks for, measured once for this set of actions.
        _actionsWidths.clear();
        for (int fold = kCalendarHeaderFolds; fold >= 0; --fold) {
            buildActions(narrow, picker, viewMode, fold);
            _actionsWidths.prepend(_header->actionsWidth());
        }
        _actionsFold = 0;
        // Beside an opened pane on a small window even the most folded header would cut the
        // title and hide its actions under the column: it then runs across the page instead.
        if (_page && !_actionsWidths.isEmpty())
            _page->setHeaderRoom(kCalendarHeaderChrome + _actionsWidths.last() + kCalendarTitleRoom);
    }
    // The header's width is the column's to set (it stops at an opened pane), so it decides here.
    const int fold = calendarHeaderFold(_header->width(), _actionsWidths, _header->titleTextWidth());
    if (fold != _actionsFold) {
        _actionsFold = fold;
        buildActions(narrow, picker, viewMode, fold);
    }
}

void CalendarScreen::buildActions(bool narrow, bool picker, CalendarViewMode viewMode, int fold)
{
    const bool crowded = fold > 0;
    _header->clearActions();
    _columnToggle = nullptr;
    // Crowded, Today, then the views, then the settings or the week fold into "More", and the
    // start and "New" buttons lose their labels, so the title stays readable.
    QList<CalendarMenuEntry> folded;
    QPointer<CalendarScreen> self(this);
    auto later = [self](void (CalendarScreen::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    if (fold >= 1) {
        folded.append({QStringLiteral("Today"), kCalendarTodayGlyph, QStringLiteral("calendar-more-today"), later(&CalendarScreen::today)});
    } else {
        auto* todayButton = new AppButton(QStringLiteral("Today"));
        todayButton->setObjectName(QStringLiteral("calendar-today"));
        todayButton->setVariant(AppButtonVariant::ghost);
        todayButton->setSize(AppButtonSize::sm);
        QObject::connect(todayButton, &AppButton::tapped, this, [this] { today(); });
        _header->addAction(todayButton);
    }
    auto* previous = new AppIconButton(kCalendarPreviousGlyph, QStringLiteral("Previous"));
    previous->setObjectName(QStringLiteral("calendar-previous"));
    previous->setAccessibleName(QStringLiteral("Previous"));
    QObject::connect(previous, &AppIconButton::tapped, this, [this] { step(-1); });
    _header->addAction(previous);
    auto* next = new AppIconButton(kCalendarNextGlyph, QStringLiteral("Next"));
    next->setObjectName(QStringLiteral("calendar-next"));
    next->setAccessibleName(QStringLiteral("Next"));
    QObject::connect(next, &AppIconButton::tapped, this, [this] { step(1); });
    _header->addAction(next);
    if (fold >= 2) {
        folded.append({QStringLiteral("Views and layers"), kCalendarViewsGlyph, QStringLiteral("calendar-more-views"),
                       later(&CalendarScreen::showViewsSheet)});
    } else if (picker) {
        auto* views = new CalendarViewPicker;
        views->setObjectName(QStringLiteral("calendar-view-picker"));
        views->setMode(viewMode);
        QObject::connect(views, &CalendarViewPicker::picked, this, [this](CalendarViewMode m) { setView(m); });
        _header->addAction(views);
    } else {
        auto* sheet = new AppIconButton(kCalendarViewsGlyph, QStringLiteral("Views and layers"));
        sheet->setObjectName(QStringLiteral("calendar-views-and-layers"));
        sheet->setAccessibleName(QStringLiteral("Views and layers"));
        QObject::connect(sheet, &AppIconButton::tapped, this, [this] { showViewsSheet(); });
        _header->addAction(sheet);
    }
    if (!narrow) {
        auto openSettings = [self] {
            if (self && self->_state)
                openCalendarSettings(*self->_state);
        };
        if (fold >= 3) {
            folded.append({QStringLiteral("Calendar settings"), kCalendarSettingsGlyph, QStringLiteral("calendar-more-settings"),
                           openSettings});
        } else {
            auto* settings = new AppIconButton(kCalendarSettingsGlyph, QStringLiteral("Calendar settings"));
            settings->setObjectName(QStringLiteral("calendar-settings-button"));
            settings->setAccessibleName(QStringLiteral("Calendar settings"));
            QObject::connect(settings, &AppIconButton::tapped, this, openSettings);
            _header->addAction(settings);
        }
    }
    if (_state) {
        QPointer<StateContainer> window(_state);
        QPointer<QWidget> where(this);
        auto* start = new StartMeetingButton(
            *_state,
            [window, where](CallSession session, QString code) -> QCoro::Task<void> {
                if (window)
                    co_await UINavigationHandler::instance().openMeetingCall(std::move(session), std::move(code), *window, where);
            },
            narrow || crowded);
        start->setObjectName(QStringLiteral("calendar-start-meeting"));
        _header->addAction(start);
    }
    if (narrow) {
        // Narrow: the week and the pane live in the sheet; the toggle opens it.
        if (fold >= 3) {
            folded.append({QStringLiteral("This week"), kCalendarWeekGlyph, QStringLiteral("calendar-more-week"),
                           later(&CalendarScreen::openSheet)});
        } else {
            auto* toggle = new LinkedPaneToggle(false);
            toggle->setObjectName(QStringLiteral("linked-work-toggle"));
            QObject::connect(toggle, &LinkedPaneToggle::pressed, this, [this] { openSheet(); });
            _header->addAction(toggle);
        }
    }
    if (!folded.isEmpty()) {
        _header->addAction(calendarHeaderMenu(QStringLiteral("calendar-more-menu"), [] {
            auto* trigger = new AppIconButton(kCalendarMoreGlyph, QStringLiteral("More"));
            trigger->setObjectName(QStringLiteral("calendar-more"));
            trigger->setAccessibleName(QStringLiteral("More"));
            return trigger;
        }, folded));
    }
    if (narrow) {
        // Narrow: "New" offers the three kinds.
        QList<CalendarMenuEntry> kinds;
        for (NewEntryKind kind : newEntryKinds())
            kinds.append({newEntryKindLabel(kind), newEntryKindIcon(kind), QString(), [self, kind] {
                              if (self)
                                  self->newAt(kind);
                          }});
        _header->addAction(calendarHeaderMenu(QStringLiteral("calendar-new-menu"), [] {
            auto* trigger = new AppButton;
            trigger->setObjectName(QStringLiteral("calendar-new"));
            trigger->setVariant(AppButtonVariant::primary);
            trigger->setSize(AppButtonSize::iconSm);
            trigger->setIcon(kCalendarNewGlyph);
            trigger->setAccessibleName(QStringLiteral("New"));
            trigger->setTooltip(QStringLiteral("New"));
            return trigger;
        }, kinds));
    } else {
        auto* create = crowded ? new AppButton : new AppButton(QStringLiteral("New"));
        create->setObjectName(QStringLiteral("calendar-new"));
        create->setVariant(AppButtonVariant::primary);
        create->setSize(crowded ? AppButtonSize::iconSm : AppButtonSize::sm);
        create->setIcon(kCalendarNewGlyph);
        if (crowded) {
            create->setAccessibleName(QStringLiteral("New"));
            create->setTooltip(QStringLiteral("New"));
        }
        QObject::connect(create, &AppButton::tapped, this, [this] { newAt(NewEntryKind::meeting); });
        _header->addAction(create);
        // Wide: the column's show/hide, nearest the column it moves.
        auto* toggle = new LinkedPaneToggle(false);
        toggle->setObjectName(QStringLiteral("linked-work-toggle"));
        QObject::connect(toggle, &LinkedPaneToggle::pressed, this, [this] {
            // The column's latest state: it moves after the toggle was made.
            const LinkedColumnState column = _page->columnState();
            if (column.onToggle)
                column.onToggle();
        });
        _header->addAction(toggle);
        _columnToggle = toggle;
        syncColumnToggle();
    }
}

void CalendarScreen::showViewsSheet()
{
    if (_state)
        openCalendarViewsSheet(this, *_state, isNarrow());
}

void installCalendarScreen(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(QStringLiteral("CalendarScreen"), [&state](const RouteMatch& match) -> QWidget* {
        return new CalendarScreen(state, calendarRouteView(match.queryValue(QStringLiteral("view"))),
                                  calendarRouteOpensNew(match.queryValue(QStringLiteral("new"))));
    });
}

} // namespace tolvik
