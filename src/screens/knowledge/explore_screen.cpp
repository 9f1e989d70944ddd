#include "screens/knowledge/explore_screen.h"

#include "core/theme/theme_controller.h"
#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/knowledge/content_comments_notifier.h"
#include "providers/knowledge/explore_notifier.h"
#include "providers/knowledge/knowledge_services.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/auth/signed_in_user.h"
#include "providers/state/window_owners.h"
#include "screens/calendar/calendar_sidebar.h"
#include "screens/dashboard/act_view_screen.h"
#include "screens/dashboard/currency_dashboard_screen.h"
#include "screens/dashboard/dashboard_sub_pages.h"
#include "screens/knowledge/content_comments_sheet.h"
#include "screens/knowledge/content_share_sheet.h"
#include "screens/knowledge/explore_feed_view.h"
#include "screens/knowledge/knowledge_item_opening.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/knowledge/explore_drawer.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/panels/responsive_sheet.h"
#include "widgets/routing/router_view.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_separator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kExploreMenuGlyph = 0xE115;    // menu
constexpr char32_t kExploreRefreshGlyph = 0xE145; // refresh-cw

ExploreScreen::View exploreViewFor(const NavigationState& navigation, bool gamification)
{
    switch (dashboardSubPageFor(navigation, gamification)) {
    case DashboardSubPage::currency: return ExploreScreen::View::currency;
    case DashboardSubPage::review: return ExploreScreen::View::review;
    case DashboardSubPage::none: break;
    }
    return ExploreScreen::View::feed;
}

} // namespace

ExploreNavigation ExploreNavigation::over(RouterView& router)
{
    QPointer<RouterView> guard(&router);
    ExploreNavigation navigation;
    navigation.push = [guard](const QString& location) {
        if (guard)
            guard->push(location);
    };
    navigation.replace = [guard](const QString& location) {
        if (guard)
            guard->replace(location);
    };
    navigation.location = [guard] { return guard ? guard->currentLocation() : QString(); };
    return navigation;
}

