#include "models/wallet/wallet_view.h"

namespace tolvik {

QList<WalletView> allWalletViews()
{
    return {WalletView::portfolio, WalletView::transfer, WalletView::activity,
            WalletView::time,      WalletView::award,    WalletView::team};
}

QString walletViewPath(WalletView view)
{
    switch (view) {
    case WalletView::portfolio: return QStringLiteral("portfolio");
    case WalletView::transfer: return QStringLiteral("transfer");
    case WalletView::activity: return QStringLiteral("activity");
    case WalletView::time: return QStringLiteral("time");
    case WalletView::award: return QStringLiteral("award");
    case WalletView::team: return QStringLiteral("team");
    }
    return {};
}

QString walletViewLabel(WalletView view)
{
    switch (view) {
    case WalletView::portfolio: return QStringLiteral("Portfolio");
    case WalletView::transfer: return QStringLiteral("Transfer");
    case WalletView::activity: return QStringLiteral("Activity");
    case WalletView::time: return QStringLiteral("My week");
    case WalletView::award: return QStringLiteral("Award");
    case WalletView::team: return QStringLiteral("Team week");
    }
    return {};
}

char32_t walletViewIcon(WalletView view)
{
    switch (view) {
    case WalletView::portfolio: return 0xE204;
    case WalletView::transfer: return 0xE152;
    case WalletView::activity: return 0xE5AC;
    case WalletView::time: return 0xE087;
    case WalletView::award: return 0xE04F;
    case WalletView::team: return 0xE46E;
    }
    return 0;
}

std::optional<QString> walletViewDescription(WalletView view)
{
    switch (view) {
    case WalletView::portfolio: return QStringLiteral("Your currency balances and exchange");
    case WalletView::transfer: return QStringLiteral("Send currency to other users");
    case WalletView::activity: return QStringLiteral("Transaction history");
    case WalletView::time: return std::nullopt;
    case WalletView::award: return QStringLiteral("Reward this workspace's members");
    case WalletView::team: return QStringLiteral("Everyone's hours and earnings");
    }
    return std::nullopt;
}

std::optional<WalletView> walletViewFromPath(const QString& segment)
{
    for (WalletView view : allWalletViews())
        if (walletViewPath(view) == segment)
            return view;
    return std::nullopt;
}

QList<WalletView> offeredWalletViews(bool gamification, bool canAward)
{
    QList<WalletView> views{WalletView::portfolio, WalletView::transfer, WalletView::activity};
    if (gamification) {
        views.append(WalletView::time);
        if (canAward)
            views.append(WalletView::award);
        views.append(WalletView::team);
    }
    return views;
}

} // namespace tolvik
