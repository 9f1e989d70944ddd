#include "widgets/knowledge/explore_drawer.h"

#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

namespace tolvik {
namespace {

TEST(ExploreDrawer, ShowsWhoIsSignedInAndTellsWhatWasChosen)
{
    ExploreDrawerValues values;
    values.userId = QStringLiteral("u1");
    values.displayName = QStringLiteral("Ada Park");
    values.email = QStringLiteral("ada@example.com");
    values.location = QStringLiteral("/settings/profile");
    ExploreDrawer drawer(values);
    EXPECT_EQ(drawer.shownName(), QStringLiteral("Ada Park"));
    auto* email = drawer.findChild<QLabel*>(QStringLiteral("exploreDrawerEmail"));
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(email->textFormat(), Qt::PlainText);
    EXPECT_TRUE(drawer.isHighlighted(QStringLiteral("/settings")));
    EXPECT_FALSE(drawer.isHighlighted(QStringLiteral("/more-apps")));

    QSignalSpy chosen(&drawer, &ExploreDrawer::entryChosen);
    QSignalSpy profile(&drawer, &ExploreDrawer::profileRequested);
    QSignalSpy closed(&drawer, &ExploreDrawer::closeRequested);
    drawer.entryButton(QStringLiteral("/more-apps"))->activate();
    drawer.entryButton(QStringLiteral("/settings"))->activate();
    drawer.header()->activate();
    drawer.closeButton()->activate();
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("/more-apps"));
    EXPECT_EQ(chosen[1][0].toString(), QStringLiteral("/settings"));
    EXPECT_EQ(profile.count(), 1);
    EXPECT_EQ(closed.count(), 1);
}

TEST(ExploreDrawer, ABlankNameReadsUser)
{
    ExploreDrawerValues values;
    values.displayName = QStringLiteral("  ");
    ExploreDrawer drawer(values);
    EXPECT_EQ(drawer.shownName(), QStringLiteral("User"));
    EXPECT_EQ(drawer.findChild<QLabel*>(QStringLiteral("exploreDrawerEmail")), nullptr);
}

} // namespace
} // namespace tolvik
