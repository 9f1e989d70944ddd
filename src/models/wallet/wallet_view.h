#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The wallet's views, in the order they are offered.
enum class WalletView { portfolio, transfer, activity, time, award, team };

QList<WalletView> allWalletViews();
QString walletViewPath(WalletView view);  // "portfolio", ...
QString walletViewLabel(WalletView view); // "Portfolio", ..., "My week", "Team week"
char32_t walletViewIcon(WalletView view);
std::optional<QString> walletViewDescription(WalletView view); // none for my week
// The view whose path segment is exactly `segment`.
std::optional<WalletView> walletViewFromPath(const QString& segment);
// What is offered: the first three always; my week and team week with gamification; award also
// with the right to award.
QList<WalletView> offeredWalletViews(bool gamification, bool canAward);

} // namespace tolvik
