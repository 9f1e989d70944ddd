#include "screens/tasks/cycles/tasks_cycles_view.h"

#include "models/cycles/cycle_lens_text.h"
#include "models/tasks/list/task_grouping.h"
#include "providers/cycle_tasks/cycle_task_providers.h"
#include "providers/cycles/cycles_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/tasks/cycles/cycle_detail_view.h"
#include "screens/tasks/cycles/cycle_settings_dialog.h"
#include "screens/tasks/task_lens_header.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/tasks/list/cycle_lens_rows.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/skeleton.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kCyclesPath = QStringLiteral("/tasks/cycles");
constexpr char32_t kCycleSettingsGlyph = 0xE154; // settings
constexpr int kCyclesSkeletonRows = 6;

// Each line of the list hosts the widget of its entry, made anew when the line is bound.
class CycleLensLine : public QWidget
{
public:
    explicit CycleLensLine(QWidget* parent) : QWidget(parent)
    {
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(16, 2, 16, 2);
    }
    void setChild(QWidget* child)
    {
        // Later: the old child may be the one whose tap led here.
        if (_child) {
            _child->hide();
            _layout->removeWidget(_child);
            _child->deleteLater();
        }
        _child = child;
        if (child)
            _layout->addWidget(child);
    }
    QWidget* child() const { return _child; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (!_child)
            return _gap;
        const int inner = width - 32;
        const int h = _child->hasHeightForWidth() ? _child->heightForWidth(inner) : _child->sizeHint().height();
        return h + 4;
    }
    void setGap(int gap) { _gap = gap; }

private:
    QVBoxLayout* _layout;
    QPointer<QWidget> _child;
    int _gap = 0;
};

} // namespace

class CyclesListDelegate final : public KeyedListDelegate
{
public:
    explicit CyclesListDelegate(CyclesListView* view) : _view(view) {}

    QString rowKind(const QString&) const override { return QStringLiteral("line"); }
    QWidget* createRow(const QString&, QWidget* parent) override { return new CycleLensLine(parent); }

    void bindRow(QWidget* row, const QString& key) override
    {
        auto* line = static_cast<CycleLensLine*>(row);
        const qsizetype at = _view->_entryAt.value(key, -1);
        if (at < 0) {
            line->setChild(nullptr);
            return;
        }
        const CycleLensEntry& entry = _view->_entries[at];
        line->setGap(0);
        switch (entry.kind) {
        case CycleLensEntry::Kind::section: {
            TaskGroup group;
            group.key = entry.key;
            group.title = entry.title;
            // The header counts its group's entries: one stand-in per cycle.
            for (qsizetype i = 0; i < entry.count; ++i)
                group.tasks.append(Task(TaskData{}));
            auto* header = new TaskGroupHeader(group, TaskGroupHeaderOptions{.toggleable = true});
            header->setObjectName(QStringLiteral("cycle-section-") + cycleStatusWireForm(entry.status));
            header->setCollapsed(!entry.open);
            const CycleStatus status = entry.status;
            QObject::connect(header, &TaskGroupHeader::toggleRequested, _view,
                             [view = _view, status] {
                                 QMetaObject::invokeMethod(view, [view, status] { view->toggleSection(status); },
                                                           Qt::QueuedConnection);
                             });
            line->setChild(header);
            break;
        }
        case CycleLensEntry::Kind::card: {
            const QString id = entry.cycle->id;
            const CycleProgress progress = _view->_state->read(cycleProgressProvider(id)).state();
            auto* card = new ActiveCycleCard(*entry.cycle, progress, entry.trailing);
            QObject::connect(card, &ActiveCycleCard::openRequested, _view,
                             [view = _view](const QString& cycleId) { view->goTo(kCyclesPath + QLatin1Char('/') + cycleId); });
            line->setChild(card);
            break;
        }
        case CycleLensEntry::Kind::row: {
            auto* cycleRow = new CycleRow(*entry.cycle, entry.trailing);
            QObject::connect(cycleRow, &CycleRow::openRequested, _view,
                             [view = _view](const QString& cycleId) { view->goTo(kCyclesPath + QLatin1Char('/') + cycleId); });
            line->setChild(cycleRow);
            break;
        }
        case CycleLensEntry::Kind::gap:
            line->setChild(nullptr);
            line->setGap(int(entry.count));
            break;
        }
    }

