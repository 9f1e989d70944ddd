#include "screens/wallet/portfolio_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_keys.h"
#include "models/wallet/currency_theme.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/governance_token_notifier.h"
#include "providers/wallet/wallet_failures.h"
#include "screens/wallet/exchange_form.h"
#include "screens/wallet/token_settings_panel.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/format_amount.h"
#include "widgets/wallet/wallet_card.h"
#include "widgets/wallet/wallet_column_flow.h"
#include "widgets/wallet/wallet_section.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kPortfolioWelcomeGlyph = 0xE412; // sparkles

std::function<QColor()> portfolioInk(int step)
{
    return [step] { return currentTokens().ink(step); };
}

std::function<QColor()> portfolioOnSurfaceVariant()
{
    return [] { return AppleColors::createColorScheme(QStringLiteral("me"), currentTokens().brightness).onSurfaceVariant; };
}

ThemedLabel* portfolioText(const QString& text, std::function<QFont()> font, std::function<QColor()> color)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color));
    label->setWordWrap(true);
    return label;
}

QFont portfolioSmallBody()
{
    return AppleTypography::bodySmStyle().toFont();
}

// A glyph in a colour the caller reads at paint time.
class PortfolioGlyph final : public QWidget
{
public:
    PortfolioGlyph(char32_t glyph, double size, std::function<QColor()> color, QWidget* parent = nullptr)
        : QWidget(parent), _glyph(glyph), _size(size), _color(std::move(color))
    {
        setFixedSize(int(size), int(size));
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(painter, QRectF(rect()), _glyph, _size, _color());
    }

private:
    char32_t _glyph;
    double _size;
    std::function<QColor()> _color;
};

// The currency's mark (or, for a token, its icon) in a 36 point square of its colour.
class PortfolioCurrencyBadge final : public QWidget
{
public:
    PortfolioCurrencyBadge(QString key, CurrencyTokenTable tokens, QWidget* parent = nullptr)
        : QWidget(parent), _key(std::move(key)), _tokens(std::move(tokens))
    {
        setFixedSize(36, 36);
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const CurrencyThemeData look = CurrencyTheme::get(_key, currentTokens().brightness, _tokens);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = look.color;
        fill.setAlphaF(0.13f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        const QString mark = CurrencyTheme::mark(_key);
        if (mark.isEmpty()) {
            paintAppGlyph(painter, QRectF(rect()), look.icon, 20, look.color);
            return;
        }
        painter.setFont(AppleTypography::headingXlStyle().toFont());
        painter.setPen(look.color);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, mark);
    }

private:
    QString _key;
    CurrencyTokenTable _tokens;
};

WalletCard* portfolioBalanceCard(const QString& key, qint64 balance, qint64 pending, const CurrencyTokenTable& tokens)
{
    const CurrencyThemeData look = CurrencyTheme::get(key, currentTokens().brightness, tokens);
    auto* card = new WalletCard(nullptr, look.color);
    card->setObjectName(QStringLiteral("balanceCard-") + key);
    QVBoxLayout* column = card->column();
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new PortfolioCurrencyBadge(key, tokens));
    const QString name = CurrencyTheme::name(key, {}, tokens);
    auto* nameLabel = new ThemedLabel(
        name, [] { return AppleTypography::captionStyle().withWeight(500).toFont(); },
        [key, tokens] { return CurrencyTheme::get(key, currentTokens().brightness, tokens).color; });
    nameLabel->setObjectName(QStringLiteral("balanceName"));
    nameLabel->setMinimumWidth(0);
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(nameLabel, 1);
    column->addLayout(head);
    column->addSpacing(12);
    auto* amount = new ThemedLabel(
        formatAmount(balance), [] { return AppleTypography::headingXlStyle().withWeight(700).toFont(); },
        portfolioInk(90));
    amount->setObjectName(QStringLiteral("balanceAmount"));
    column->addWidget(amount);
    if (pending > 0) {
        column->addSpacing(4);
        auto* line = new ThemedLabel(QStringLiteral("+") + formatAmount(pending) + QStringLiteral(" pending verification"),
                                     [] { return AppleTypography::captionStyle().toFont(); }, portfolioInk(40));
        line->setObjectName(QStringLiteral("balancePending"));
        column->addWidget(line);
    }
    return card;
}

} // namespace