ExploreScreen::ExploreScreen(StateContainer& state, ExploreNavigation navigation, QWidget* parent)
    : QWidget(parent)
    , _state(&state)
    , _navigation(std::move(navigation))
    , _scheduler(windowScheduler(state))
{
    setObjectName(QStringLiteral("exploreScreen"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    _pages = new QStackedWidget(this);
    _column->addWidget(_pages, 1);

    // The feed page: the search field over the feed, the calendar column beside them.
    _feedPage = new QWidget(_pages);
    auto* row = new QHBoxLayout(_feedPage);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* feedColumnHolder = new QWidget(_feedPage);
    _feedColumn = new QVBoxLayout(feedColumnHolder);
    _feedColumn->setContentsMargins(20, 8, 20, 0);
    _feedColumn->setSpacing(8);
    _search = new AppSearchField(AppSearchFieldVariant::standard, feedColumnHolder);
    _search->setObjectName(QStringLiteral("exploreSearch"));
    _search->setHintText(QString::fromUtf8(kSearchHint));
    _feedColumn->addWidget(_search);
    row->addWidget(feedColumnHolder, 1);
    _divider = new AppSeparator(Qt::Vertical, std::nullopt, _feedPage);
    row->addWidget(_divider);
    auto* calendarScroll = new QScrollArea(_feedPage);
    calendarScroll->setObjectName(QStringLiteral("exploreCalendarColumn"));
    calendarScroll->setFrameShape(QFrame::NoFrame);
    calendarScroll->setWidgetResizable(true);
    calendarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    calendarScroll->setFixedWidth(kCalendarColumnWidth);
    auto* calendarHolder = new QWidget;
    auto* calendarPad = new QVBoxLayout(calendarHolder);
    calendarPad->setContentsMargins(20, 20, 20, 20);
    QPointer<ExploreScreen> self(this);
    calendarPad->addWidget(new CalendarSidebar(state, [self](const QString& location) {
        if (self && self->_navigation.push)
            self->_navigation.push(location);
    }));
    calendarScroll->setWidget(calendarHolder);
    _calendarColumn = calendarScroll;
    row->addWidget(calendarScroll);
    _pages->addWidget(_feedPage);

    connect(_search, &AppSearchField::changed, this, &ExploreScreen::onSearchChanged);
    buildFeed();

    listen(state.read(navigationProvider), this, [this](const NavigationState&) { placeView(); });
    listen(state.read(isGamificationAvailableProvider), this, [this](bool) { placeView(); });
    placeView();
    placeForWidth();
}

ExploreScreen::~ExploreScreen()
{
    _searchTimer.cancel();
    if (drawerRoute())
        _drawer->dismiss();
}

void ExploreScreen::buildFeed()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    Clock& clock = windowClock(state);
    ExploreNotifier& explore = state.read(knowledgeProvider);
    _feed = new ExploreFeedView(explore, clock, knowledgeCardMediaOf(state), _feedColumn->parentWidget());
    _feed->setBottomClearance(floatingComposerClearance(windowWidth()));
    _feedColumn->addWidget(_feed, 1);
    // Another account's state replaces this one: the view over it goes at once, one over the
    // next state follows.
    const QPointer<ExploreFeedView> built(_feed);
    connect(&explore, &StateNotifierBase::disposing, this, [this, built] {
        if (!built || built != _feed)
            return;
        delete std::exchange(_feed, nullptr);
        QTimer::singleShot(0, this, [this] {
            if (!_feed)
                buildFeed();
        });
    });

    connect(_feed, &ExploreFeedView::openRequested, this, [this](const KnowledgeItem& item) {
        if (_state)
            openKnowledgeItem(this, item, knowledgeOpeningOf(*_state));
    });
    connect(_feed, &ExploreFeedView::commentsRequested, this, [this, &clock](const QString& id, const QString& typeName) {
        if (!_state)
            return;
        const std::optional<QString> signedIn = sessionUserId(*_state);
        // The window keeps one thread per item: opened again, it reloads its first page.
        ContentCommentsNotifier& thread = _state->read(contentCommentsProvider(id));
        ContentCommentsSheet::present(this, thread, typeName, signedIn, clock);
    });
    connect(_feed, &ExploreFeedView::shareRequested, this, [this](const KnowledgeItem& item) {
        if (!_state)
            return;
        QPointer<StateContainer> window = _state;
        QPointer<QWidget> context(this);
        const auto record = [window](const QString& contentId, const QString& typeName) {
            if (window)
                recordWindowKnowledgeShare(*window, contentId, typeName);
        };
        ContentShareDeps deps;
        deps.record = record;
        deps.shareToChat = [window, context, record](const KnowledgeItem& shared) {
            if (window)
                spawn(shareKnowledgeItemToChat(context, *window, shared, record), "sharing a knowledge item to a chat");
        };
        ContentShareSheet::present(this, item, std::move(deps));
    });
    if (_started)
        spawn(explore.loadTab(explore.state().activeTab), "loading the Explore feed");
}

QString ExploreScreen::title() const
{
    switch (_view) {
    case View::currency: return QStringLiteral("Currency");
    case View::review: return QStringLiteral("Review");
    case View::feed: break;
    }
    return QStringLiteral("Explore");
}

bool ExploreScreen::calendarShown() const
{
    return _calendarColumn && !_calendarColumn->isHidden();
}

QWidget* ExploreScreen::currentPage() const
{
    return _pages->currentWidget();
}

void ExploreScreen::placeView()
{
    if (!_state)
        return;
    const View next = exploreViewFor(_state->read(navigationProvider).state(),
                                     _state->read(isGamificationAvailableProvider).state());
    const bool first = !_header;
    if (next == _view && !first)
        return;
    _view = next;
    // The other pages are made when first asked for and kept.
    if (_view == View::currency && !_currencyPage) {
        _currencyPage = new CurrencyDashboardScreen(*_state, _pages);
        _pages->addWidget(_currencyPage);
    }
    if (_view == View::review && !_reviewPage) {
        _reviewPage = new ActViewScreen(*_state, _pages);
        _pages->addWidget(_reviewPage);
    }
    _pages->setCurrentWidget(_view == View::currency ? _currencyPage : _view == View::review ? _reviewPage : _feedPage);
    rebuildHeader();
}

void ExploreScreen::rebuildHeader()
{
    if (_header) {
        _column->removeWidget(_header);
        _header->hide();
        _header->deleteLater();
    }
    _menu = nullptr;
    PanelHeaderConfig config;
    config.title = title();
    if (_state && _view == View::review)
        config.afterTitle = dashboardSubPageTitleMark(*_state, DashboardSubPage::review);
    if (_narrow) {
        _menu = new AppIconButton(kExploreMenuGlyph, QStringLiteral("Menu"));
        _menu->setObjectName(QStringLiteral("exploreMenuButton"));
        connect(_menu, &AppInteraction::tapped, this, &ExploreScreen::openDrawer);
        config.leading = _menu;
    }
    if (_view == View::feed) {
        auto* refresh = new AppIconButton(kExploreRefreshGlyph, QStringLiteral("Refresh"));
        refresh->setObjectName(QStringLiteral("exploreRefresh"));
        connect(refresh, &AppInteraction::tapped, this, [this] {
            if (_state)
                spawn(_state->read(knowledgeProvider).refreshActiveTab(), "refreshing an Explore tab");
        });
        config.actions << refresh;
    }
    _header = new PanelHeader(config, this);
    _header->setObjectName(QStringLiteral("exploreHeader"));
    _column->insertWidget(0, _header);
}

int ExploreScreen::windowWidth() const
{
    const QWidget* top = window();
    return top ? top->width() : width();
}

void ExploreScreen::placeForWidth()
{
    const int width = windowWidth();
    _calendarColumn->setVisible(width >= kCalendarFromWidth);
    _divider->setVisible(width >= kCalendarFromWidth);
    if (_feed)
        _feed->setBottomClearance(floatingComposerClearance(width));
    const bool narrow = width < kMenuBelowWidth;
    if (narrow != _narrow) {
        _narrow = narrow;
        rebuildHeader();
    }
    if (!narrow && drawerRoute())
        _drawer->dismiss();
}

void ExploreScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() != _watchedWindow) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
    }
    placeForWidth();
    if (_started)
        return;
    _started = true;
    // After the first frame, while still shown: the first tab.
    QTimer::singleShot(0, this, [this] {
        if (!_state || !isVisible())
            return;
        ExploreNotifier& explore = _state->read(knowledgeProvider);
        spawn(explore.loadTab(explore.state().activeTab), "loading the Explore feed");
    });
}

