#include "screens/goals/goals_list_screen.h"

#include "core/goals/goal_route.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goal_list_rules.h"
#include "models/tasks/list/task_grouping.h"
#include "providers/goals/goals_notifier.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/state/window_owners.h"
#include "screens/assistant/ask_wendo_in_room.h"
#include "screens/goals/goal_person_names.h"
#include "screens/goals/goal_page.h"
#include "screens/goals/goals_section_page.h"
#include "screens/goals/proposals_screen.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_notice.h"
#include "widgets/goals/goal_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/motion/skeleton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kGoalsListPlusGlyph = 0xE13D; // plus
const QString kGoalsClearanceKey = QStringLiteral("goals-clearance");

using GoalsEntryKind = GoalsListEntry::Kind;

AppButton* goalsNewButton(AppButtonVariant variant, const QString& name)
{
    auto* button = new AppButton(QStringLiteral("New goal"));
    button->setObjectName(QStringLiteral("goals-new-") + name);
    button->setVariant(variant);
    button->setSize(AppButtonSize::sm);
    button->setIcon(kGoalsListPlusGlyph);
    return button;
}

QString goalsEntryKindName(GoalsEntryKind kind)
{
    switch (kind) {
    case GoalsEntryKind::summary: return QStringLiteral("summary");
    case GoalsEntryKind::section: return QStringLiteral("section");
    case GoalsEntryKind::goal: return QStringLiteral("goal");
    case GoalsEntryKind::strategy: return QStringLiteral("strategy");
    case GoalsEntryKind::loadMoreGoals:
    case GoalsEntryKind::loadMoreStrategies: return QStringLiteral("pager");
    }
    return QStringLiteral("summary");
}

// A section header is made again for each section: the header takes its group at construction.
class GoalsSectionRow final : public QWidget
{
public:
    GoalsSectionRow()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 0);
    }
    void bind(const GoalsListEntry& entry, const QList<Goal>& goals)
    {
        if (_header && _header->title() == entry.text && _header->count() == entry.count)
            return;
        delete _header;
        TaskGroup group;
        group.key = entry.key;
        group.title = entry.text;
        for (const Goal& goal : goals)
            group.tasks.append(goal.task);
        _header = new TaskGroupHeader(group);
        layout()->addWidget(_header);
    }
    TaskGroupHeader* header() const { return _header; }

private:
    TaskGroupHeader* _header = nullptr;
};

// A strategy row sits 48 points in from its goal.
class GoalsStrategyRow final : public QWidget
{
public:
    GoalsStrategyRow()
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(48, 0, 0, 0);
        row = new GoalRow;
        layout->addWidget(row);
    }
    GoalRow* row = nullptr;
};

class GoalsPagerRow final : public QWidget
{
public:
    GoalsPagerRow()
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        button = new AppButton;
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::sm);
        layout->addStretch(1);
        layout->addWidget(button);
        layout->addStretch(1);
    }
    AppButton* button = nullptr;
    QString listKey;
};

} // namespace

QList<GoalsListEntry> goalsListEntries(const GoalList& list, const QString& group, const QSet<QString>& expanded,
                                       const std::optional<GoalList>& strategies)
{
    QList<GoalsListEntry> entries;
    const QList<Goal>& items = list.items;
    entries.reserve(items.size() + 8);
    GoalsListEntry summary;
    summary.kind = GoalsEntryKind::summary;
    summary.key = QStringLiteral("goals-summary");
    summary.text = goalsSummary(items, list.nextCursor.has_value());
    entries.append(summary);
    const GoalStrategyIndex index = strategiesByGoal(items, strategies ? strategies->items : QList<Goal>());
    for (const GoalSection& section : goalSections(items, group)) {
        GoalsListEntry header;
        header.kind = GoalsEntryKind::section;
        header.key = QStringLiteral("goals-section-") + section.label;
        header.text = section.label;
        header.count = section.goals.size();
        entries.append(header);
        for (const Goal& goal : section.goals) {
            GoalsListEntry row;
            row.kind = GoalsEntryKind::goal;
            row.key = QStringLiteral("goal-row-") + goal.id();
            row.goal = goal;
            row.count = index.count(goal.id());
            row.open = expanded.contains(goal.id());
            entries.append(row);
            if (!row.open || row.count == 0)
                continue;
            for (const Goal& strategy : index.of(goal.id())) {
                GoalsListEntry child;
                child.kind = GoalsEntryKind::strategy;
                child.key = row.key + QLatin1Char('-') + strategy.id();
                child.goal = strategy;
                child.parentId = goal.id();
                entries.append(child);
            }
        }
    }
    if (list.nextCursor) {
        GoalsListEntry pager;
        pager.kind = GoalsEntryKind::loadMoreGoals;
        pager.key = QStringLiteral("goals-load-more");
        pager.text = QStringLiteral("Load more goals");
        pager.listKey = list.query.key();
        pager.loadingMore = list.loadingMore;
        entries.append(pager);
    }
    if (strategies && strategies->nextCursor) {
        GoalsListEntry pager;
        pager.kind = GoalsEntryKind::loadMoreStrategies;
        pager.key = QStringLiteral("strategies-load-more");
        pager.text = QStringLiteral("Load more strategies");
        pager.listKey = strategies->query.key();
        pager.loadingMore = strategies->loadingMore;
        entries.append(pager);
    }
    return entries;
}

