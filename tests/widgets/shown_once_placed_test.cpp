#include "widgets/common/shown_once_placed.h"

#include "support/pump_until.h"
#include "support/ui/stray_windows.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <vector>

namespace tolvik {
namespace {

// A block decides whether it shows, maybe several times, before a layout takes
// it: none of that opens a window of its own, and once placed it shows as its
// last decision says, in a host already on screen or one shown later.
TEST(ShownOncePlaced, DecisionsBeforePlacingOpenNoWindowAndTheLastOneHolds)
{
    const std::vector<std::vector<bool>> cases = {{true}, {false}, {false, true}, {true, false}, {true, false, true}};
    for (const bool hostShownFirst : {true, false}) {
        for (const std::vector<bool>& decisions : cases) {
            QWidget host;
            host.setAttribute(Qt::WA_DontShowOnScreen);
            auto* column = new QVBoxLayout(&host);
            test::StrayWindows strays{&host};
            if (hostShownFirst)
                host.show();
            auto* block = new QWidget;
            block->setObjectName(QStringLiteral("block"));
            for (const bool shown : decisions)
                setShownOncePlaced(*block, shown);
            column->addWidget(block);
            host.show();
            test::drainEvents();
            const QString what = QStringLiteral("host first %1, last decision %2").arg(hostShownFirst).arg(decisions.back());
            EXPECT_TRUE(strays.taken().isEmpty()) << what.toStdString() << ": " << strays.taken().join(u',').toStdString();
            EXPECT_FALSE(block->isWindow());
            EXPECT_EQ(block->isVisible(), decisions.back()) << what.toStdString();
        }
    }
}

// Placed, it follows each decision at once; taken out and kept for later (as a
// page rebuild keeps its blocks), it again waits for its next place.
TEST(ShownOncePlaced, APlacedBlockFollowsAtOnceAndOneTakenOutWaitsAgain)
{
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&host);
    host.show();
    test::StrayWindows strays{&host};
    auto* block = new QWidget(&host);
    column->addWidget(block);
    setShownOncePlaced(*block, false);
    EXPECT_TRUE(block->isHidden());
    setShownOncePlaced(*block, true);
    EXPECT_TRUE(block->isVisible());

    column->removeWidget(block);
    block->setParent(nullptr);
    setShownOncePlaced(*block, true);
    EXPECT_FALSE(block->isVisible());
    column->addWidget(block);
    test::drainEvents();
    EXPECT_TRUE(block->isVisible());
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
}

} // namespace
} // namespace tolvik
