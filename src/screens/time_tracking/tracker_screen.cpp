#include "screens/time_tracking/tracker_screen.h"

#include "core/formatting/tracked_time_format.h"
#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/time_tracking/time_run.h"
#include "models/time_tracking/tracker_actions.h"
#include "screens/time_tracking/tracker_block_details_view.h"
#include "screens/time_tracking/tracker_screen_cards.h"
#include "models/time_tracking/tracker_kinds.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/common/clear_scroll_area.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/time_tracking/tracker_wendo_drawer.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/tracked_block_line.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

const QString TrackerScreen::kUnreachable = QStringLiteral("Couldn't reach Tolvik. Try again.");

namespace {

constexpr char32_t kScreenPinGlyph = 0xE259;      // pin
constexpr char32_t kScreenUnpinGlyph = 0xE2B6;    // pin-off
constexpr char32_t kScreenMinimiseGlyph = 0xE11B; // minimize-2
constexpr char32_t kScreenOfflineGlyph = 0xE1AF;  // wifi-off
constexpr char32_t kScreenSyncGlyph = 0xE145;     // refresh-cw
constexpr char32_t kScreenHiddenGlyph = 0xE0BB;   // eye-off
constexpr char32_t kScreenMatchGlyph = 0xE0F9;    // info
constexpr char32_t kScreenAccessGlyph = 0xE193;   // triangle-alert
constexpr char32_t kScreenUnsortedGlyph = 0xE063; // calendar

TrackerBlockPart screenPartOf(const std::optional<TrackerApp>& app, const std::optional<TrackerAgentSession>& session,
                              const std::optional<TrackerHeldWindow>& window)
{
    TrackerBlockPart part;
    if (app) {
        part.appId = app->appId;
        part.appName = app->name;
    }
    if (session)
        part.agentSession = session->id;
    if (window) {
        part.windowKey = window->window.key;
        part.state = window->state;
    }
    return part;
}

// The keys under E + ":" of a part of a block.
QString screenPartKey(const std::optional<TrackerApp>& app, const std::optional<TrackerAgentSession>& session,
                      const std::optional<TrackerHeldWindow>& window)
{
    if (session)
        return TrackerActionKey::agent(session->id);
    if (window)
        return trackerMoveKey(*window);
    if (app)
        return trackerAppMoveKey(*app);
    return {};
}

std::vector<TimeEntry> screenRunEntries(const TrackerDayBlock& block)
{
    return block.run.empty() ? std::vector<TimeEntry>{block.entry} : block.run;
}

QStringList screenEntryIds(const TrackerDayBlock& block)
{
    QStringList ids;
    for (const TimeEntry& entry : screenRunEntries(block))
        ids.append(entry.id);
    return ids;
}

QStringList screenActivities(const TrackerDayBlock& block)
{
    QStringList ids;
    for (const TimeEntry& entry : screenRunEntries(block))
        if (entry.clientId)
            ids.append(*entry.clientId);
    return ids;
}

void screenClear(QVBoxLayout* holder, QPointer<QWidget>& current, QWidget* next)
{
    if (current) {
        current->hide();
        current->deleteLater();
    }
    current = next;
    if (next) {
        holder->insertWidget(0, next);
        next->show(); // at once rather than at the layout's next turn
    }
}

} // namespace

// Each key's row holds one part: the top (while the drawer is open), the head (timers, needs-you,
// "Today") or one of today's blocks. Binding builds the part afresh; a row whose block did not
// change is not bound again.
class TrackerScreen::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(TrackerScreen& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override { return key.startsWith(u"row:") ? QStringLiteral("row") : key; }
    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* holder = new QWidget(parent);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(12, 2, 12, 2);
        return holder;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        clear(row);
        if (QWidget* part = _owner.partFor(key)) {
            row->layout()->addWidget(part);
            part->show();
        }
    }
    void unbindRow(QWidget* row, const QString&) override { clear(row); }
    int estimateHeight(const QString& key, int) const override { return key.startsWith(u"row:") ? 48 : 200; }

private:
    static void clear(QWidget* row)
    {
        // Replaced parts leave at the next turn: a part may be rebuilt from its own tap.
        while (QLayoutItem* item = row->layout()->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
    }

    TrackerScreen& _owner;
};