    void unbindRow(QWidget* row, const QString&) override { static_cast<CycleLensLine*>(row)->setChild(nullptr); }

private:
    CyclesListView* _view;
};

CyclesListView::CyclesListView(StateContainer& state, CyclesViewHooks hooks, QWidget* parent)
    : QWidget(parent), _state(&state), _hooks(std::move(hooks)), _stack(new QStackedLayout),
      _skeleton(new TaskListSkeleton(kCyclesSkeletonRows)), _emptyPage(new QScrollArea), _list(new KeyedList)
{
    setObjectName(QStringLiteral("cyclesListView"));
    auto* back = new PanelBackButton(QStringLiteral("Back to tasks"));
    connect(back, &AppInteraction::tapped, this, [this] { goTo(QStringLiteral("/tasks")); });

    _newCycle = new AppButton(QStringLiteral("New cycle"));
    _newCycle->setObjectName(QStringLiteral("cycle-new"));
    _newCycle->setSize(AppButtonSize::sm);
    _newCycle->setIcon(glyphs::kPlus);
    connect(_newCycle, &AppInteraction::tapped, this, [this] { spawn(createCycle(), "create a cycle"); });
    _settings = new AppIconButton(kCycleSettingsGlyph, QStringLiteral("Cycle settings"));
    _settings->setObjectName(QStringLiteral("cycle-settings"));
    _settings->setAccessibleName(QStringLiteral("Cycle settings"));
    connect(_settings, &AppInteraction::tapped, this, [this] { openSettings(); });

    TaskLensHeaderConfig config;
    config.path = kCyclesPath;
    config.title = QStringLiteral("Cycles");
    config.backButton = back;
    config.actions = {_newCycle, _settings};
    config.navigate = [this](const QString& location) { goTo(location); };
    _header = new TaskLensHeader(state, std::move(config));

    auto* emptyScroll = static_cast<QScrollArea*>(_emptyPage);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    _empty = new AppEmptyState(QStringLiteral("No cycles yet"), AppEmptyStateVariant::list);
    _empty->setObjectName(QStringLiteral("cyclesEmptyState"));
    _empty->setIcon(kCycleSettingsGlyph);
    auto* actions = new QWidget;
    auto* actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    _turnOn = new AppButton(QStringLiteral("Turn on cycles"));
    _turnOn->setObjectName(QStringLiteral("cycle-turn-on"));
    _turnOn->setSize(AppButtonSize::md);
    connect(_turnOn, &AppInteraction::tapped, this, [this] { openSettings(); });
    _emptyNew = new AppButton(QStringLiteral("New cycle"));
    _emptyNew->setObjectName(QStringLiteral("cycle-new-empty"));
    _emptyNew->setSize(AppButtonSize::md);
    _emptyNew->setIcon(glyphs::kPlus);
    connect(_emptyNew, &AppInteraction::tapped, this, [this] { spawn(createCycle(), "create a cycle"); });
    actionsRow->addWidget(_turnOn);
    actionsRow->addWidget(_emptyNew);
    _empty->setAction(actions);
    emptyScroll->setWidget(_empty);

    _notLoaded = makeNotLoadedOfflineState(QStringLiteral("cycles"));
    _notLoaded->setIcon(kCycleSettingsGlyph);

    _error = new AppEmptyState(QString(), AppEmptyStateVariant::list);
    _error->setObjectName(QStringLiteral("cyclesErrorState"));
    _error->setIcon(kCycleSettingsGlyph);
    _retry = new AppButton(QStringLiteral("Retry"));
    _retry->setObjectName(QStringLiteral("cycles-retry"));
    _retry->setVariant(AppButtonVariant::outline);
    _retry->setSize(AppButtonSize::sm);
    _error->setAction(_retry);
    connect(_retry, &AppInteraction::tapped, this, [this] {
        if (!_state)
            return;
        // Both reads: a refused settings read would otherwise say cycles are off.
        spawn(_state->read(cycleSettingsProvider).reload(), "cycle settings retry");
        spawn(_state->read(cyclesProvider).reload(), "cycles retry");
    });

    _list->setObjectName(QStringLiteral("cyclesList"));
    _list->setDelegate(std::make_unique<CyclesListDelegate>(this));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header);
    column->addLayout(_stack, 1);
    _stack->addWidget(_skeleton);
    _stack->addWidget(_emptyPage);
    _stack->addWidget(_notLoaded);
    _stack->addWidget(_error);
    _stack->addWidget(_list);

    const auto redraw = [this](const auto&) { refresh(); };
    listen(state.read(cyclesProvider), this, redraw);
    listen(state.read(cyclesShownProvider), this, redraw);
    listen(state.read(isActiveTeamAdminProvider), this, redraw);
    listen(state.read(activeWorkspaceTeamIdProvider), this, redraw);
    listen(state.read(cycleTaskIndexProvider), this, redraw);
    listen(state.read(cycleDefaultEstimateHoursProvider), this, redraw);
    refresh();
}