// ---- the list's rows ----

struct GoalsListScreen::Delegate final : KeyedListDelegate
{
    explicit Delegate(GoalsListScreen& screen) : screen(screen) {}

    const GoalsListEntry* entryOf(const QString& key) const
    {
        const auto at = screen._entryAt.constFind(key);
        if (at == screen._entryAt.cend() || *at >= screen._entries.size())
            return nullptr;
        return &screen._entries[*at];
    }

    QString rowKind(const QString& key) const override
    {
        if (key == kGoalsClearanceKey)
            return key;
        const GoalsListEntry* entry = entryOf(key);
        return entry ? goalsEntryKindName(entry->kind) : QStringLiteral("summary");
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        QWidget* row = nullptr;
        if (kind == kGoalsClearanceKey) {
            row = new QWidget(parent);
        } else if (kind == QLatin1String("section")) {
            row = new GoalsSectionRow;
        } else if (kind == QLatin1String("goal")) {
            auto* goal = new GoalRow;
            goal->setIconPainter(screen._icons);
            QObject::connect(goal, &GoalRow::foldToggled, &screen, &GoalsListScreen::toggle);
            QObject::connect(goal, &GoalRow::openRequested, &screen, [this](const QString& id) { open(id); });
            row = goal;
        } else if (kind == QLatin1String("strategy")) {
            auto* strategy = new GoalsStrategyRow;
            strategy->row->setIconPainter(screen._icons);
            QObject::connect(strategy->row, &GoalRow::openRequested, &screen, [this](const QString& id) { open(id); });
            row = strategy;
        } else if (kind == QLatin1String("pager")) {
            auto* pager = new GoalsPagerRow;
            QObject::connect(pager->button, &AppInteraction::tapped, &screen, [this, pager] {
                screen.loadMore(pager->listKey);
            });
            row = pager;
        } else {
            auto* summary = new QLabel;
            summary->setTextFormat(Qt::PlainText);
            summary->setFont(AppleTypography::captionStyle().toFont());
            summary->setContentsMargins(16, 12, 16, 4);
            QPalette ink = summary->palette();
            ink.setColor(QPalette::WindowText, currentTokens().ink(50));
            summary->setPalette(ink);
            row = summary;
        }
        row->setParent(parent);
        return row;
    }

