#include "models/wallet/wallet_view.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(WalletViewTest, OfferedViewsFollowGamificationAndTheRightToAward)
{
    using V = WalletView;
    EXPECT_EQ(offeredWalletViews(false, true), QList<V>({V::portfolio, V::transfer, V::activity}));
    EXPECT_EQ(offeredWalletViews(true, false), QList<V>({V::portfolio, V::transfer, V::activity, V::time, V::team}));
    EXPECT_EQ(offeredWalletViews(true, true), allWalletViews());
    for (V view : allWalletViews())
        EXPECT_EQ(walletViewFromPath(walletViewPath(view)), view);
    EXPECT_FALSE(walletViewFromPath(QStringLiteral("Portfolio"))) << "segments match exactly";
    EXPECT_FALSE(walletViewFromPath(QString()));
    EXPECT_FALSE(walletViewDescription(V::time));
    EXPECT_EQ(walletViewLabel(V::team), QStringLiteral("Team week"));
}

} // namespace
} // namespace tolvik