CyclesListView::~CyclesListView() = default;

bool CyclesListView::showsSkeleton() const
{
    return _stack->currentWidget() == _skeleton;
}

bool CyclesListView::showsEmptyState() const
{
    return _stack->currentWidget() == _emptyPage;
}

bool CyclesListView::showsNotLoadedOffline() const
{
    return _stack->currentWidget() == _notLoaded;
}

bool CyclesListView::showsError() const
{
    return _stack->currentWidget() == _error;
}

bool CyclesListView::showsList() const
{
    return _stack->currentWidget() == _list;
}

void CyclesListView::goTo(const QString& location)
{
    if (_hooks.navigate) {
        _hooks.navigate(location);
        return;
    }
    if (TaskNavigate navigate = routerNavigateFrom(this))
        navigate(location);
}

void CyclesListView::report(const QString& text)
{
    if (_hooks.report) {
        _hooks.report(text);
        return;
    }
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        snacks->show(SnackBarRequest{.text = text, .durationMs = 4000});
}

void CyclesListView::openSettings()
{
    if (!_state)
        return;
    const std::optional<QString> teamId = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!teamId)
        return;
    if (_hooks.openSettings) {
        _hooks.openSettings(*teamId);
        return;
    }
    spawn(showCycleSettingsDialog(this, *_state, *teamId), "show the cycle settings");
}

void CyclesListView::toggleSection(CycleStatus status)
{
    const int key = int(status);
    _open[key] = !_open.value(key, status != CycleStatus::completed);
    refresh();
}

QCoro::Task<void> CyclesListView::createCycle()
{
    if (_creating || !_state || !_state->read(activeWorkspaceTeamIdProvider).state())
        co_return;
    QPointer<CyclesListView> self(this);
    _creating = true;
    refresh();
    std::optional<QString> failure;
    std::optional<Cycle> created;
    try {
        created = co_await createWorkspaceCycle(*_state);
    } catch (...) {
        failure = cycleFailureText(std::current_exception(), QStringLiteral("Failed to create cycle"), "creating a cycle");
    }
    if (!self)
        co_return;
    self->_creating = false;
    self->refresh();
    if (failure) {
        self->report(*failure);
        co_return;
    }
    // The new cycle's title waits for the focus (marked by the create); its detail opens now.
    self->goTo(kCyclesPath + QLatin1Char('/') + created->id);
}

