#include "screens/goals/proposals_screen.h"

#include "core/goals/goal_route.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/goals/goals_notifier.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/goals/goal_person_names.h"
#include "screens/goals/goals_section_page.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_notice.h"
#include "widgets/goals/goal_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/motion/skeleton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

const QString kProposalsLoadMoreKey = QStringLiteral("proposals-load-more");
const QString kProposalsClearanceKey = QStringLiteral("proposals-clearance");
const QString kProposalRowPrefix = QStringLiteral("proposal-");

class ProposalsPagerRow final : public QWidget
{
public:
    ProposalsPagerRow()
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 8);
        button = new AppButton(QStringLiteral("Load more"));
        button->setObjectName(kProposalsLoadMoreKey);
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::sm);
        layout->addStretch(1);
        layout->addWidget(button);
        layout->addStretch(1);
    }
    AppButton* button = nullptr;
};

} // namespace

struct ProposalsScreen::Delegate final : KeyedListDelegate
{
    explicit Delegate(ProposalsScreen& screen) : screen(screen) {}

    QString rowKind(const QString& key) const override
    {
        if (key == kProposalsLoadMoreKey || key == kProposalsClearanceKey)
            return key;
        return QStringLiteral("goal");
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        QWidget* row = nullptr;
        if (kind == kProposalsLoadMoreKey) {
            auto* pager = new ProposalsPagerRow;
            QObject::connect(pager->button, &AppInteraction::tapped, &screen, [this] { screen.loadMore(); });
            row = pager;
        } else if (kind == kProposalsClearanceKey) {
            row = new QWidget;
        } else {
            auto* goal = new GoalRow;
            goal->setIconPainter(screen._icons);
            QObject::connect(goal, &GoalRow::openRequested, &screen, [this](const QString& id) { screen.open(id); });
            row = goal;
        }
        row->setParent(parent);
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        row->setObjectName(key);
        const QWidget* top = screen.window();
        const int windowWidth = top ? top->width() : screen.width();
        if (key == kProposalsClearanceKey) {
            row->setFixedHeight(floatingComposerClearance(windowWidth));
            return;
        }
        if (key == kProposalsLoadMoreKey) {
            auto* pager = static_cast<ProposalsPagerRow*>(row);
            pager->button->setLoading(screen._loadingMore);
            pager->button->setInteractionEnabled(!screen._loadingMore);
            return;
        }
        const auto goal = screen._goals.constFind(key);
        if (goal == screen._goals.cend())
            return;
        GoalRowInputs inputs;
        inputs.goal = *goal;
        inputs.placeholder = GoalsState::isDraftPlaceholder(goal->id());
        inputs.names = screen._names->resolverFor(*goal);
        if (screen._state)
            inputs.now = windowNow(*screen._state);
        inputs.windowWidth = windowWidth;
        static_cast<GoalRow*>(row)->setInputs(inputs);
    }

    int estimateHeight(const QString& key, int) const override
    {
        return key.startsWith(kProposalRowPrefix) ? 64 : 40;
    }

    ProposalsScreen& screen;
};

ProposalsScreen::ProposalsScreen(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options)), _icons(std::make_shared<TaskIconPainter>())
{
    setObjectName(QStringLiteral("proposals-screen"));
    if (!_options.navigation.replace)
        _options.navigation = goalsNavigationFrom(this);
    _names = new GoalPersonNames(state, this);
    connect(_names, &GoalPersonNames::changed, this, [this] {
        if (_list)
            _list->keysChanged(_list->liveKeys());
    });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _tabs = new AppTabs;
    _tabs->setObjectName(QStringLiteral("proposals-tabs"));
    _tabs->setVariant(AppTabsVariant::line);
    _tabs->setTabs({AppTabItem{int(ProposalsTab::review), QStringLiteral("To review"), nullptr},
                    AppTabItem{int(ProposalsTab::mine), QStringLiteral("Mine"), nullptr}});
    _tabs->setValue(int(_tab));
    connect(_tabs, &AppTabs::valueChosen, this,
            [this](const QVariant& value) { setTab(value.toInt() == int(ProposalsTab::mine) ? ProposalsTab::mine
                                                                                              : ProposalsTab::review); });
    auto* tabsRow = new QHBoxLayout;
    tabsRow->setContentsMargins(16, 0, 16, 0);
    tabsRow->addWidget(_tabs);
    tabsRow->addStretch(1);
    column->addLayout(tabsRow);
    auto* hairline = new QWidget;
    hairline->setObjectName(QStringLiteral("proposals-hairline"));
    hairline->setFixedHeight(1);
    hairline->setAutoFillBackground(true);
    QPalette line = hairline->palette();
    line.setColor(QPalette::Window, currentTokens().color(ColorRole::Border));
    hairline->setPalette(line);
    column->addWidget(hairline);

    _stack = new QStackedWidget;
    _skeleton = new TaskListSkeleton(6);
    _skeleton->setObjectName(QStringLiteral("proposals-skeleton"));
    _stack->addWidget(_skeleton);

    _empty = new AppEmptyState(QString(), AppEmptyStateVariant::list);
    _empty->setObjectName(QStringLiteral("proposals-empty"));
    _empty->setMessage(QStringLiteral(
        "Anyone can propose a goal, strategy, milestone or project; it goes to whoever reviews that placement."));
    auto* emptyScroll = new QScrollArea;
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setWidget(_empty);
    _emptyHolder = emptyScroll;
    _stack->addWidget(_emptyHolder);

    _error = new AppEmptyState(QString(), AppEmptyStateVariant::list);
    _error->setObjectName(QStringLiteral("proposals-error"));
    auto* retry = new AppButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("proposals-retry"));
    retry->setVariant(AppButtonVariant::outline);
    retry->setSize(AppButtonSize::sm);
    _error->setAction(retry);
    connect(retry, &AppInteraction::tapped, this, [this] {
        if (const std::optional<GoalListQuery> shown = query(); shown && _state)
            spawn(_state->read(goalsProvider).loadList(*shown), "proposals retry");
    });
    _stack->addWidget(_error);

    _list = new KeyedList;
    _list->setObjectName(QStringLiteral("proposals-list"));
    _list->setDelegate(std::make_unique<Delegate>(*this));
    _stack->addWidget(_list);
    column->addWidget(_stack, 1);

    GoalsSectionPageConfig config;
    config.title = QStringLiteral("Proposals");
    config.body = body;
    _page = new GoalsSectionPage(state, _options.navigation, std::move(config));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_page);

    const auto later = [this](const auto&) { scheduleRender(); };
    listen(state.read(goalProposalsQueryProvider(false)), this, later);
    listen(state.read(goalProposalsQueryProvider(true)), this, later);
    render();
}