    GoalRowInputs inputsOf(const GoalsListEntry& entry) const
    {
        GoalRowInputs inputs;
        inputs.goal = *entry.goal;
        if (!entry.parentId.isEmpty())
            inputs.parentId = entry.parentId;
        if (entry.kind == GoalsEntryKind::goal)
            inputs.fold = GoalRowFold{entry.count, entry.open};
        inputs.placeholder = GoalsState::isDraftPlaceholder(entry.goal->id());
        inputs.names = screen._names->resolverFor(*entry.goal);
        if (screen._state)
            inputs.now = windowNow(*screen._state);
        const QWidget* top = screen.window();
        inputs.windowWidth = top ? top->width() : screen.width();
        return inputs;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        row->setObjectName(key);
        if (key == kGoalsClearanceKey) {
            const QWidget* top = screen.window();
            row->setFixedHeight(floatingComposerClearance(top ? top->width() : screen.width()));
            return;
        }
        const GoalsListEntry* entry = entryOf(key);
        if (!entry)
            return;
        switch (entry->kind) {
        case GoalsEntryKind::summary: static_cast<QLabel*>(row)->setText(entry->text); break;
        case GoalsEntryKind::section: {
            QList<Goal> goals;
            for (qsizetype i = qsizetype(screen._entryAt.value(key)) + 1; i < screen._entries.size(); ++i) {
                const GoalsListEntry& next = screen._entries[i];
                if (next.kind == GoalsEntryKind::section || next.kind == GoalsEntryKind::loadMoreGoals
                    || next.kind == GoalsEntryKind::loadMoreStrategies)
                    break;
                if (next.kind == GoalsEntryKind::goal)
                    goals.append(*next.goal);
            }
            static_cast<GoalsSectionRow*>(row)->bind(*entry, goals);
            break;
        }
        case GoalsEntryKind::goal: static_cast<GoalRow*>(row)->setInputs(inputsOf(*entry)); break;
        case GoalsEntryKind::strategy: static_cast<GoalsStrategyRow*>(row)->row->setInputs(inputsOf(*entry)); break;
        case GoalsEntryKind::loadMoreGoals:
        case GoalsEntryKind::loadMoreStrategies: {
            auto* pager = static_cast<GoalsPagerRow*>(row);
            pager->button->setObjectName(entry->key);
            pager->button->setLabel(entry->text);
            pager->button->setLoading(entry->loadingMore);
            pager->button->setInteractionEnabled(!entry->loadingMore);
            pager->listKey = entry->listKey;
            break;
        }
        }
    }

    int estimateHeight(const QString& key, int) const override
    {
        const GoalsListEntry* entry = entryOf(key);
        if (!entry)
            return 40;
        return entry->kind == GoalsEntryKind::goal || entry->kind == GoalsEntryKind::strategy ? 64 : 40;
    }

    void open(const QString& goalId) { screen.openGoal(goalId); }

    GoalsListScreen& screen;
};

// ---- the screen ----

GoalsListScreen::GoalsListScreen(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options)), _icons(std::make_shared<TaskIconPainter>())
{
    setObjectName(QStringLiteral("goals-list-screen"));
    if (!_options.navigation.replace)
        _options.navigation = goalsNavigationFrom(this);
    _names = new GoalPersonNames(state, this);
    connect(_names, &GoalPersonNames::changed, this, [this] {
        if (_list)
            _list->keysChanged(_list->liveKeys());
    });

    _stack = new QStackedWidget;
    _skeleton = new TaskListSkeleton(6);
    _skeleton->setObjectName(QStringLiteral("goals-skeleton"));
    _stack->addWidget(_skeleton);

    _newOutline = goalsNewButton(AppButtonVariant::outline, QStringLiteral("outline"));
    _empty = new AppEmptyState(QString(), AppEmptyStateVariant::list);
    _empty->setObjectName(QStringLiteral("goals-empty"));
    _empty->setAction(_newOutline);
    auto* emptyScroll = new QScrollArea;
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setWidget(_empty);
    _emptyHolder = emptyScroll;
    _stack->addWidget(_emptyHolder);

    _error = new AppEmptyState(QString(), AppEmptyStateVariant::list);
    _error->setObjectName(QStringLiteral("goals-error"));
    auto* retry = new AppButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("goals-retry"));
    retry->setVariant(AppButtonVariant::outline);
    retry->setSize(AppButtonSize::sm);
    _error->setAction(retry);
    connect(retry, &AppInteraction::tapped, this, [this] {
        if (!_state)
            return;
        if (const std::optional<GoalListQuery>& query = _state->read(goalsPeriodQueryProvider).state())
            spawn(_state->read(goalsProvider).loadList(*query), "goals list retry");
    });
    _stack->addWidget(_error);

    _notLoaded = makeNotLoadedOfflineState(QStringLiteral("goals"));
    _stack->addWidget(_notLoaded);

    _list = new KeyedList;
    _list->setObjectName(QStringLiteral("goals-list"));
    _list->setDelegate(std::make_unique<Delegate>(*this));
    _stack->addWidget(_list);

    _newPrimary = goalsNewButton(AppButtonVariant::primary, QStringLiteral("primary"));
    for (AppButton* button : {_newPrimary, _newOutline}) {
        connect(button, &AppInteraction::tapped, this, [this] { spawn(startNewGoal(), "new goal"); });
    }

    GoalsSectionPageConfig config;
    config.actions = {_newPrimary};
    config.body = _stack;
    _page = new GoalsSectionPage(state, _options.navigation, std::move(config));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_page);

    const auto later = [this](const auto&) { scheduleRender(); };
    listen(state.read(goalsViewProvider), this, later);
    listen(state.read(goalsPeriodQueryProvider), this, later);
    listen(state.read(goalGroupsProvider), this, later);
    render();
}