void CyclesListView::refresh()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const CyclesState& read = state.read(cyclesProvider).state();
    const QList<Cycle> cycles = read.cycles.value_or(QList<Cycle>());
    const bool shown = state.read(cyclesShownProvider).state();
    const bool admin = state.read(isActiveTeamAdminProvider).state();
    const bool hasTeam = state.read(activeWorkspaceTeamIdProvider).state().has_value();

    const bool notLoaded = read.notLoadedOffline();
    // A first read the service refused is not "no cycles" either: the failure, Retry, no "New cycle".
    const bool refused = !notLoaded && !read.cycles && read.error && !read.loading;
    _newCycle->setVisible(admin && shown && !notLoaded && !refused);
    _newCycle->setInteractionEnabled(hasTeam && !_creating);
    _newCycle->setLoading(_creating);
    _settings->setInteractionEnabled(hasTeam);

    if (read.loading && cycles.isEmpty()) {
        _stack->setCurrentWidget(_skeleton);
        return;
    }
    // Not known yet is not "no cycles": no empty state and no "New cycle" until a read answers.
    if (notLoaded) {
        _emptyAction = nullptr;
        _stack->setCurrentWidget(_notLoaded);
        return;
    }
    if (refused) {
        _emptyAction = nullptr;
        _error->titleLabel()->setText(QStringLiteral("Couldn't load cycles"));
        _error->setMessage(*read.error);
        _stack->setCurrentWidget(_error);
        return;
    }
    if (!shown || cycles.isEmpty()) {
        const bool off = !shown;
        _empty->titleLabel()->setText(off ? QStringLiteral("Cycles are off for this workspace") : QStringLiteral("No cycles yet"));
        _empty->setMessage(off ? QStringLiteral("Turn cycles on to plan work in repeating time boxes.")
                               : QStringLiteral("Add one, or open settings and save to lay out the timeline."));
        // Offered to every member: the dialog itself is read-only for those who are not admins.
        _turnOn->setVisible(hasTeam && off);
        _emptyNew->setVisible(hasTeam && !off && admin);
        _emptyNew->setInteractionEnabled(!_creating);
        _emptyNew->setLoading(_creating);
        _emptyAction = _turnOn->isVisibleTo(_empty) ? _turnOn : _emptyNew->isVisibleTo(_empty) ? _emptyNew : nullptr;
        _stack->setCurrentWidget(_emptyPage);
        return;
    }

    const Instant now = state.read(taskRulesClockProvider).state()->now();
    QList<CycleLensEntry> entries;
    QSet<int> present;
    for (const CycleLensSection& section : cycleLensSections(cycles)) {
        const int sectionKey = int(section.status);
        present.insert(sectionKey);
        const bool open = _open.value(sectionKey, section.startsOpen);
        CycleLensEntry header;
        header.kind = CycleLensEntry::Kind::section;
        header.key = QStringLiteral("section:") + cycleStatusWireForm(section.status);
        header.status = section.status;
        header.title = section.title;
        header.count = section.cycles.size();
        header.open = open;
        entries.append(header);
        if (!open)
            continue;
        for (const Cycle& cycle : section.cycles) {
            CycleLensEntry line;
            line.status = cycle.status;
            line.cycle = cycle;
            if (cycle.status == CycleStatus::active) {
                line.kind = CycleLensEntry::Kind::card;
                line.key = QStringLiteral("card:") + cycle.id;
                line.trailing = cycleDaysLeftText(cycle.daysRemaining(now), true);
            } else {
                line.kind = CycleLensEntry::Kind::row;
                line.key = QStringLiteral("row:") + cycle.id;
                line.trailing = cycleRowSummary(cycle, state.read(cycleProgressProvider(cycle.id)).state());
            }
            entries.append(line);
        }
    }
    // A section that left the list starts afresh when it comes back.
    for (auto it = _open.begin(); it != _open.end();) {
        if (!present.contains(it.key()))
            it = _open.erase(it);
        else
            ++it;
    }
    CycleLensEntry gap;
    gap.kind = CycleLensEntry::Kind::gap;
    gap.key = QStringLiteral("gap");
    gap.count = floatingComposerClearance(window() ? window()->width() : width());
    entries.append(gap);

    _entries = std::move(entries);
    _entryAt.clear();
    QStringList keys;
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        _entryAt.insert(_entries[i].key, i);
        keys.append(_entries[i].key);
    }
    _list->setKeys(keys);
    _list->keysChanged(keys);
    _stack->setCurrentWidget(_list);
}

TasksCyclesView::TasksCyclesView(StateContainer& state, std::optional<QString> cycleId, CyclesViewHooks hooks,
                                 QWidget* parent)
    : QWidget(parent), _cycleId(std::move(cycleId))
{
    setObjectName(QStringLiteral("tasksCyclesView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_cycleId) {
        _detailView = new CycleDetailView(state, *_cycleId, std::move(hooks));
        column->addWidget(_detailView);
    } else {
        _listView = new CyclesListView(state, std::move(hooks));
        column->addWidget(_listView);
    }
}

TasksCyclesView::~TasksCyclesView() = default;

} // namespace tolvik
