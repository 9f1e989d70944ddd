#include "widgets/library/library_move_to_panel.h"

#include "widgets/ui/controls/app_search_field.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

LibraryMoveTargets panelTargets(bool offerTop, QList<LibraryMoveTarget> collections)
{
    LibraryMoveTargets targets;
    targets.offerTop = offerTop;
    targets.collections = std::move(collections);
    return targets;
}

TEST(LibraryMoveToPanel, RowsChooseTheirPlaceAndTheNoteShowsWhenNoCollectionIsLeft)
{
    LibraryMoveToPanel panel;
    panel.resize(360, 400);
    panel.show();
    QSignalSpy chosen(&panel, &LibraryMoveToPanel::destinationChosen);

    panel.setTargets(panelTargets(true, {{"ops", "Ops", {}}, {"budget", "Budget", {"Ops"}}}));
    ASSERT_EQ(panel.rows().size(), 3);
    EXPECT_EQ(panel.rows()[0]->title(), QStringLiteral("Top of the Library"));
    EXPECT_EQ(panel.rows()[2]->accessibleName(), QStringLiteral("Ops \u203A Budget"));
    EXPECT_FALSE(panel.showsEmptyNote());

    panel.rows()[2]->activate();
    panel.rows()[0]->activate();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0][0].value<LibraryDestination>().id, QStringLiteral("budget"));
    EXPECT_EQ(chosen[1][0].value<LibraryDestination>().id, std::nullopt);

    // Even below "Top of the Library".
    panel.setTargets(panelTargets(true, {}));
    EXPECT_EQ(panel.rows().size(), 1);
    EXPECT_TRUE(panel.showsEmptyNote());
}

TEST(LibraryMoveToPanel, TypingTellsTheQueryAndTheTitleSaysWhatHappens)
{
    LibraryMoveToPanel panel;
    QSignalSpy typed(&panel, &LibraryMoveToPanel::queryChanged);
    QTest::keyClicks(panel.searchField()->editor(), QStringLiteral("ops"));
    ASSERT_FALSE(typed.isEmpty());
    EXPECT_EQ(typed.last()[0].toString(), QStringLiteral("ops"));
    EXPECT_EQ(LibraryMoveToPanel::titleFor(QStringLiteral("Plan"), false), QStringLiteral("Move Plan"));
    EXPECT_EQ(LibraryMoveToPanel::titleFor(QStringLiteral("2 documents"), true), QStringLiteral("Also add 2 documents to"));
}

} // namespace
} // namespace tolvik
