// The wallet's views over the signed-in demo user's wallet on the stand-in, each laid over the
// main window until the wallet screen routes to them: the portfolio (balances, the welcome offer,
// the workspace's token and the exchange form), the transfer form with an amount over the
// balance, and the token panel opened from the portfolio and cancelled.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/wallet/portfolio_view.h"
#include "screens/wallet/token_settings_panel.h"
#include "screens/wallet/transfer_view.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/wallet/amount_field.h"
#include "widgets/wallet/wallet_column_flow.h"

#include <QPalette>
#include <QPointer>

namespace {

constexpr int kJourneyWalletCapMs = 10000;

// The view over the window's content, on the window's own ground.
void journeyWalletCover(QWidget* window, QWidget* view)
{
    view->setParent(window);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, tolvik::currentTokens().color(tolvik::ColorRole::Background));
    view->setPalette(palette);
    view->setGeometry(window->rect());
    view->show();
    view->raise();
}

tolvik::TokenSettingsPanel* journeyWalletPanel(QWidget* window)
{
    for (auto* panel : window->findChildren<tolvik::TokenSettingsPanel*>())
        if (panel->isVisible())
            return panel;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyWalletViews(TourContext& context)
{
    const QString journey = QStringLiteral("wallet-views");
    QWidget* window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state)
        co_return tourFail(context, journey, QStringLiteral("wallet-views"), QStringLiteral("no main window"));
    tolvik::CurrencyNotifier& wallet = state->read(tolvik::currencyProvider);
    auto loaded = tourWaitUntil([&wallet] { return !wallet.state().isLoading; }, kJourneyWalletCapMs);
    if (!co_await std::move(loaded))
        co_return tourFail(context, journey, QStringLiteral("wallet-not-loaded"), QStringLiteral("the wallet never loaded"));

    QPointer<tolvik::PortfolioView> portfolio = new tolvik::PortfolioView(*state);
    journeyWalletCover(window, portfolio);
    auto strip = tourWaitUntil([portfolio] { return portfolio && portfolio->balanceStrip()->tiles().size() >= 6; },
                               kJourneyWalletCapMs);
    if (!co_await std::move(strip))
        co_return tourFail(context, journey, QStringLiteral("wallet-portfolio"), QStringLiteral("no balance cards"));
    tourCapture(context, QStringLiteral("wallet-portfolio"), QStringLiteral("balances, the token and the exchange form"));

    // The token panel, when the wallet lets this user manage the workspace's token.
    if (auto* edit = portfolio->findChild<tolvik::SmallButton*>(QStringLiteral("portfolioTokenButton"))) {
        edit->activate();
        auto shown = tourCaptureWhen(
            context, journey, QStringLiteral("wallet-token-settings"), [window] { return journeyWalletPanel(window); },
            QStringLiteral("the token panel did not open"));
        if (!co_await std::move(shown))
            co_return false;
        journeyWalletPanel(window)->cancelButton()->activate();
        auto closed = tourWaitUntil([window] { return journeyWalletPanel(window) == nullptr; }, kJourneyWalletCapMs);
        if (!co_await std::move(closed))
            co_return tourFail(context, journey, QStringLiteral("wallet-token-open"), QStringLiteral("Cancel left the panel open"));
    } else {
        tourPrint(QStringLiteral("   the demo user may not manage this workspace's token"));
    }
    delete portfolio;

    QPointer<tolvik::TransferView> transfer = new tolvik::TransferView(*state);
    journeyWalletCover(window, transfer);
    transfer->amountField()->setText(QString::number(transfer->available() + 1));
    if (transfer->sendButton()->interactionEnabled())
        co_return tourFail(context, journey, QStringLiteral("wallet-transfer"),
                           QStringLiteral("Send takes an amount over the balance"));
    tourCapture(context, QStringLiteral("wallet-transfer"), QStringLiteral("an amount over the balance"));
    delete transfer;
    tourPrint(QStringLiteral("   the portfolio, the token panel and the transfer form showed the demo wallet"));
    co_return true;
}
