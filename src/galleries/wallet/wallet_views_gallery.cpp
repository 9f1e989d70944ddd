#include "galleries/wallet/wallet_views_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "database/wallet/snapshot_cache.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/governance_token_notifier.h"
#include "screens/wallet/exchange_form.h"
#include "screens/wallet/portfolio_view.h"
#include "screens/wallet/token_settings_panel.h"
#include "screens/wallet/transfer_view.h"
#include "utils/json/json.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/wallet/amount_field.h"

#include <QPainter>
#include <QVBoxLayout>

#include <map>

namespace tolvik {

namespace {

const char* const kWalletGalleryTeam = "team-acme";

GovernanceToken walletGalleryToken()
{
    GovernanceToken token;
    token.teamId = QString::fromLatin1(kWalletGalleryTeam);
    token.tokenKey = QStringLiteral("gov:acorn");
    token.name = QStringLiteral("Acorn");
    token.symbol = QStringLiteral("ACN");
    token.description = QStringLiteral("For help that made someone's week");
    token.color = QStringLiteral("#2E7D32");
    token.circulating = 1240;
    token.isTradeable = true;
    return token;
}

WalletSnapshot walletGallerySnapshot()
{
    WalletSnapshot wallet;
    wallet.balances = CurrencyAmounts{{QStringLiteral("time"), 12},          {QStringLiteral("knowledge"), 86},
                                      {QStringLiteral("gratification"), 4}, {QStringLiteral("credits"), 2450},
                                      {QStringLiteral("tokens"), 0},        {QStringLiteral("influence"), 17},
                                      {QStringLiteral("gov:acorn"), 35}};
    wallet.pending = CurrencyAmounts{{QStringLiteral("knowledge"), 1200}};
    wallet.tokens = {walletGalleryToken()};
    wallet.exchangeRates = {ExchangeRate{QStringLiteral("credits"), QStringLiteral("knowledge"), 10, 1},
                            ExchangeRate{QStringLiteral("credits"), QStringLiteral("tokens"), 5, 1},
                            ExchangeRate{QStringLiteral("knowledge"), QStringLiteral("credits"), 1, 8}};
    wallet.welcomeClaimed = false;
    wallet.canAward = true;
    wallet.canManageToken = true;
    return wallet;
}

} // namespace

// The fixture wallet as the cached one; nothing is written.
class WalletGalleryCache final : public SnapshotCache
{
public:
    QCoro::Task<std::optional<Json>> read(QString key) override
    {
        if (key == QStringLiteral("wallet:") + QString::fromLatin1(kWalletGalleryTeam))
            co_return walletGallerySnapshot().toJson();
        co_return std::nullopt;
    }
    QCoro::Task<void> save(QString, Json) override { co_return; }
};

WalletViewsGallery::WalletViewsGallery(Shows shows, QWidget* parent)
    : QWidget(parent), _cache(std::make_unique<WalletGalleryCache>()), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("wallet-views-gallery"));
    resize(shows == Shows::tokenSettings ? 520 : 900, shows == Shows::portfolio ? 900 : 720);
    const std::optional<QString> team = QString::fromLatin1(kWalletGalleryTeam);
    WalletGalleryCache* cache = _cache.get();
    _scope = std::make_unique<StateContainer>(*_root, std::vector<ProviderOverride>{
        activeWorkspaceTeamIdProvider.overrideWithValue(team),
        walletUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
        governanceTokenServiceProvider.overrideWithValue(static_cast<GovernanceTokenService*>(nullptr)),
        currencyTokensProvider.inScope(),
        currencyProvider.overrideWith([cache, team](StateContainer& c) {
            CurrencyNotifier::Deps deps;
            deps.cache = cache;
            deps.userId = QStringLiteral("u-me");
            deps.teamId = team;
            deps.tokens = &c.read(currencyTokensProvider);
            return std::make_unique<CurrencyNotifier>(std::move(deps));
        }),
        governanceTokenNotifierProvider.inScope(),
        teamTokenProvider.inScope(),
        governanceTokensProvider.inScope(),
        currencyBalancesProvider.inScope(),
        unverifiedRewardsProvider.inScope(),
    });
    StateContainer& state = *_scope;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shows == Shows::tokenSettings ? 24 : 0, 24, shows == Shows::tokenSettings ? 24 : 0, 0);
    switch (shows) {
    case Shows::portfolio: {
        auto* view = new PortfolioView(state, [](const QString&) {});
        view->exchangeForm()->amountField()->setText(QStringLiteral("250"));
        column->addWidget(view);
        break;
    }
    case Shows::transfer: {
        auto* view = new TransferView(state);
        ChatParticipant ann;
        ann.id = QStringLiteral("u-ann");
        ann.name = QStringLiteral("Ann Lee");
        view->chooseRecipient(ann);
        view->amountField()->setText(QStringLiteral("3000"));
        view->noteField()->setText(QStringLiteral("For the launch review"));
        column->addWidget(view);
        break;
    }
    case Shows::tokenSettings: {
        auto* body = new TokenSettingsPanel(state, *team, walletGalleryToken());
        auto* panel = new AdaptivePanel(body->titleLabel(), body, {body->cancelButton(), body->saveButton()},
                                        TokenSettingsPanel::kWidth, 0, false, false);
        column->addWidget(panel, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch(1);
        break;
    }
    }
}

WalletViewsGallery::~WalletViewsGallery()
{
    // The views go before the holders they read.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    _scope.reset();
    _root.reset();
}

void WalletViewsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
