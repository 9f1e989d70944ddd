#include "widgets/library/library_filters_panel.h"

#include "widgets/library/library_chip.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

LibraryFilters everyFilter()
{
    LibraryFilters filters;
    filters.lens = LibraryLens::mine;
    filters = filters.copyWith({.status = LibraryStatusFilter::draft,
                                .access = LibraryAccessFilter::team,
                                .labels = QStringList{QStringLiteral("finance"), QStringLiteral("FINANCE")}});
    return filters.withKind(false, QStringLiteral("process")).withLifecycle(QStringLiteral("working"));
}

TEST(LibraryFiltersPanel, CountsActiveFiltersAndResetKeepsOnlyTheLens)
{
    LibraryFiltersPanel panel;
    panel.setInputs(everyFilter(), {QStringLiteral("Finance"), QStringLiteral("Ops")});
    EXPECT_EQ(panel.headerText(), QStringLiteral("FILTERS \u00B7 5"));
    EXPECT_FALSE(panel.resetButton()->isHidden());
    QSignalSpy changed(&panel, &LibraryFiltersPanel::filtersChanged);
    panel.resetButton()->activate();
    ASSERT_EQ(changed.size(), 1);
    LibraryFilters expected;
    expected.lens = LibraryLens::mine;
    EXPECT_EQ(changed[0][0].value<LibraryFilters>(), expected);

    panel.setInputs(expected, {});
    EXPECT_EQ(panel.headerText(), QStringLiteral("FILTERS"));
    EXPECT_TRUE(panel.resetButton()->isHidden());
    EXPECT_TRUE(panel.showsNoLabels());
}

TEST(LibraryFiltersPanel, LabelChipsMatchIgnoringCaseAndTapsToggleEveryEqualLabel)
{
    LibraryFiltersPanel panel;
    panel.setInputs(everyFilter(), {QStringLiteral("Finance"), QStringLiteral("Ops")});
    ASSERT_EQ(panel.labelChips().size(), 2);
    EXPECT_TRUE(panel.labelChips()[0]->isSelected());
    EXPECT_FALSE(panel.labelChips()[1]->isSelected());
    QSignalSpy changed(&panel, &LibraryFiltersPanel::filtersChanged);
    panel.labelChips()[0]->activate();
    panel.labelChips()[1]->activate();
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(changed[0][0].value<LibraryFilters>().labels.isEmpty());
    EXPECT_EQ(changed[1][0].value<LibraryFilters>().labels, (QStringList{"finance", "FINANCE", "Ops"}));
}

TEST(LibraryFiltersPanel, PicksMapToTheirFilterFields)
{
    const LibraryFilters base;
    EXPECT_EQ(LibraryFiltersPanel::withKindValue(base, QStringLiteral("page")), base.withKind(false, std::nullopt));
    EXPECT_EQ(LibraryFiltersPanel::withKindValue(base, QStringLiteral("decision")),
              base.withKind(false, QStringLiteral("decision")));
    EXPECT_EQ(LibraryFiltersPanel::withKindValue(everyFilter(), QStringLiteral("any")).anyKind, true);
    EXPECT_EQ(LibraryFiltersPanel::withLifecycleValue(everyFilter(), QStringLiteral("any")).lifecycle, std::nullopt);
    EXPECT_EQ(LibraryFiltersPanel::withStatus(base, QStringLiteral("published")).status, LibraryStatusFilter::published);
    EXPECT_EQ(LibraryFiltersPanel::withAccess(base, QStringLiteral("private_")).access, LibraryAccessFilter::private_);
}

} // namespace
} // namespace tolvik