bool ExploreScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Resize)
        placeForWidth();
    return QWidget::eventFilter(watched, event);
}

void ExploreScreen::onSearchChanged(const QString& text)
{
    _searchTimer.cancel();
    if (text.isEmpty()) {
        clearSearch();
        return;
    }
    QPointer<ExploreScreen> self(this);
    _searchTimer = _scheduler.singleShot(kSearchQuietMs, [self, text] {
        if (self && self->_state)
            spawn(self->_state->read(knowledgeProvider).search(text), "searching the Explore feed");
    });
}

void ExploreScreen::clearSearch()
{
    _searchTimer.cancel();
    if (_state)
        spawn(_state->read(knowledgeProvider).search(QString()), "clearing the Explore search");
}

void ExploreScreen::openDrawer()
{
    if (drawer() || !_state)
        return;
    ExploreDrawerValues values;
    if (const std::optional<User>& user = _state->read(authProvider).state().user) {
        values.userId = user->id;
        values.displayName = user->displayName;
        values.email = user->email;
        values.avatarUrl = user->avatarUrl.value_or(QString());
    }
    values.location = _navigation.location ? _navigation.location() : QString();
    QPointer<ExploreScreen> self(this);
    SheetBuilder build = [self, values](PanelRoute& route) -> QWidget* {
        auto* drawer = new ExploreDrawer(values);
        QPointer<PanelRoute> open(&route);
        QObject::connect(drawer, &ExploreDrawer::closeRequested, drawer, [open] {
            if (open)
                open->dismiss();
        });
        QObject::connect(drawer, &ExploreDrawer::profileRequested, drawer, [self, open] {
            if (open)
                open->dismiss();
            if (self && self->_navigation.push)
                self->_navigation.push(QStringLiteral("/profile"));
        });
        QObject::connect(drawer, &ExploreDrawer::entryChosen, drawer, [self, open](const QString& path) {
            if (open)
                open->dismiss();
            if (self && self->_navigation.replace)
                self->_navigation.replace(path);
        });
        return drawer;
    };
    ResponsiveSheetOptions options;
    options.closeButton = false;
    options.leftSide = true;
    options.widthFraction = kDrawerWidthShare;
    _drawer = openResponsiveSheet(this, build, QStringLiteral("Menu"), options);
}

PanelRoute* ExploreScreen::drawerRoute() const
{
    return _drawer && !_drawer->isFinished() ? _drawer.data() : nullptr;
}

ExploreDrawer* ExploreScreen::drawer() const
{
    if (!drawerRoute() || !_drawer->content())
        return nullptr;
    return _drawer->content()->findChild<ExploreDrawer*>();
}

void installExploreScreen(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(QStringLiteral("ExploreScreen"), [&state, &router](const RouteMatch&) -> QWidget* {
        return new ExploreScreen(state, ExploreNavigation::over(router));
    });
}

} // namespace tolvik