GoalsListScreen::~GoalsListScreen() = default;

QWidget* GoalsListScreen::shownBody() const
{
    return _stack->currentWidget();
}

void GoalsListScreen::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    QTimer::singleShot(0, this, [this] {
        _renderQueued = false;
        render();
    });
}

void GoalsListScreen::follow()
{
    if (!_state)
        return;
    const std::optional<GoalListQuery>& query = _state->read(goalsPeriodQueryProvider).state();
    const QString key = query ? query->key() : QString();
    if (key != _followedList) {
        for (const QMetaObject::Connection& connection : std::as_const(_listWatches))
            disconnect(connection);
        _listWatches.clear();
        _followedList = key;
        if (query)
            _listWatches.append(
                listen(_state->read(goalListProvider(*query)), this, [this](const auto&) { scheduleRender(); }));
    }
    // The strategies of every shown goal come in one list.
    std::optional<GoalListQuery> strategies;
    if (query) {
        if (const std::optional<GoalList>& list = _state->read(goalListProvider(*query)).state()) {
            QStringList ids;
            for (const Goal& goal : list->items) {
                if (!GoalsState::isDraftPlaceholder(goal.id()))
                    ids.append(goal.id());
            }
            strategies = GoalListQuery::strategiesUnder(query->teamId, ids);
        }
    }
    const QString strategiesKey = strategies ? strategies->key() : QString();
    _strategiesQuery = strategies;
    if (strategiesKey != _followedStrategies) {
        disconnect(_strategiesWatch);
        _followedStrategies = strategiesKey;
        if (strategies)
            _strategiesWatch =
                listen(_state->read(goalListProvider(*strategies)), this, [this](const auto&) { scheduleRender(); });
    }
}

void GoalsListScreen::render()
{
    if (!_state)
        return;
    follow();
    StateContainer& state = *_state;
    const GoalsView view = state.read(goalsViewProvider).state();
    const GoalGroups& groups = state.read(goalGroupsProvider).state();
    const QString scope = groups.scopeName(view.group);
    _page->setTitle(scope + QStringLiteral(" goals"), view.period.label);

    const std::optional<GoalListQuery>& query = state.read(goalsPeriodQueryProvider).state();
    std::optional<GoalList> list;
    if (query)
        list = state.read(goalListProvider(*query)).state();
    _notKnown = list && list->items.isEmpty() && list->notLoadedOffline();
    refreshButtons();
    if (!list || (!list->loaded && list->loading)) {
        _stack->setCurrentWidget(_skeleton);
        return;
    }
    if (list->items.isEmpty()) {
        // Not known yet is neither a failure of the service nor an empty period: the reconnect reads it.
        if (_notKnown) {
            _stack->setCurrentWidget(_notLoaded);
        } else if (list->error && !list->loaded) {
            _error->titleLabel()->setText(*list->error);
            _stack->setCurrentWidget(_error);
        } else {
            _empty->titleLabel()->setText(goalsEmptyTitle(scope, view));
            _stack->setCurrentWidget(_emptyHolder);
        }
        return;
    }
    std::optional<GoalList> strategies;
    if (_strategiesQuery)
        strategies = state.read(goalListProvider(*_strategiesQuery)).state();
    QList<GoalsListEntry> before = std::exchange(_entries, goalsListEntries(*list, view.group, _expanded, strategies));
    const QHash<QString, int> placesBefore = std::exchange(_entryAt, {});
    QStringList keys;
    keys.reserve(_entries.size() + 1);
    _entryAt.reserve(_entries.size() + 1);
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        _entryAt.insert(_entries[i].key, int(i));
        keys.append(_entries[i].key);
    }
    _entryAt.insert(kGoalsClearanceKey, int(_entries.size()));
    keys.append(kGoalsClearanceKey);
    _list->setKeys(keys, _entryAt);
    // Only the shown rows whose entry changed are bound again.
    QStringList changed;
    for (const QString& key : _list->liveKeys()) {
        const auto was = placesBefore.constFind(key);
        const auto now = _entryAt.constFind(key);
        if (key == kGoalsClearanceKey)
            continue;
        if (was == placesBefore.cend() || now == _entryAt.cend() || *was >= before.size()
            || !(before[*was] == _entries[*now]))
            changed.append(key);
    }
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    _stack->setCurrentWidget(_list);
}

void GoalsListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rows lay out by the window's width: below 640, to 768, and wider.
    const QWidget* top = window();
    const int width = top ? top->width() : this->width();
    const int widthClass = width < 640 ? 0 : width < 768 ? 1 : 2;
    if (widthClass == _widthClass)
        return;
    _widthClass = widthClass;
    if (_list)
        _list->keysChanged(_list->liveKeys());
}

void GoalsListScreen::refreshButtons()
{
    const bool hasQuery = _state && _state->read(goalsPeriodQueryProvider).state().has_value();
    for (AppButton* button : {_newPrimary, _newOutline}) {
        button->setLoading(_busy);
        button->setInteractionEnabled(!_busy && hasQuery);
    }
    _newPrimary->setVisible(!_notKnown);
}

void GoalsListScreen::toggle(const QString& goalId)
{
    if (!_expanded.remove(goalId))
        _expanded.insert(goalId);
    render();
}

void GoalsListScreen::showNotice(const QString& text)
{
    showSnackNotice(this, {}, text, 4000);
}

void GoalsListScreen::loadMore(const QString& listKey)
{
    if (!_state)
        return;
    QPointer<GoalsListScreen> self(this);
    QCoro::Task<std::optional<QString>> more = _state->read(goalsProvider).loadMoreList(listKey);
    spawn([](QPointer<GoalsListScreen> screen, QCoro::Task<std::optional<QString>> waiting) -> QCoro::Task<void> {
        const std::optional<QString> failure = co_await std::move(waiting);
        if (failure && screen)
            screen->showNotice(*failure);
    }(self, std::move(more)),
          "goals load more");
}

void GoalsListScreen::openGoal(const QString& goalId)
{
    const QString location = goalRoute(goalId);
    if (_options.open) {
        _options.open(location);
    } else if (RouterView* router = routerViewAbove(this)) {
        router->go(location);
    }
}

QCoro::Task<void> GoalsListScreen::startNewGoal()
{
    if (_busy || !_state)
        co_return;
    StateContainer& state = *_state;
    const std::optional<GoalListQuery> query = state.read(goalsPeriodQueryProvider).state();
    if (!query)
        co_return;
    const GoalsView view = state.read(goalsViewProvider).state();
    _busy = true;
    refreshButtons();
    QPointer<GoalsListScreen> self(this);
    GoalDraftInput input;
    input.query = *query;
    input.horizon = view.horizon;
    const GoalDraftDates dates = draftDates(view.period);
    input.startDate = dates.start;
    input.dueDate = dates.due;
    if (view.group != kCompanyGoalsGroup)
        input.groupIds = QStringList{view.group};
    QPointer<GoalsNotifier> goals(&state.read(goalsProvider));
    try {
        QCoro::Task<Goal> starting = goals->startDraft(std::move(input));
        const Goal draft = co_await std::move(starting);
        // The new goal's page, in this workspace, where it is named and given its key results.
        // Asking the assistant from here opened its thread in the personal space instead and left
        // the goal out of sight.
        if (self)
            self->openGoal(draft.id());
    } catch (const GoalRefused& refused) {
        if (self)
            self->showNotice(refused.sentence());
    } catch (...) {
        if (self) {
            self->_busy = false;
            self->refreshButtons();
        }
        throw;
    }
    if (self) {
        self->_busy = false;
        self->refreshButtons();
    }
}

void installGoalsPages(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(QStringLiteral("GoalsListScreen"),
                          [&state](const RouteMatch&) -> QWidget* { return new GoalsListScreen(state); });
    router.setPageBuilder(QStringLiteral("ProposalsScreen"),
                          [&state](const RouteMatch&) -> QWidget* { return new ProposalsScreen(state); });
    router.setPageBuilder(QStringLiteral("GoalPage"), [&state](const RouteMatch& match) -> QWidget* {
        return new GoalPageScreen(state, match.param(QStringLiteral("goalId")));
    });
}

} // namespace tolvik
