#include "screens/goals/goals_nav.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goals_view.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/routing/router_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kGoalsNavCompanyGlyph = 0xE290;   // building-2
constexpr char32_t kGoalsNavFunctionGlyph = 0xE1A4;  // users
constexpr char32_t kGoalsNavProductGlyph = 0xE12A;   // package
constexpr char32_t kGoalsNavProposalsGlyph = 0xE0F7; // inbox
constexpr char32_t kGoalsNavPreviousGlyph = 0xE06E;  // chevron-left
constexpr char32_t kGoalsNavNextGlyph = 0xE06F;      // chevron-right
constexpr char32_t kGoalsNavFiltersGlyph = 0xE0DC;   // filter
constexpr int kGoalsNavWide = 768;

const QString kGoalsListPath = QStringLiteral("/goals");
const QString kGoalsProposalsPath = QStringLiteral("/goals/proposals");

QString goalsNavPath(const GoalsNavigation& navigation)
{
    const QString path = navigation.currentPath ? navigation.currentPath() : QString();
    return path.isEmpty() ? kGoalsListPath : path;
}

int goalsNavWindowWidth(const QWidget* widget)
{
    const QWidget* top = widget ? widget->window() : nullptr;
    return top ? top->width() : 1024;
}

} // namespace

GoalsNavigation goalsNavigationFrom(QWidget* view)
{
    GoalsNavigation navigation;
    QPointer<QWidget> guard(view);
    navigation.replace = [guard](const QString& location) {
        if (RouterView* router = guard ? routerViewAbove(guard) : nullptr)
            router->replace(location);
    };
    navigation.currentPath = [guard]() -> QString {
        if (!guard || !routerViewAbove(guard))
            return {};
        return QUrl(RouterView::currentRouteUri(guard)).path();
    };
    return navigation;
}

// ---- body ----

GoalsNavBody::GoalsNavBody(StateContainer& state, GoalsNavigation navigation, std::function<void()> onNavigate,
                           QWidget* parent)
    : QWidget(parent), _state(&state), _navigation(std::move(navigation)), _onNavigate(std::move(onNavigate))
{
    setObjectName(QStringLiteral("goals-nav"));
    _content = new QVBoxLayout(this);
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(8);
    const auto later = [this](const auto&) { scheduleRender(); };
    listen(state.read(goalsViewProvider), this, later);
    listen(state.read(goalGroupsProvider), this, later);
    listen(state.read(routerStateProvider), this, later);
    listen(state.read(goalProposalsQueryProvider(false)), this, later);
    render();
}

GoalsNavBody::~GoalsNavBody() = default;

void GoalsNavBody::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    // A tap may be running inside the control a render replaces.
    QTimer::singleShot(0, this, [this] {
        _renderQueued = false;
        render();
    });
}

void GoalsNavBody::follow()
{
    if (!_state)
        return;
    const GoalGroups& groups = _state->read(goalGroupsProvider).state();
    QStringList keys{QString(kCompanyGoalsGroup)};
    for (const Team& team : groups.functions())
        keys.append(team.id);
    for (const Team& team : groups.products())
        keys.append(team.id);
    const std::optional<GoalListQuery>& proposals = _state->read(goalProposalsQueryProvider(false)).state();
    const QString proposalsKey = proposals ? proposals->key() : QString();
    if (keys == _watchedGroups && proposalsKey == _watchedProposals)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(_watches))
        QObject::disconnect(connection);
    _watches.clear();
    _watchedGroups = keys;
    _watchedProposals = proposalsKey;
    const auto later = [this](const auto&) { scheduleRender(); };
    for (const QString& key : keys)
        _watches.append(listen(_state->read(goalGroupCountProvider(key)), this, later));
    if (proposals)
        _watches.append(listen(_state->read(goalListProvider(*proposals)), this, later));
}

void GoalsNavBody::openList()
{
    if (goalsNavPath(_navigation) != kGoalsListPath && _navigation.replace)
        _navigation.replace(kGoalsListPath);
}