ProposalsScreen::~ProposalsScreen() = default;

QString ProposalsScreen::emptyTitle(ProposalsTab tab)
{
    return tab == ProposalsTab::review ? QStringLiteral("Nothing waiting for your review")
                                       : QStringLiteral("You have no open proposals");
}

QWidget* ProposalsScreen::shownBody() const
{
    return _stack->currentWidget();
}

void ProposalsScreen::setTab(ProposalsTab tab)
{
    _tabs->setValue(int(tab));
    if (tab == _tab)
        return;
    _tab = tab;
    render();
}

std::optional<GoalListQuery> ProposalsScreen::query() const
{
    if (!_state)
        return std::nullopt;
    return _state->read(goalProposalsQueryProvider(_tab == ProposalsTab::mine)).state();
}

void ProposalsScreen::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    QTimer::singleShot(0, this, [this] {
        _renderQueued = false;
        render();
    });
}

void ProposalsScreen::follow()
{
    const std::optional<GoalListQuery> shown = query();
    const QString key = shown ? shown->key() : QString();
    if (key == _followedKey)
        return;
    disconnect(_watch);
    _followedKey = key;
    if (shown)
        _watch = listen(_state->read(goalListProvider(*shown)), this, [this](const auto&) { scheduleRender(); });
}

void ProposalsScreen::render()
{
    if (!_state)
        return;
    follow();
    const std::optional<GoalListQuery> shown = query();
    std::optional<GoalList> list;
    if (shown)
        list = _state->read(goalListProvider(*shown)).state();
    if (!list || (!list->loaded && list->loading)) {
        _stack->setCurrentWidget(_skeleton);
        return;
    }
    _listKey = list->query.key();
    _loadingMore = list->loadingMore;
    if (list->items.isEmpty()) {
        // A failed first read is not an empty inbox.
        if (list->error && !list->loaded) {
            _error->titleLabel()->setText(*list->error);
            _stack->setCurrentWidget(_error);
        } else {
            _empty->titleLabel()->setText(emptyTitle(_tab));
            _stack->setCurrentWidget(_emptyHolder);
        }
        return;
    }
    const QHash<QString, Goal> before = std::exchange(_goals, {});
    QStringList keys;
    keys.reserve(list->items.size() + 2);
    for (const Goal& goal : list->items) {
        const QString key = kProposalRowPrefix + goal.id();
        if (_goals.contains(key))
            continue;
        _goals.insert(key, goal);
        keys.append(key);
    }
    if (list->nextCursor)
        keys.append(kProposalsLoadMoreKey);
    keys.append(kProposalsClearanceKey);
    _keys = keys;
    _keys.removeLast();
    _list->setKeys(keys);
    QStringList changed;
    for (const QString& key : _list->liveKeys()) {
        if (key == kProposalsClearanceKey)
            continue;
        const auto was = before.constFind(key);
        if (key == kProposalsLoadMoreKey || was == before.cend() || !(*was == _goals.value(key)))
            changed.append(key);
    }
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    _stack->setCurrentWidget(_list);
}

void ProposalsScreen::loadMore()
{
    if (!_state || _loadingMore || _listKey.isEmpty())
        return;
    QPointer<ProposalsScreen> self(this);
    QCoro::Task<std::optional<QString>> more = _state->read(goalsProvider).loadMoreList(_listKey);
    spawn([](QPointer<ProposalsScreen> screen, QCoro::Task<std::optional<QString>> waiting) -> QCoro::Task<void> {
        const std::optional<QString> failure = co_await std::move(waiting);
        if (failure && screen)
            showSnackNotice(screen, {}, *failure, 4000);
    }(self, std::move(more)),
          "proposals load more");
}

void ProposalsScreen::open(const QString& goalId)
{
    const QString location = goalRoute(goalId);
    if (_options.open) {
        _options.open(location);
    } else if (RouterView* router = routerViewAbove(this)) {
        router->go(location);
    }
}

} // namespace tolvik