struct PortfolioViewRuns
{
    static QCoro::Task<void> claim(QPointer<PortfolioView> self, CurrencyNotifier* wallet)
    {
        qint64 granted = 0;
        std::exception_ptr failure;
        try {
            granted = co_await wallet->claimWelcome();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            self->tell(walletFailureSentence(failure));
        else if (granted > 0)
            self->tell(QString::number(granted) + QStringLiteral(" credits claimed"));
        self->_claimRunning = false;
        self->refreshWelcome();
    }
};

QStringList PortfolioView::balanceKeys(const QStringList& balanceKeysInOrder)
{
    QStringList keys = CurrencyKeys::all();
    for (const QString& key : balanceKeysInOrder)
        if (key.startsWith(QLatin1String("gov:")) && !keys.contains(key))
            keys.append(key);
    return keys;
}

PortfolioView::PortfolioView(StateContainer& state, std::function<void(const QString&)> tell, QWidget* parent)
    : QScrollArea(parent), _state(state), _tell(std::move(tell))
{
    setObjectName(QStringLiteral("portfolioView"));
    // Its controls are the stops: the page itself takes no focus and shows no ring.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(12, 12, 12, floatingComposerClearance(1024));
    _column->setSpacing(0);

    _stale = portfolioText(QStringLiteral("Showing your last-known balances; couldn't refresh them."),
                           portfolioSmallBody, portfolioOnSurfaceVariant());
    _stale->setObjectName(QStringLiteral("portfolioStale"));
    _stale->setContentsMargins(0, 0, 0, 8);
    _column->addWidget(_stale);

    auto* welcomeRow = new QWidget;
    auto* row = new QHBoxLayout(welcomeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new PortfolioGlyph(kPortfolioWelcomeGlyph, 32,
                                      [] { return AppleColors::getPrimary(currentTokens().brightness); }));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(portfolioText(QStringLiteral("Welcome bonus"),
                                   [] { return AppleTypography::subheadStyle().withWeight(600).toFont(); },
                                   portfolioInk(90)));
    words->addWidget(portfolioText(QStringLiteral("Claim 1,000 credits to get started."), portfolioSmallBody,
                                   portfolioOnSurfaceVariant()));
    row->addLayout(words, 1);
    _claim = new SmallButton(QStringLiteral("Claim"), SmallButtonTone::primary);
    _claim->setObjectName(QStringLiteral("portfolioClaim"));
    connect(_claim, &AppInteraction::tapped, this, &PortfolioView::claim);
    row->addWidget(_claim);
    _welcome = new WalletCard(welcomeRow, std::nullopt);
    _welcome->setObjectName(QStringLiteral("portfolioWelcome"));
    auto* welcomeHolder = new QWidget;
    auto* welcomeColumn = new QVBoxLayout(welcomeHolder);
    welcomeColumn->setContentsMargins(0, 0, 0, 16);
    welcomeColumn->addWidget(_welcome);
    _column->addWidget(welcomeHolder);

    _strip = new PortfolioBalanceStrip(_state);
    _column->addWidget(_strip);

    _tokenHolder = new QWidget;
    auto* tokenColumn = new QVBoxLayout(_tokenHolder);
    tokenColumn->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_tokenHolder);

    _exchange = new PortfolioExchangeForm(_state, [this](const QString& text) { this->tell(text); });
    _column->addWidget(_exchange);
    _column->addStretch(1);
    setWidget(_content);

    CurrencyNotifier& wallet = _state.read(currencyProvider);
    listen(wallet, this, [this](const CurrencyState&) {
        refreshStale();
        refreshWelcome();
        refreshToken();
    });
    listen(_state.read(currencyTokensProvider), this, [this](const CurrencyTokenTable&) { refreshToken(); });
    listen(_state.read(teamTokenProvider), this, [this](const std::optional<GovernanceToken>&) { refreshToken(); });
    listen(_state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { refreshToken(); });
    refreshStale();
    refreshWelcome();
    refreshToken();
}

PortfolioView::~PortfolioView() = default;

QWidget* PortfolioView::staleLine() const
{
    return _stale;
}

void PortfolioView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    const QMargins margins = _column->contentsMargins();
    const int bottom = floatingComposerClearance(window() ? window()->width() : width());
    if (margins.bottom() != bottom)
        _column->setContentsMargins(12, 12, 12, bottom);
}

void PortfolioView::tell(const QString& text)
{
    if (_tell) {
        _tell(text);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        host->show(std::move(request));
    }
}

void PortfolioView::claim()
{
    if (_claimRunning)
        return;
    _claimRunning = true;
    refreshWelcome();
    spawn(PortfolioViewRuns::claim(QPointer<PortfolioView>(this), &_state.read(currencyProvider)),
          "claiming the welcome bonus");
}

void PortfolioView::editToken()
{
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    if (!team)
        return;
    spawn(showTokenSettingsPanel(this, _state, *team, _state.read(teamTokenProvider).state()),
          "showing the token settings");
}

void PortfolioView::refreshStale()
{
    _stale->setVisible(_state.read(currencyProvider).state().stale);
}

void PortfolioView::refreshWelcome()
{
    const CurrencyState& wallet = _state.read(currencyProvider).state();
    const bool hidden = (wallet.isLoading || wallet.wallet.welcomeClaimed) && !_claimRunning;
    _welcome->parentWidget()->setVisible(!hidden);
    _claim->setLoading(_claimRunning);
    _claim->setInteractionEnabled(!_claimRunning);
}

