#include "screens/wallet/wallet_screen.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack.h"
#include "models/wallet/currency_keys.h"
#include "models/wallet/currency_theme.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/wallet/activity_view.h"
#include "screens/wallet/award_view.h"
#include "screens/wallet/my_week_view.h"
#include "screens/wallet/portfolio_view.h"
#include "screens/wallet/team_week_view.h"
#include "screens/wallet/transfer_view.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/feature_layout/section_page_header.h"
#include "widgets/layout/secondary_sidebar.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/format_amount.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kWalletChevronRight = 0xE06F;

QString walletSectionTitle(StateContainer& state)
{
    if (const ThemePack* pack = state.read(themePackProvider).state(); pack && !pack->navLabels().wallet.plural.isEmpty())
        return pack->navLabels().wallet.plural;
    return QStringLiteral("Wallet");
}

QString walletPathOf(WalletView view)
{
    return QStringLiteral("/wallet/") + walletViewPath(view);
}

// A glyph of one colour, or a dot of a token's colour.
class WalletMark final : public QWidget
{
public:
    WalletMark(char32_t glyph, std::optional<QColor> dot) : _glyph(glyph), _dot(dot) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*_dot);
            painter.drawEllipse(QRectF(4, 4, 8, 8));
            return;
        }
        paintAppGlyph(painter, QRectF(rect()), _glyph, 14, currentTokens().color(ColorRole::TextSecondary));
    }

private:
    char32_t _glyph;
    std::optional<QColor> _dot;
};

} // namespace

const Computed<QList<WalletView>> walletViewsProvider{"walletViewsProvider", [](Watch& watch) {
    return offeredWalletViews(watch.watch(isGamificationAvailableProvider), watch.watch(canAwardProvider));
}};

WalletScreenPlan walletScreenPlan(const std::optional<QString>& segment, bool narrow, const QString& sectionTitle)
{
    WalletScreenPlan plan;
    plan.open = segment ? walletViewFromPath(*segment) : std::nullopt;
    if (!plan.open && !narrow)
        plan.open = WalletView::portfolio;
    if (!plan.open) {
        plan.landing = true;
        plan.title = sectionTitle;
        return plan;
    }
    plan.title = walletViewLabel(*plan.open);
    plan.back = narrow;
    if (!narrow)
        plan.subtitle = walletViewDescription(*plan.open);
    return plan;
}

QString walletSubFeature(const std::optional<QString>& segment)
{
    const std::optional<WalletView> view = segment ? walletViewFromPath(*segment) : std::nullopt;
    return walletViewPath(view.value_or(WalletView::portfolio));
}

// ---- the view body ----

WalletViewBody::WalletViewBody(StateContainer& state, WalletView view, QWidget* parent)
    : QWidget(parent), _state(state), _view(view)
{
    setObjectName(QStringLiteral("walletViewBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    listen(_state.read(walletUserIdProvider), this, [this](const std::optional<QString>&) { rebuild(); });
    listen(_state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { rebuild(); });
    rebuild();
}

void WalletViewBody::rebuild()
{
    const std::optional<QString> user = _state.read(walletUserIdProvider).state();
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    // Another account or workspace starts the view afresh.
    if (_content && user == _userId && team == _teamId)
        return;
    _userId = user;
    _teamId = team;
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    switch (_view) {
    case WalletView::portfolio: _content = new PortfolioView(_state); break;
    case WalletView::transfer: _content = new TransferView(_state); break;
    case WalletView::activity: _content = new ActivityView(_state); break;
    case WalletView::time: _content = new MyWeekView(_state); break;
    case WalletView::award: _content = new AwardView(_state); break;
    case WalletView::team: _content = new TeamWeekView(_state); break;
    }
    ++_builds;
    layout()->addWidget(_content);
}

// ---- the screen ----

WalletScreen::WalletScreen(StateContainer& state, std::optional<QString> segment, QWidget* parent)
    : QWidget(parent), _state(state), _segment(std::move(segment))
{
    setObjectName(QStringLiteral("walletScreen"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _header = new SectionPageHeader;
    _header->setObjectName(QStringLiteral("walletHeader"));
    connect(_header, &SectionPageHeader::backRequested, this, [this] { go(QStringLiteral("/wallet")); });
    _column->addWidget(_header);
    listen(_state.read(walletViewsProvider), this, [this](const QList<WalletView>&) {
        if (_plan.landing)
            rebuild();
    });
    _narrow = usesSheet(this);
    rebuild();
}

WalletScreen::~WalletScreen() = default;

void WalletScreen::go(const QString& location)
{
    if (RouterView* router = routerViewAbove(this))
        router->go(location);
}

void WalletScreen::retarget(std::optional<QString> segment)
{
    if (segment == _segment)
        return;
    _segment = std::move(segment);
    rebuild();
    if (_started) {
        QPointer<WalletScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->markOpenView();
        });
    }
}

void WalletScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    QPointer<WalletScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->markOpenView();
        ++self->_refreshes;
        spawn([](QPointer<WalletScreen> screen) -> QCoro::Task<void> {
            if (!screen)
                co_return;
            (void)co_await screen->_state.read(currencyProvider).refreshWallet();
        }(self),
              "wallet screen refresh");
    });
}

void WalletScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = usesSheet(this);
    if (narrow != _narrow) {
        _narrow = narrow;
        rebuild();
    }
}

void WalletScreen::markOpenView()
{
    NavigationNotifier& navigation = _state.read(navigationProvider);
    const QString sub = walletSubFeature(_segment);
    if (navigation.state().activeFeature == QLatin1String("wallet") && navigation.state().activeSubFeature == sub)
        return;
    navigation.setActiveFeature(QStringLiteral("wallet"), sub);
}

void WalletScreen::rebuild()
{
    const WalletScreenPlan next = walletScreenPlan(_segment, _narrow, walletSectionTitle(_state));
    const bool sameBody = _body && next.open && _body->view() == *next.open && !next.landing;
    _plan = next;
    _header->setTitle(_plan.title, {});
    _header->backButton()->setVisible(_plan.back);
    _header->setBackLabel(QStringLiteral("Back"));
    _header->backButton()->setToolTip(QStringLiteral("Back"));
    _header->clearActions();
    QWidget* subtitle = nullptr;
    if (_plan.subtitle) {
        auto* line = new ThemedLabel(*_plan.subtitle, [] { return AppleTypography::captionStyle().toFont(); },
                                     [] { return currentTokens().color(ColorRole::TextSecondary); });
        line->setObjectName(QStringLiteral("walletSubtitle"));
        subtitle = line;
    }
    _header->setTitleAccessory(subtitle);
    if (sameBody)
        return;
    for (QWidget* old : {static_cast<QWidget*>(_body), _landing}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    _body = nullptr;
    _landing = nullptr;
    if (!_plan.landing) {
        _body = new WalletViewBody(_state, *_plan.open);
        _column->addWidget(_body, 1);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("walletLanding"));
    // Its rows are the stops: the page itself takes no focus (it has no ring).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, floatingComposerClearance(width()));
    column->setSpacing(4);
    column->addWidget(new PortfolioBalanceStrip(_state));
    for (WalletView view : _state.read(walletViewsProvider).state()) {
        SidebarButtonConfig config;
        config.icon = walletViewIcon(view);
        config.label = walletViewLabel(view);
        config.trailing = new WalletMark(kWalletChevronRight, std::nullopt);
        auto* row = new SidebarButton(config);
        row->setObjectName(QStringLiteral("wallet-landing-") + walletViewPath(view));
        const QString path = walletPathOf(view);
        connect(row, &AppInteraction::tapped, this, [this, path] { go(path); });
        column->addWidget(row);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    _landing = scroll;
    _column->addWidget(_landing, 1);
}

// ---- the sidebar ----

WalletSecondarySidebar::WalletSecondarySidebar(StateContainer& state, std::function<void(const QString&)> navigate,
                                               QWidget* parent)
    : QWidget(parent), _state(state), _navigate(std::move(navigate))
{
    setObjectName(QStringLiteral("walletSecondarySidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto request = [this] { _buildLater.request(); };
    listen(_state.read(currencyBalancesProvider), this, [request](const CurrencyBalancesLoad&) { request(); });
    listen(_state.read(currencyProvider), this, [request](const CurrencyState&) { request(); });
    listen(_state.read(currencyTokensProvider), this, [request](const CurrencyTokenTable&) { request(); });
    listen(_state.read(walletViewsProvider), this, [request](const QList<WalletView>&) { request(); });
    listen(_state.read(navigationProvider), this, [request](const NavigationState&) { request(); });
    build();
}

void WalletSecondarySidebar::rebuildNow()
{
    build();
}

void WalletSecondarySidebar::build()
{
    const CurrencyBalancesLoad& load = _state.read(currencyBalancesProvider).state();
    const CurrencyState& wallet = _state.read(currencyProvider).state();
    const CurrencyTokenTable& tokens = _state.read(currencyTokensProvider).state();
    const NavigationState& navigation = _state.read(navigationProvider).state();
    const std::optional<WalletView> named =
        navigation.activeSubFeature ? walletViewFromPath(*navigation.activeSubFeature) : std::nullopt;
    const WalletView open = named.value_or(WalletView::portfolio);

    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _viewKeys.clear();
    _balances.clear();
    _selected.clear();

    // Total credits.
    _total = load.loading ? QStringLiteral("...") : formatAmount(load.balances.value(QStringLiteral("credits")));
    auto* total = new QWidget;
    total->setObjectName(QStringLiteral("walletTotalCredits"));
    total->setAutoFillBackground(true);
    QPalette fill = total->palette();
    fill.setColor(QPalette::Window, currentTokens().ink(5));
    total->setPalette(fill);
    auto* totalColumn = new QVBoxLayout(total);
    totalColumn->setContentsMargins(12, 10, 12, 10);
    totalColumn->setSpacing(2);
    totalColumn->addWidget(new ThemedLabel(QStringLiteral("Total credits"), [] { return AppleTypography::captionStyle().toFont(); },
                                           [] { return currentTokens().color(ColorRole::TextSecondary); }));
    totalColumn->addWidget(new ThemedLabel(_total, [] {
        QFont font = AppleTypography::headingStyle().toFont();
        font.setBold(true);
        return font;
    }, [] { return currentTokens().color(ColorRole::TextPrimary); }));

    // Views.
    QList<QWidget*> viewButtons;
    for (WalletView view : _state.read(walletViewsProvider).state()) {
        SidebarButtonConfig config;
        config.icon = walletViewIcon(view);
        config.label = walletViewLabel(view);
        config.selected = view == open;
        auto* button = new SidebarButton(config);
        const QString key = QStringLiteral("wallet-nav-") + walletViewPath(view);
        button->setObjectName(key);
        _viewKeys.append(key);
        if (config.selected)
            _selected = key;
        const QString path = walletPathOf(view);
        connect(button, &AppInteraction::tapped, this, [this, path] {
            if (_navigate)
                _navigate(path);
        });
        viewButtons.append(button);
    }

    // Balances: the fixed currencies, then each token the balances hold.
    QList<QWidget*> balanceRows;
    auto balanceRow = [this, &balanceRows](QWidget* mark, const QString& name, const QString& amount) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("walletBalanceRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        line->setSpacing(8);
        line->addWidget(mark);
        auto* label = new ThemedLabel(name, [] { return AppleTypography::bodySmStyle().toFont(); },
                                      [] { return currentTokens().color(ColorRole::TextPrimary); });
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        line->addWidget(new ThemedLabel(amount, [] { return AppleTypography::bodySmStyle().toFont(); },
                                        [] { return currentTokens().color(ColorRole::TextSecondary); }));
        _balances.append(name + QLatin1Char('=') + amount);
        balanceRows.append(row);
    };
    for (const QString& key : CurrencyKeys::all()) {
        auto* mark = new ThemedLabel(CurrencyTheme::mark(key), [] {
            TextStyle style = AppleTypography::bodySmStyle();
            style.size = 12;
            return style.toFont();
        }, [] { return currentTokens().color(ColorRole::TextPrimary); });
        balanceRow(mark, CurrencyTheme::name(key, {}, tokens),
                   load.loading ? QStringLiteral("-") : formatAmount(load.balances.value(key)));
    }
    if (!load.loading) {
        for (const GovernanceToken& token : wallet.wallet.tokens) {
            if (!load.balances.contains(token.tokenKey))
                continue;
            const QColor color = CurrencyTheme::get(token.tokenKey, currentTokens().brightness, tokens).color;
            balanceRow(new WalletMark(0, color), token.name, formatAmount(load.balances.value(token.tokenKey)));
        }
    }

    _content = new SectionNavSidebar(walletSectionTitle(_state),
                                     {total, new SectionNavGroup(QStringLiteral("Views"), viewButtons),
                                      new SectionNavGroup(QStringLiteral("Balances"), balanceRows)});
    layout()->addWidget(_content);
}

void installWalletScreen(RouterView& router, StateContainer& state)
{
    auto segmentOf = [](const RouteMatch& match) -> std::optional<QString> {
        if (!match.params.contains(QStringLiteral("view")))
            return std::nullopt;
        return match.param(QStringLiteral("view"));
    };
    router.setPageBuilder(
        QStringLiteral("WalletScreen"),
        [&state, segmentOf](const RouteMatch& match) -> QWidget* { return new WalletScreen(state, segmentOf(match)); },
        [segmentOf](QWidget* page, const RouteMatch& match) {
            auto* screen = qobject_cast<WalletScreen*>(page);
            if (!screen)
                return false;
            screen->retarget(segmentOf(match));
            return true;
        });
}

void installWalletSecondarySidebar(StateContainer& state, std::function<void(const QString&)> navigate)
{
    QPointer<StateContainer> container(&state);
    SecondarySidebar::install(QStringLiteral("wallet"),
                              [container, navigate](const std::optional<QString>&) -> QWidget* {
                                  if (!container)
                                      return nullptr;
                                  return new WalletSecondarySidebar(*container, navigate);
                              });
}

} // namespace tolvik