void GoalsNavBody::render()
{
    if (!_state)
        return;
    follow();
    while (QLayoutItem* item = _content->takeAt(0)) {
        // Renders run after the turn that changed something, never inside a tap.
        delete item->widget();
        delete item;
    }
    StateContainer& state = *_state;
    const GoalsView view = state.read(goalsViewProvider).state();
    const GoalGroups groups = state.read(goalGroupsProvider).state();
    const QString path = goalsNavPath(_navigation);
    const bool listOpen = path == kGoalsListPath;
    QPointer<GoalsNavBody> self(this);
    const auto notifier = [self]() -> GoalsViewNotifier* {
        return self && self->_state ? &self->_state->read(goalsViewChoiceProvider) : nullptr;
    };
    const auto closePanel = [self] {
        if (self && self->_onNavigate)
            self->_onNavigate();
    };

    auto* tabs = new AppTabs;
    tabs->setObjectName(QStringLiteral("goals-nav-horizon"));
    tabs->setVariant(AppTabsVariant::segmented);
    tabs->setExpand(true);
    QList<AppTabItem> items;
    for (GoalHorizon horizon : {GoalHorizon::quarter, GoalHorizon::month, GoalHorizon::week})
        items.append(AppTabItem{QVariant(int(horizon)), goalHorizonLabel(horizon), nullptr});
    tabs->setTabs(items);
    tabs->setValue(QVariant(int(view.horizon)));
    connect(tabs, &AppTabs::valueChosen, this, [self, notifier, closePanel](const QVariant& value) {
        if (GoalsViewNotifier* choice = notifier())
            choice->setHorizon(GoalHorizon(value.toInt()));
        if (self)
            self->openList();
        closePanel();
    });
    _content->addWidget(tabs);

    auto* period = new QWidget;
    auto* periodRow = new QHBoxLayout(period);
    periodRow->setContentsMargins(0, 0, 0, 0);
    periodRow->setSpacing(4);
    auto* previous = new AppIconButton(kGoalsNavPreviousGlyph, QStringLiteral("Previous period"));
    previous->setObjectName(QStringLiteral("goals-nav-previous"));
    auto* label = new QLabel(view.period.label);
    label->setObjectName(QStringLiteral("goals-nav-period"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(AppleTypography::role(500, 12).toFont());
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, currentTokens().ink(90));
    label->setPalette(ink);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* next = new AppIconButton(kGoalsNavNextGlyph, QStringLiteral("Next period"));
    next->setObjectName(QStringLiteral("goals-nav-next"));
    // Moving between periods keeps a surrounding panel open.
    connect(previous, &AppInteraction::tapped, this, [self, notifier] {
        if (GoalsViewNotifier* choice = notifier())
            choice->step(-1);
        if (self)
            self->openList();
    });
    connect(next, &AppInteraction::tapped, this, [self, notifier] {
        if (GoalsViewNotifier* choice = notifier())
            choice->step(1);
        if (self)
            self->openList();
    });
    periodRow->addWidget(previous);
    periodRow->addWidget(label, 1);
    periodRow->addWidget(next);
    if (!view.isCurrent) {
        auto* today = new AppButton(QStringLiteral("Today"));
        today->setObjectName(QStringLiteral("goals-nav-today"));
        today->setVariant(AppButtonVariant::ghost);
        today->setSize(AppButtonSize::sm);
        connect(today, &AppInteraction::tapped, this, [self, notifier] {
            if (GoalsViewNotifier* choice = notifier())
                choice->toToday();
            if (self)
                self->openList();
        });
        periodRow->addWidget(today);
    }
    _content->addWidget(period);

    const auto scopeRow = [&](const QString& key, const QString& name, char32_t icon) {
        SidebarButtonConfig config;
        config.icon = icon;
        config.label = name;
        config.selected = listOpen && view.group == key;
        const std::optional<qint64> count = state.read(goalGroupCountProvider(key)).state();
        if (count && *count > 0)
            config.count = int(*count);
        auto* row = new SidebarButton(config);
        row->setObjectName(QStringLiteral("goals-nav-group-") + key);
        connect(row, &AppInteraction::tapped, this, [self, notifier, closePanel, key] {
            if (GoalsViewNotifier* choice = notifier())
                choice->setGroup(key);
            if (self)
                self->openList();
            closePanel();
        });
        return static_cast<QWidget*>(row);
    };
    QList<QWidget*> functions{scopeRow(QString(kCompanyGoalsGroup), QStringLiteral("Company"), kGoalsNavCompanyGlyph)};
    for (const Team& team : groups.functions())
        functions.append(scopeRow(team.id, team.name, kGoalsNavFunctionGlyph));
    _content->addWidget(new SectionNavGroup(QStringLiteral("Functions"), functions));
    const QList<Team> products = groups.products();
    if (!products.isEmpty()) {
        QList<QWidget*> rows;
        for (const Team& team : products)
            rows.append(scopeRow(team.id, team.name, kGoalsNavProductGlyph));
        auto* group = new SectionNavGroup(QStringLiteral("Products"), rows);
        group->setObjectName(QStringLiteral("goals-nav-products"));
        _content->addWidget(group);
    }

    SidebarButtonConfig proposalsConfig;
    proposalsConfig.icon = kGoalsNavProposalsGlyph;
    proposalsConfig.label = QStringLiteral("Proposals");
    proposalsConfig.selected = path == kGoalsProposalsPath;
    if (const std::optional<GoalListQuery>& query = state.read(goalProposalsQueryProvider(false)).state()) {
        const std::optional<GoalList>& list = state.read(goalListProvider(*query)).state();
        if (list && !list->items.isEmpty())
            proposalsConfig.badgeCount = int(list->items.size());
    }
    auto* proposals = new SidebarButton(proposalsConfig);
    proposals->setObjectName(QStringLiteral("goals-nav-proposals"));
    connect(proposals, &AppInteraction::tapped, this, [self, closePanel] {
        if (self && goalsNavPath(self->_navigation) != kGoalsProposalsPath && self->_navigation.replace)
            self->_navigation.replace(kGoalsProposalsPath);
        closePanel();
    });
    _content->addWidget(new SectionNavGroup(std::nullopt, {proposals}));
    _content->addStretch(1);
}

// ---- sidebar ----

GoalsSecondarySidebar::GoalsSecondarySidebar(StateContainer& state, GoalsNavigation navigation, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("goals-secondary-sidebar"));
    _body = new GoalsNavBody(state, std::move(navigation));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionNavSidebar(QStringLiteral("Goals"), {_body}));
}