TrackerScreen::TrackerScreen(TrackerScreenInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("tracker-screen"));
    Q_ASSERT(_inputs.clock && _inputs.scheduler);
    _picker = [](QWidget* context, TaskChoicePickerInput input) { return showTaskChoicePicker(context, std::move(input)); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("tracker-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 8, 8, 8);
    auto* title = new ThemedLabel(QStringLiteral("Tracker"), [] { return trackerTitleFont(); },
                                  [] { return currentTokens().colors.label; });
    title->setObjectName(QStringLiteral("tracker-title"));
    headerRow->addWidget(title, 1);
    _pin = new AppIconButton(kScreenPinGlyph, QStringLiteral("Pin on top"));
    _pin->setObjectName(QStringLiteral("tracker-pin"));
    connect(_pin, &AppInteraction::tapped, this, [this] {
        if (_inputs.onToggleOnTop)
            _inputs.onToggleOnTop();
    });
    headerRow->addWidget(_pin);
    auto* minimise = new AppIconButton(kScreenMinimiseGlyph, QStringLiteral("Minimise to the pill"));
    minimise->setObjectName(QStringLiteral("tracker-minimise"));
    connect(minimise, &AppInteraction::tapped, this, [this] {
        if (_inputs.onMinimise)
            _inputs.onMinimise();
    });
    headerRow->addWidget(minimise);
    column->addWidget(header);
    column->addWidget(new AppSeparator);

    _body = new QWidget;
    _body->setObjectName(QStringLiteral("tracker-body"));
    _bodyColumn = new QVBoxLayout(_body);
    _bodyColumn->setContentsMargins(0, 0, 0, 0);
    _bodyColumn->setSpacing(0);
    const auto scroll = [](const QString& name, QVBoxLayout*& holder) {
        QScrollArea* area = makeClearScrollArea(name);
        area->setWidgetResizable(true);
        auto* inner = new QWidget;
        holder = new QVBoxLayout(inner);
        holder->setContentsMargins(12, 10, 12, 10);
        holder->setSpacing(10);
        holder->addStretch(1);
        area->setWidget(inner);
        return area;
    };
    _topScroll = scroll(QStringLiteral("tracker-top"), _topHolder);
    _list = new KeyedList;
    _list->setObjectName(QStringLiteral("tracker-list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setDelegate(std::make_unique<Rows>(*this));
    _bodyColumn->addWidget(_topScroll);
    _bodyColumn->addWidget(_list, 1);

    TrackerWendoDrawerCallbacks callbacks;
    QPointer<TrackerScreen> self(this);
    // Plain lambdas over static coroutines: nothing a suspended request reads lives in a closure.
    callbacks.onToggle = [self](bool open) {
        if (self)
            self->setDrawerOpen(open);
    };
    callbacks.onAsk = [self](QString text, QList<TrackerChip> chips) { return askVia(self, std::move(text), std::move(chips)); };
    callbacks.onSearch = [self](QString query) { return searchVia(self, std::move(query)); };
    callbacks.onDecide = [self](TrackerWendoLine line, TrackerWendoAction action) {
        return decideVia(self, std::move(line), std::move(action));
    };
    callbacks.onRead = [self](Instant at) {
        if (self && self->_inputs.actions)
            spawn(markReadVia(self->_inputs.actions, at), "tracker: mark read");
    };
    _drawer = new TrackerWendoDrawer(std::move(callbacks));
    _bodyColumn->addWidget(_drawer);
    column->addWidget(_body, 1);
    setOnTop(_inputs.onTop);
    rebuild();
}

TrackerScreen::~TrackerScreen()
{
    _alive.invalidate();
}

void TrackerScreen::setOnTop(bool onTop)
{
    _inputs.onTop = onTop;
    _pin->setIcon(onTop ? kScreenUnpinGlyph : kScreenPinGlyph);
    _pin->setToolTip(onTop ? QStringLiteral("Stop keeping on top") : QStringLiteral("Pin on top"));
    _pin->setAccessibleName(_pin->toolTip());
}

void TrackerScreen::setView(std::optional<TrackerView> view)
{
    _view = std::move(view);
    rebuild();
}

void TrackerScreen::setDrawerOpen(bool open)
{
    if (_drawerOpen == open)
        return;
    _drawerOpen = open;
    rebuild();
}

void TrackerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSections();
}

// ---- the runner ----

bool TrackerScreen::beginRun(const QString& key)
{
    if (_busy.contains(key) || !_inputs.actions)
        return false;
    _busy.append(key);
    rebuild();
    return true;
}

void TrackerScreen::endRun(const QString& key)
{
    _busy.removeAll(key);
    rebuild();
}

void TrackerScreen::showRunFailure(QPointer<SnackBarHost> snacks, std::exception_ptr failure)
{
    QString text = kUnreachable;
    if (const auto* refused = failureAs<TrackerActionFailed>(failure))
        text = refused->message();
    else
        logStoredFailure(logCategory("time_tracking"), "a tracker action", failure, QtInfoMsg);
    if (snacks)
        snacks->show(SnackBarRequest{text, {}, {}, 4000});
}

void TrackerScreen::startRun(const QString& key, std::function<QCoro::Task<void>()> action)
{
    spawn(run<bool>(key,
                    [action]() -> QCoro::Task<bool> {
                        co_await action();
                        co_return true;
                    }),
          "tracker: action");
}

QPointer<SnackBarHost> TrackerScreen::snackHost() const
{
    return QPointer<SnackBarHost>(SnackBarHost::forWidget(this));
}

void TrackerScreen::snack(const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

void TrackerScreen::showUndo(QPointer<SnackBarHost> snacks, const TrackerChangeResult& result)
{
    if (!snacks)
        return;
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    const QString key = result.undoKey;
    showUndoSnackBar(snacks, result.label, [actions, key]() -> QCoro::Task<std::optional<QString>> {
        try {
            co_await actions->undo(key);
        } catch (const TrackerActionFailed& refused) {
            co_return refused.message();
        } catch (...) {
            co_return QStringLiteral("Couldn't undo. Try again.");
        }
        co_return std::nullopt;
    });
}

// ---- the frame ----

void TrackerScreen::rebuild()
{
    _body->setVisible(_view.has_value());
    if (!_view) {
        screenClear(_topHolder, _top, nullptr);
        _topState.reset();
        _rowStates.clear();
        _rowAt.clear();
        _list->setKeys({});
        return;
    }
    // The top reads all but today's blocks and the assistant's lines (and only whether a block
    // asks about its agent); it is built again only when that changed.
    TopState top;
    {
        // Copied without the long lists, which the view gets back at once.
        std::vector<TrackerDayBlock> today = std::exchange(_view->today, {});
        std::vector<TrackerWendoLine> wendo = std::exchange(_view->wendo, {});
        top.view = *_view;
        _view->today = std::move(today);
        _view->wendo = std::move(wendo);
    }
    for (const TrackerDayBlock& block : _view->today)
        top.askedInRow = top.askedInRow || block.asksStillRunning;
    top.busy = _busy;
    top.drawerOpen = _drawerOpen;
    const bool topChanged = !_topState || !(*_topState == top);
    _topState = std::move(top);
    // While the drawer is open the top and the list share one scrolling list.
    if (_drawerOpen)
        screenClear(_topHolder, _top, nullptr);
    else if (topChanged || !_top)
        screenClear(_topHolder, _top, buildTop());
    QStringList keys;
    QStringList changed;
    if (_drawerOpen) {
        keys.append(QStringLiteral("top"));
        if (topChanged)
            changed.append(QStringLiteral("top"));
    }
    keys.append(QStringLiteral("head"));
    changed.append(QStringLiteral("head"));
    QHash<QString, RowState> states;
    _rowAt.clear();
    const Instant now = _inputs.clock->now();
    for (qsizetype i = 0; i < qsizetype(_view->today.size()); ++i) {
        const TrackerDayBlock& block = _view->today[std::size_t(i)];
        const QString key = QStringLiteral("row:") + block.entry.id;
        if (_rowAt.contains(key))
            continue;
        _rowAt.insert(key, i);
        keys.append(key);
        RowState state = rowState(block, now);
        const auto was = _rowStates.constFind(key);
        if (was == _rowStates.constEnd() || !(*was == state))
            changed.append(key);
        states.insert(key, std::move(state));
    }
    _rowStates = std::move(states);
    _list->setKeys(keys);
    _list->keysChanged(changed);
    renderDrawer();
    placeSections();
    // Once the new parts have their widths, the top's height is known.
    QTimer::singleShot(0, this, [self = QPointer<TrackerScreen>(this)] {
        if (self)
            self->placeSections();
    });
}

void TrackerScreen::placeSections()
{
    _topScroll->setVisible(!_drawerOpen);
    _bodyColumn->setStretchFactor(_list, _drawerOpen ? 2 : 1);
    _bodyColumn->setStretchFactor(_drawer, _drawerOpen ? 3 : 0);
    if (!_drawerOpen && _top) {
        // The top scrolls on its own inside at most half of the height; its cards wrap, so what
        // it needs depends on the width it has.
        QWidget* inner = _topScroll->widget();
        const int width = _topScroll->viewport()->width() > 0 ? _topScroll->viewport()->width() : _body->width();
        const int wanted = inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
        _topScroll->setFixedHeight(std::max(0, std::min(wanted, _body->height() / 2)));
    }
}

void TrackerScreen::renderDrawer()
{
    TrackerWendoDrawerInputs inputs;
    inputs.lines = QList<TrackerWendoLine>(_view->wendo.begin(), _view->wendo.end());
    inputs.working = _view->wendoWorking;
    inputs.open = _drawerOpen;
    inputs.readAt = _view->wendoReadAt;
    if (_view->wendoThreadId) {
        QPointer<TrackerScreen> self(this);
        const QString location = chatLinkLocation(*_view->wendoThreadId);
        inputs.onOpenThread = [self, location] {
            if (!self)
                return;
            const std::shared_ptr<TrackerActionsClient> actions = self->_inputs.actions;
            self->startRun(QStringLiteral("open-thread"),
                           [actions, location]() -> QCoro::Task<void> { co_await actions->openInApp(location); });
        };
    }
    _drawer->setInputs(std::move(inputs));
}

QWidget* TrackerScreen::buildTop()
{
    const TrackerView& view = *_view;
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("tracker-top-part"));
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    const AppTokens& tokens = currentTokens();
    if (view.unsortedDays > 0) {
        const QString days = view.unsortedDays == 1 ? QStringLiteral("1 day")
                                                    : QString::number(view.unsortedDays) + QStringLiteral(" days");
        auto* banner = new TrackerBanner(kScreenUnsortedGlyph, tokens.colors.warning, QStringLiteral("Unsorted time on ") + days,
                                         QStringLiteral("Sort in My week"), [this, actions] {
                                             startRun(QStringLiteral("my-week"), [actions]() -> QCoro::Task<void> {
                                                 co_await actions->openInApp(QStringLiteral("/wallet/time"));
                                             });
                                         });
        banner->setObjectName(QStringLiteral("tracker-unsorted"));
        column->addWidget(banner);
    }
    addStates(column);

    TrackerCardContext context;
    context.view = &view;
    context.busy = &_busy;
    context.actions = actions.get();
    context.clock = _inputs.clock;
    context.scheduler = _inputs.scheduler;
    QPointer<TrackerScreen> self(this);
    context.run = [self](const QString& key, std::function<QCoro::Task<void>()> action) {
        if (self)
            self->startRun(key, std::move(action));
    };
    const TrackerNowView now = view.now;
    column->addWidget(makeTrackerNowCard(
        context,
        [self, now] {
            if (self)
                spawn(self->changeNowFlow(now), "tracker: change now");
        },
        [self](const TrackerNeverTarget& target, TrackerLevel level) {
            if (self)
                spawn(self->neverTrackFlow(QStringLiteral("now-never"), target, level), "tracker: never track");
        }));
    if (!view.watching.empty() || view.notTrackedSince)
        column->addWidget(makeTrackerWatchSummary(view));
    bool askedInRow = false;
    for (const TrackerDayBlock& block : view.today)
        askedInRow = askedInRow || block.asksStillRunning;
    if (view.agentAsk && !askedInRow) {
        column->addWidget(new TrackerAgentQuestion(
            [self, actions](bool running) {
                if (self)
                    self->startRun(QStringLiteral("agent-ask"), [actions, running]() -> QCoro::Task<void> {
                        co_await actions->agentStillRunning(running);
                    });
            },
            _busy.contains(QStringLiteral("agent-ask"))));
    }
    return top;
}

void TrackerScreen::addStates(QVBoxLayout* column)
{
    const TrackerView& view = *_view;
    const AppTokens& tokens = currentTokens();
    const QColor muted = tokens.colors.tertiaryLabel;
    const auto add = [column](TrackerBanner* banner, const QString& name) {
        banner->setObjectName(name);
        column->addWidget(banner);
    };
    if (view.offline)
        add(new TrackerBanner(kScreenOfflineGlyph, muted,
                              QStringLiteral("Offline. Your time is saved on this computer and will sync when you're back.")),
            QStringLiteral("tracker-offline"));
    if (view.syncProblem && !view.offline)
        add(new TrackerBanner(kScreenSyncGlyph, tokens.colors.warning,
                              *view.syncProblem == QLatin1String("clockAhead")
                                  ? QStringLiteral("Your time isn't syncing: this computer's clock is ahead. Set it to the right "
                                                   "time; your time is saved here until then.")
                                  : QStringLiteral("Your time isn't syncing. It is saved on this computer and sent again every "
                                                   "minute; updating Tolvik may fix it.")),
            QStringLiteral("tracker-not-syncing"));
    if (view.notTrackedLabel)
        add(new TrackerBanner(kScreenHiddenGlyph, muted,
                              view.notTrackedJudged
                                  ? QStringLiteral("Not tracked: ") + *view.notTrackedLabel
                                        + QStringLiteral(". Wendo judged it private, so nothing counts while it is in front. "
                                                         "Change it in Settings, Time Tracker, Never track.")
                                  : QStringLiteral("Not tracked: ") + *view.notTrackedLabel
                                        + QStringLiteral(". Nothing counts while it is in front.")),
            QStringLiteral("tracker-not-tracked"));
    if (view.matchingLimited && !view.offline)
        add(new TrackerBanner(kScreenMatchGlyph, muted, QStringLiteral("Matching is limited right now. Links and timers still work.")),
            QStringLiteral("tracker-matching-limited"));
    if (view.accessibilityMissing) {
        const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
        add(new TrackerBanner(kScreenAccessGlyph, tokens.colors.warning,
                              QStringLiteral("Matching from app names only. Window titles and URLs need Accessibility access."),
                              QStringLiteral("Grant access"),
                              [this, actions] {
                                  startRun(QStringLiteral("accessibility"),
                                           [actions]() -> QCoro::Task<void> { co_await actions->grantAccessibility(); });
                              }),
            QStringLiteral("tracker-accessibility"));
    }
}

QWidget* TrackerScreen::buildList()
{
    const TrackerView& view = *_view;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("tracker-list-part"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QPointer<TrackerScreen> self(this);
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    if (QWidget* timers = makeTrackerTimers(view.timers, [self, actions](const QString& taskId) {
            if (self)
                self->startRun(QStringLiteral("open:") + taskId, [actions, route = taskRoute(taskId)]() -> QCoro::Task<void> {
                    co_await actions->openInApp(route);
                });
        }))
        column->addWidget(timers);

    TrackerCardContext context;
    context.view = &view;
    context.busy = &_busy;
    context.actions = actions.get();
    context.run = [self](const QString& key, std::function<QCoro::Task<void>()> action) {
        if (self)
            self->startRun(key, std::move(action));
    };
    if (QWidget* needs = makeTrackerNeedsYou(
            context,
            [self](QString taskId, bool keep) {
                if (self)
                    spawn(self->resolveFlow(std::move(taskId), keep), "tracker: resolve draft");
            },
            [self](const TrackerDraft& draft) {
                if (self)
                    spawn(self->changeDraftFlow(draft), "tracker: change draft");
            }))
        column->addWidget(needs);

    auto* today = new QHBoxLayout;
    today->addWidget(new ThemedLabel(QStringLiteral("Today"), [] { return trackerHeadingFont(); },
                                     [] { return currentTokens().colors.secondaryLabel; }),
                     1);
    QLabel* total = makeTrackerFigures(formatTrackedDuration(view.todayMinutes));
    total->setObjectName(QStringLiteral("tracker-today-total"));
    today->addWidget(total);
    column->addLayout(today);
    if (view.today.empty()) {
        auto* empty = new ThemedLabel(QStringLiteral("Nothing tracked yet today."),
                                      [] { return AppleTypography::captionStyle().toFont(); },
                                      [] { return currentTokens().colors.tertiaryLabel; });
        empty->setObjectName(QStringLiteral("tracker-nothing-today"));
        column->addWidget(empty);
    }
    return list;
}

// ---- day rows ----

TrackerScreen::RowState TrackerScreen::rowState(const TrackerDayBlock& block, Instant now) const
{
    // Everything a row is drawn from: the block, the open row, its busy action and its watches.
    RowState state;
    state.block = block;
    state.open = _openRow == block.entry.id;
    state.busy = rowBusy(block);
    state.askBusy = block.asksStillRunning && _busy.contains(QStringLiteral("agent-ask"));
    const QStringList activities = screenActivities(block);
    for (const TrackerWatch& watch : _view->watching) {
        bool shares = false;
        for (const QString& id : watch.clientIds)
            shares = shares || activities.contains(id);
        if (shares)
            state.watches.push_back(watch);
    }
    if (block.entry.running)
        state.minute = now.millisSince(Instant::fromMillis(0)) / 60000; // a running row's span moves
    return state;
}

QWidget* TrackerScreen::partFor(const QString& key)
{
    if (!_view)
        return nullptr;
    if (key == QLatin1String("top"))
        return buildTop();
    if (key == QLatin1String("head"))
        return buildList();
    const qsizetype at = _rowAt.value(key, -1);
    if (at < 0 || at >= qsizetype(_view->today.size()))
        return nullptr;
    return dayRow(_view->today[std::size_t(at)]);
}

std::optional<QString> TrackerScreen::rowBusy(const TrackerDayBlock& block) const
{
    const QString prefix = block.entry.id + QLatin1Char(':');
    std::optional<QString> busy;
    for (const QString& key : _busy)
        if (key.startsWith(prefix))
            busy = key.mid(prefix.size()); // the most recently added wins
    if (block.draftTaskId) {
        const QString draft = QStringLiteral("draft:") + *block.draftTaskId;
        if (_busy.contains(draft + QStringLiteral(":discard")))
            busy = TrackerActionKey::discard;
        else if (_busy.contains(draft + QStringLiteral(":keep")))
            busy = TrackerActionKey::keep;
    }
    return busy;
}

void TrackerScreen::setOpenRow(std::optional<QString> entryId)
{
    _openRow = std::move(entryId);
    rebuild();
}

void TrackerScreen::toggleRow(const QString& entryId)
{
    if (_openRow == entryId)
        _openRow.reset();
    else
        _openRow = entryId; // at most one open row
    rebuild();
}

QWidget* TrackerScreen::dayRow(const TrackerDayBlock& block)
{
    const TimeEntry& entry = block.entry;
    const QStringList activities = screenActivities(block);
    const QStringList taskIds = entry.taskIds();
    const std::optional<QString> taskId = taskIds.isEmpty() ? std::nullopt : std::optional<QString>(taskIds.first());
    const bool open = _openRow == entry.id && entry.fromTracker();
    const std::optional<QString> busy = rowBusy(block);
    const Instant now = _inputs.clock->now();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    QPointer<TrackerScreen> self(this);

    TrackedBlockLineFields fields;
    for (const TrackerWatch& watch : _view->watching)
        if (watch.onActivity(activities)) {
            fields.mark = new TrackerWatchMark(watch);
            break;
        }
    fields.entry = entry;
    fields.title = block.title;
    fields.tag = block.tag;
    if (!block.run.empty())
        fields.spanMinutes = TimeRun(block.run).spanMinutes(now);
    if (entry.fromTracker())
        fields.expanded = open;
    fields.tappable = entry.fromTracker() || taskId.has_value();
    fields.offersChooseTask = entry.isUnsorted() && !entry.running;
    fields.titleLink = taskId && !entry.notWork;

    const auto openTask = [self, actions, taskId] {
        if (self && taskId)
            self->startRun(QStringLiteral("open:") + *taskId, [actions, route = taskRoute(*taskId)]() -> QCoro::Task<void> {
                co_await actions->openInApp(route);
            });
    };
    if (block.asksStillRunning && !open) {
        fields.foot = new TrackerAgentQuestion(
            [self, actions](bool running) {
                if (self)
                    self->startRun(QStringLiteral("agent-ask"), [actions, running]() -> QCoro::Task<void> {
                        co_await actions->agentStillRunning(running);
                    });
            },
            _busy.contains(QStringLiteral("agent-ask")));
    }
    if (open) {
        auto* details = new TrackerBlockDetailsView;
        TrackerBlockDetailsInput in;
        in.entry = entry;
        in.titles = block.localTitles;
        in.domains = block.localDomains;
        for (const auto& [title, app] : block.localApps)
            in.detailApps.insert(title, app);
        in.windows = block.windows;
        for (const auto& [key, role] : block.roles)
            in.roles.insert(key, role);
        in.draft = block.draftTaskId.has_value();
        in.busy = busy;
        in.now = now;
        in.pauses = block.asRun().pauses();
        const std::vector<TimeEntry> agentEntries = entry.source == QLatin1String("agent") ? screenRunEntries(block) : block.agents;
        QHash<QString, QString> agentTitles;
        for (const auto& [clientId, title] : block.agentTitles)
            agentTitles.insert(clientId, title);
        in.sessions = trackerAgentSessions(agentEntries, [agentTitles](const TimeEntry& e) -> std::optional<QString> {
            if (e.clientId && agentTitles.contains(*e.clientId))
                return agentTitles.value(*e.clientId);
            return std::nullopt;
        });
        for (const TrackerWatch& watch : _view->watching) {
            if (!watch.windowKey)
                continue;
            for (const QString& id : watch.clientIds)
                if (activities.contains(id)) {
                    in.watches.push_back(watch);
                    break;
                }
        }
        const TrackerDayBlock b = block;
        const auto move = [self, b](std::optional<TrackerApp> app, std::optional<TrackerAgentSession> session,
                                    std::optional<TrackerHeldWindow> window, bool notWork, bool unsort) {
            if (self)
                spawn(self->moveFlow(b, std::move(app), std::move(session), std::move(window), notWork, unsort), "tracker: move");
        };
        const auto remove = [self, b](std::optional<TrackerApp> app, std::optional<TrackerAgentSession> session,
                                      std::optional<TrackerHeldWindow> window) {
            if (self)
                spawn(self->deleteFlow(b, std::move(app), std::move(session), std::move(window)), "tracker: delete");
        };
        in.onChangeTask = [move] { move({}, {}, {}, false, false); };
        in.onNotWork = [move] { move({}, {}, {}, true, false); };
        in.onUnsort = [move] { move({}, {}, {}, false, true); };
        if (block.draftTaskId) {
            const QString draft = *block.draftTaskId;
            in.onKeep = [self, draft] {
                if (self)
                    spawn(self->resolveFlow(draft, true), "tracker: keep draft");
            };
            in.onDiscard = [self, draft] {
                if (self)
                    spawn(self->resolveFlow(draft, false), "tracker: discard draft");
            };
        }
        const QString entryId = entry.id;
        in.onNeverTrack = [self, entryId](const TrackerNeverTarget& target, TrackerLevel level) {
            if (self)
                spawn(self->neverTrackFlow(entryId + QStringLiteral(":never"), target, level), "tracker: never track");
        };
        in.onDelete = [remove] { remove({}, {}, {}); };
        in.onDeleteApp = [remove](const TrackerApp& app) { remove(app, {}, {}); };
        in.onDeleteWindow = [remove](const TrackerHeldWindow& window) { remove({}, {}, window); };
        in.onDeleteSession = [remove](const TrackerAgentSession& session) { remove({}, session, {}); };
        in.onMoveApp = [move](const TrackerApp& app) { move(app, {}, {}, false, false); };
        in.onMoveWindow = [move](const TrackerHeldWindow& window) { move({}, {}, window, false, false); };
        in.onMoveSession = [move](const TrackerAgentSession& session) { move({}, session, {}, false, false); };
        in.onRole = [self, actions, entryId](const TrackerLocalWindow& window, TrackerRole role) {
            if (self)
                self->startRun(entryId + QStringLiteral(":role"),
                               [actions, entryId, key = window.key, role]() -> QCoro::Task<void> {
                                   co_await actions->setWindowRole(entryId, key, role);
                               });
        };
        in.onTitle = [self, b](const TrackerWhereRow& row) {
            if (self)
                self->addChipOf(b, row);
        };
        in.onForget = [self, b](const TrackerWhereRow& row) {
            if (self)
                spawn(self->forgetFlow(b, row), "tracker: forget details");
        };
        details->setInput(std::move(in));
        fields.details = details;
    }
    auto* line = new TrackedBlockLine(std::move(fields), now);
    line->setObjectName(QStringLiteral("tracker-day-row"));
    line->setProperty("entryId", entry.id);
    const QString entryId = entry.id;
    if (entry.fromTracker())
        connect(line, &TrackedBlockLine::tapped, this, [self, entryId] {
            if (self)
                self->toggleRow(entryId);
        });
    else if (taskId)
        connect(line, &TrackedBlockLine::tapped, this, openTask);
    connect(line, &TrackedBlockLine::titleTapped, this, openTask);
    const TrackerDayBlock b = block;
    connect(line, &TrackedBlockLine::chooseTaskRequested, this, [self, b] {
        if (self)
            spawn(self->moveFlow(b, {}, {}, {}, false, false), "tracker: choose task");
    });
    return line;
}

// ---- the flows ----

QCoro::Task<void> TrackerScreen::deleteFlow(TrackerDayBlock block, std::optional<TrackerApp> app,
                                            std::optional<TrackerAgentSession> session,
                                            std::optional<TrackerHeldWindow> window)
{
    QString part;
    if (session)
        part = TrackerActionKey::deleteAgent(session->id);
    else if (window)
        part = TrackerActionKey::deleting(trackerMoveKey(*window));
    else if (app)
        part = TrackerActionKey::deleting(trackerAppMoveKey(*app));
    else
        part = TrackerActionKey::remove;
    const bool whole = !session && !window && !app;
    const AliveGuard alive = _alive.guard();
    const QPointer<SnackBarHost> snacks = snackHost();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    const QString entryId = block.entry.id;
    const TrackerBlockPart sent = screenPartOf(app, session, window);
    auto work = [actions, entryId, sent] { return actions->deleteTime(entryId, sent); };
    const std::optional<TrackerChangeResult> result = co_await run<TrackerChangeResult>(
        entryId + QLatin1Char(':') + part, std::move(work));
    if (!result)
        co_return;
    if (whole && alive.isAlive() && _openRow == entryId) {
        _openRow.reset();
        rebuild();
    }
    if (!result->undoKey.isEmpty()) {
        if (alive.isAlive())
            showUndo(snacks, *result);
    } else if (snacks) {
        snacks->show(SnackBarRequest{result->label, {}, {}, 4000});
    }
}

QCoro::Task<void> TrackerScreen::moveFlow(TrackerDayBlock block, std::optional<TrackerApp> app,
                                          std::optional<TrackerAgentSession> session,
                                          std::optional<TrackerHeldWindow> window, bool notWork, bool unsort)
{
    QString part = screenPartKey(app, session, window);
    if (part.isEmpty())
        part = notWork ? TrackerActionKey::notWork : unsort ? TrackerActionKey::unsort : TrackerActionKey::change;
    const AliveGuard alive = _alive.guard();
    const QPointer<SnackBarHost> snacks = snackHost();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    const QString entryId = block.entry.id;
    const TrackerBlockPart sent = screenPartOf(app, session, window);
    QPointer<TrackerScreen> self(this);
    // None inside: the picker was dismissed and nothing was sent.
    auto job = [self, actions, block, entryId, sent, notWork, unsort]() -> QCoro::Task<std::optional<TrackerChangeResult>> {
        TrackerTaskChoice target;
        if (notWork || unsort) {
            target.notWork = notWork;
        } else {
            const QStringList ids = block.entry.taskIds();
            std::vector<TrackerSuggestion> suggestions;
            if (block.entry.match)
                suggestions = block.entry.match->suggestions;
            if (!self)
                co_return std::nullopt;
            std::optional<QString> current = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
            const std::optional<TrackerTaskChoice> chosen =
                co_await self->pick(std::move(current), suggestions, block.entry.isUnsorted());
            if (!chosen)
                co_return std::nullopt;
            target = *chosen;
        }
        TrackerChangeResult moved = co_await actions->moveBlock(entryId, target.notWork, target.taskId, sent);
        if (self)
            co_await self->openIfCreated(target.taskId);
        co_return moved;
    };
    const std::optional<std::optional<TrackerChangeResult>> result = co_await run<std::optional<TrackerChangeResult>>(
        entryId + QLatin1Char(':') + part,
        std::move(job));
    if (!result || !*result || !alive.isAlive())
        co_return;
    if (_openRow) {
        _openRow.reset();
        rebuild();
    }
    showUndo(snacks, **result);
}

QCoro::Task<std::optional<TrackerTaskChoice>> TrackerScreen::pick(std::optional<QString> taskId,
                                                                  std::vector<TrackerSuggestion> suggestions, bool unsorted,
                                                                  bool offerNotWork)
{
    _createdTask.reset();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    QPointer<TrackerScreen> self(this);
    TaskChoicePickerInput input;
    input.currentTaskId = taskId;
    input.choose = unsorted;
    input.offerNotWork = offerNotWork;
    input.search = [actions, suggestions, taskId](QString query) -> QCoro::Task<QList<TaskLinkOption>> {
        try {
            co_return co_await actions->searchTasks(query, suggestions, taskId);
        } catch (...) {
            logCaughtFailure(logCategory("time_tracking"), "searching tasks for the tracker", QtDebugMsg);
        }
        co_return QList<TaskLinkOption>{};
    };
    input.createTask = [self, actions](QString title) -> QCoro::Task<std::optional<QString>> {
        QString failure;
        try {
            const QString id = co_await actions->createTask(title);
            if (self)
                self->_createdTask = id;
            co_return id;
        } catch (const TrackerActionFailed& refused) {
            failure = refused.message();
        } catch (...) {
            failure = QStringLiteral("Couldn't create the task.");
        }
        if (self)
            self->snack(failure);
        co_return std::nullopt;
    };
    co_return co_await _picker(this, std::move(input));
}

QCoro::Task<void> TrackerScreen::openIfCreated(std::optional<QString> taskId)
{
    if (!taskId || _createdTask != taskId)
        co_return;
    _createdTask.reset();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    try {
        co_await actions->openInApp(taskRoute(*taskId));
    } catch (...) {
        logCaughtFailure(logCategory("time_tracking"), "[Tracker] opening a created task", QtWarningMsg);
    }
}

QCoro::Task<void> TrackerScreen::forgetFlow(TrackerDayBlock block, TrackerWhereRow row)
{
    const QPointer<SnackBarHost> snacks = snackHost();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    const QStringList ids = screenEntryIds(block);
    const QStringList titles = row.titles;
    auto forget = [actions, ids, titles] { return actions->forgetDetails(ids, titles); };
    const std::optional<QString> line = co_await run<QString>(block.entry.id + QStringLiteral(":forget"), std::move(forget));
    if (line && !line->isEmpty() && snacks)
        snacks->show(SnackBarRequest{*line, {}, {}, 4000});
}

void TrackerScreen::addChipOf(const TrackerDayBlock& block, const TrackerWhereRow& row)
{
    TrackerChip chip;
    chip.label = row.label;
    const bool belowApp = row.depth > 0;
    chip.kind = !belowApp ? TrackerChipKind::app : row.state ? TrackerChipKind::detail : TrackerChipKind::window;
    chip.timed = !(belowApp && !row.window);
    chip.titles = row.titles;
    chip.appName = row.appName;
    if (row.window)
        chip.windowKey = row.window->key;
    chip.state = row.state;
    chip.entryIds = screenEntryIds(block);
    addChip(chip);
}

void TrackerScreen::addChip(const TrackerChip& chip)
{
    setDrawerOpen(true);
    // After the frame that opened the drawer, so its composer is there to take the reference.
    QPointer<TrackerWendoDrawer> drawer(_drawer);
    QTimer::singleShot(0, this, [drawer, chip] {
        if (drawer)
            drawer->insert(chip);
    });
}

QCoro::Task<void> TrackerScreen::neverTrackFlow(QString key, TrackerNeverTarget target, TrackerLevel level)
{
    const QPointer<SnackBarHost> snacks = snackHost();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    auto neverTrack = [actions, target, level]() -> QCoro::Task<QString> {
        QList<std::optional<QString>> ids;
        if (target.appIds.isEmpty())
            ids.append(target.appId);
        else
            for (const QString& id : target.appIds)
                ids.append(id);
        QString last;
        for (const std::optional<QString>& id : ids)
            last = co_await actions->neverTrack(id, target.name, target.domain, level);
        co_return last;
    };
    const std::optional<QString> line = co_await run<QString>(key, std::move(neverTrack));
    if (line && !line->isEmpty() && snacks)
        snacks->show(SnackBarRequest{*line, {}, {}, 4000});
}

QCoro::Task<void> TrackerScreen::resolveFlow(QString taskId, bool keep)
{
    const QPointer<SnackBarHost> snacks = snackHost();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    auto body = [actions, taskId, keep] { return actions->resolveDraft(taskId, keep); };
    const QString choice = keep ? QStringLiteral(":keep") : QStringLiteral(":discard");
    const std::optional<QString> line = co_await run<QString>(QStringLiteral("draft:") + taskId + choice, std::move(body));
    if (line && !line->isEmpty() && snacks)
        snacks->show(SnackBarRequest{*line, {}, {}, 4000});
}

QCoro::Task<void> TrackerScreen::changeDraftFlow(TrackerDraft draft)
{
    const QPointer<SnackBarHost> snacks = snackHost();
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    QPointer<TrackerScreen> self(this);
    const QString taskId = draft.taskId;
    auto callback = [self, actions, taskId]() -> QCoro::Task<QString> {
            if (!self)
                co_return QString();
            const std::optional<TrackerTaskChoice> chosen = co_await self->pick(taskId, {}, false, false);
            // Dismissed, or the drafted task itself: nothing to send.
            if (!chosen || !chosen->taskId || *chosen->taskId == taskId)
                co_return QString();
            const QString answer = co_await actions->resolveDraft(taskId, false, chosen->taskId);
            if (self)
                co_await self->openIfCreated(chosen->taskId);
            co_return answer;
        };
    const std::optional<QString> line = co_await run<QString>(
        QStringLiteral("draft:") + taskId + QStringLiteral(":change"), std::move(callback));
    if (line && !line->isEmpty() && snacks)
        snacks->show(SnackBarRequest{*line, {}, {}, 4000});
}

QCoro::Task<void> TrackerScreen::changeNowFlow(TrackerNowView now)
{
    const std::shared_ptr<TrackerActionsClient> actions = _inputs.actions;
    QPointer<TrackerScreen> self(this);
    auto step = [self, actions, now]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const std::optional<TrackerTaskChoice> chosen = co_await self->pick(now.taskId, now.suggestions, !now.taskId);
        if (!chosen)
            co_return false;
        co_await actions->chooseNow(chosen->notWork, chosen->taskId);
        if (self)
            co_await self->openIfCreated(chosen->taskId);
        co_return true;
    };
    co_await run<bool>(QStringLiteral("now-change"), std::move(step));
}

// ---- the drawer's requests ----

QCoro::Task<bool> TrackerScreen::askVia(QPointer<TrackerScreen> self, QString text, QList<TrackerChip> chips)
{
    if (!self)
        co_return false;
    const std::shared_ptr<TrackerActionsClient> actions = self->_inputs.actions;
    auto work = [actions, text, chips]() -> QCoro::Task<bool> {
        co_await actions->askWendo(text, chips);
        co_return true;
    };
    const std::optional<bool> done = co_await self->run<bool>(QStringLiteral("wendo"), std::move(work));
    co_return done.has_value();
}

QCoro::Task<QList<TaskLinkOption>> TrackerScreen::searchVia(QPointer<TrackerScreen> self, QString query)
{
    if (!self || !self->_inputs.actions)
        co_return QList<TaskLinkOption>{};
    const std::shared_ptr<TrackerActionsClient> actions = self->_inputs.actions;
    co_return co_await actions->searchTasks(query, {});
}

QCoro::Task<void> TrackerScreen::decideVia(QPointer<TrackerScreen> self, TrackerWendoLine line, TrackerWendoAction action)
{
    if (!self)
        co_return;
    const std::shared_ptr<TrackerActionsClient> actions = self->_inputs.actions;
    const QString approval = action.approvalId;
    const bool approve = action.approve;
    const QString messageId = line.id;
    auto job = [actions, approval, approve, messageId]() -> QCoro::Task<bool> {
        co_await actions->decideCard(approval, approve, messageId);
        co_return true;
    };
    co_await self->run<bool>(QStringLiteral("card:") + approval, std::move(job));
}

QCoro::Task<void> TrackerScreen::markReadVia(std::shared_ptr<TrackerActionsClient> actions, Instant at)
{
    try {
        co_await actions->markWendoRead(at);
    } catch (...) {
        // Ignored: the drawer reports the next answer's time again.
        logCaughtFailure(logCategory("time_tracking"), "marking the assistant drawer read", QtDebugMsg);
    }
}

} // namespace tolvik