PortfolioBalanceStrip::PortfolioBalanceStrip(StateContainer& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("portfolioBalanceStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(0);
    _skeleton = new BalanceCardSkeleton;
    column->addWidget(_skeleton);
    _strip = new WalletColumnFlow(&PortfolioView::stripColumns, 12);
    _strip->setObjectName(QStringLiteral("balanceStrip"));
    column->addWidget(_strip);
    listen(_state.read(currencyBalancesProvider), this, [this](const CurrencyBalancesLoad&) { refresh(); });
    listen(_state.read(unverifiedRewardsProvider), this, [this](const CurrencyAmounts&) { refresh(); });
    listen(_state.read(currencyTokensProvider), this, [this](const CurrencyTokenTable&) { refresh(); });
    refresh();
}

void PortfolioBalanceStrip::refresh()
{
    const CurrencyBalancesLoad& load = _state.read(currencyBalancesProvider).state();
    const CurrencyAmounts& pending = _state.read(unverifiedRewardsProvider).state();
    const CurrencyTokenTable& tokens = _state.read(currencyTokensProvider).state();
    _skeleton->setVisible(load.loading);
    // A wallet that could not be read shows no balances rather than zeros.
    _strip->setVisible(!load.loading && !load.failure);
    if (load.loading || load.failure)
        return;
    QStringList inOrder;
    for (const CurrencyAmounts::Entry& entry : load.balances)
        inOrder.append(entry.key);
    const QStringList keys = PortfolioView::balanceKeys(inOrder);
    // Cards are made again only when what they show changed.
    QString shown;
    for (const QString& key : keys) {
        const GovernanceToken* token = tokens.find(key);
        shown += key + QLatin1Char('=') + QString::number(load.balances.value(key)) + QLatin1Char('+')
                 + QString::number(pending.value(key)) + (token ? token->name + token->color : QString())
                 + QLatin1Char(';');
    }
    if (shown == _shown && !_strip->tiles().isEmpty())
        return;
    _shown = shown;
    _strip->clearTiles();
    for (const QString& key : keys)
        _strip->addTile(portfolioBalanceCard(key, load.balances.value(key), pending.value(key), tokens));
}

WalletColumnFlow* PortfolioView::balanceStrip() const
{
    return _strip->flow();
}

void PortfolioView::refreshToken()
{
    const CurrencyState& wallet = _state.read(currencyProvider).state();
    const std::optional<GovernanceToken> token = _state.read(teamTokenProvider).state();
    const bool canManage = wallet.wallet.canManageToken;
    const CurrencyTokenTable& tokens = _state.read(currencyTokensProvider).state();
    const QString shown = (token ? token->toJson().dump().c_str() : QString()) + (canManage ? u"+" : u"-");
    if (shown == _tokenShown && (_tokenSection != nullptr) == (token || canManage))
        return;
    _tokenShown = shown;
    if (_tokenSection) {
        _tokenSection->hide();
        _tokenSection->deleteLater();
        _tokenSection = nullptr;
    }
    if (!token && !canManage)
        return;
    SmallButton* trailing = nullptr;
    if (canManage) {
        trailing = new SmallButton(token ? QStringLiteral("Edit") : QStringLiteral("Create token"), SmallButtonTone::ghost);
        trailing->setObjectName(QStringLiteral("portfolioTokenButton"));
        connect(trailing, &AppInteraction::tapped, this, &PortfolioView::editToken);
    }
    QWidget* body = nullptr;
    if (!token) {
        body = portfolioText(
            QStringLiteral("This workspace has no token yet. Create one to award it to the people you work with."),
            portfolioSmallBody, portfolioOnSurfaceVariant());
        body->setObjectName(QStringLiteral("portfolioNoToken"));
    } else {
        const QString key = token->tokenKey;
        const CurrencyThemeData look = CurrencyTheme::get(key, currentTokens().brightness, tokens);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new PortfolioGlyph(look.icon, 20, [key, tokens] {
            return CurrencyTheme::get(key, currentTokens().brightness, tokens).color;
        }));
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* title = portfolioText(token->name + QStringLiteral(" · ") + token->symbol,
                                    [] { return AppleTypography::bodyStyle().withWeight(600).toFont(); },
                                    portfolioInk(90));
        title->setObjectName(QStringLiteral("tokenCardTitle"));
        words->addWidget(title);
        auto* detail = portfolioText(QString::number(token->circulating) + QStringLiteral(" in circulation")
                                         + (token->isTradeable ? QString() : QStringLiteral(" · not transferable")),
                                     portfolioSmallBody, portfolioOnSurfaceVariant());
        detail->setObjectName(QStringLiteral("tokenCardDetail"));
        words->addWidget(detail);
        line->addLayout(words, 1);
        auto* card = new WalletCard(row, look.color);
        card->setObjectName(QStringLiteral("tokenCard"));
        body = card;
    }
    _tokenSection = new WalletSection(QStringLiteral("Workspace token"), body, trailing);
    _tokenSection->setObjectName(QStringLiteral("portfolioTokenSection"));
    _tokenHolder->layout()->addWidget(_tokenSection);
}

} // namespace tolvik