void installGoalsSecondarySidebar(StateContainer& state, GoalsNavigation navigation)
{
    QPointer<StateContainer> container(&state);
    SecondarySidebar::install(QStringLiteral("goals"),
                              [container, navigation](const std::optional<QString>&) -> QWidget* {
                                  if (!container)
                                      return nullptr;
                                  return new GoalsSecondarySidebar(*container, navigation);
                              });
}

// ---- filters button ----

GoalsFiltersButton::GoalsFiltersButton(StateContainer& state, GoalsNavigation navigation, QWidget* parent)
    : QWidget(parent), _state(&state), _navigation(std::move(navigation))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _button = new AppIconButton(kGoalsNavFiltersGlyph, QStringLiteral("Goals filters"));
    _button->setObjectName(QStringLiteral("goals-filters"));
    _button->setTouchTarget(true);
    layout->addWidget(_button);
    connect(_button, &AppInteraction::tapped, this, &GoalsFiltersButton::open);
    refreshWidth();
}

void GoalsFiltersButton::open()
{
    if (!_state)
        return;
    QPointer<StateContainer> state = _state;
    const GoalsNavigation navigation = _navigation;
    const PanelBuilder builder = [state, navigation](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        if (state)
            scroll->setWidget(new GoalsNavBody(*state, navigation, [guard] {
                if (guard)
                    guard->close(true);
            }));
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Goals")), scroll, {}, 360, 0.5, false,
                                 true);
    };
    openAdaptivePanel(this, builder);
}

void GoalsFiltersButton::refreshWidth()
{
    // From 768 points the navigation lives in the sidebar.
    // The button hides, not this holder, so the holder keeps hearing the window's resizes.
    const bool narrow = goalsNavWindowWidth(this) < kGoalsNavWide;
    _button->setVisible(narrow);
}

void GoalsFiltersButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshWidth();
    QWidget* top = window();
    if (top != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
}

bool GoalsFiltersButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        refreshWidth();
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
