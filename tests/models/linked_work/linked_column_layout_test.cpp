#include "models/linked_work/linked_column_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvik {
namespace {

// A desktop page beside a stored 420 column: roomy from 1020.
LinkedColumnLayoutFacts linkedLayoutFacts(double width)
{
    LinkedColumnLayoutFacts facts;
    facts.availableWidth = width;
    facts.preferredWidth = 420;
    facts.columnWidth = 420;
    return facts;
}

TEST(LinkedColumnLayoutTest, WidthAndChoiceDecideWhetherTheColumnIsOfferedAndOpen)
{
    struct Case
    {
        std::string name;
        LinkedColumnLayoutFacts facts;
        bool available;
        bool open;
        bool inlineColumn;
        bool sheetMode;
    };
    auto with = [](double width, auto change) {
        LinkedColumnLayoutFacts facts = linkedLayoutFacts(width);
        change(facts);
        return facts;
    };
    const auto same = [](LinkedColumnLayoutFacts&) {};
    const std::vector<Case> cases = {
        {"roomy and untouched: open beside", with(1020, same), true, true, true, false},
        {"one narrower, not offered: nothing", with(1019, same), false, false, false, false},
        {"one narrower, offered: closed toggle",
         with(1019, [](auto& f) { f.offerWhenNarrow = true; }), true, false, false, false},
        {"one narrower with an item: offered and open",
         with(1019, [](auto& f) { f.hasItem = true; f.visible = true; }), true, true, true, false},
        {"roomy but hidden by the user", with(1400, [](auto& f) { f.visible = false; }), true, false, false, false},
        {"narrow and offered: a sheet, never inline",
         with(700, [](auto& f) { f.offerWhenNarrow = true; f.desktop = false; f.visible = true; }), true, true,
         false, true},
        {"narrow, offered, untouched: closed",
         with(1400, [](auto& f) { f.offerWhenNarrow = true; f.desktop = false; }), true, false, false, true},
        {"narrow, not offered, with an item: nothing",
         with(700, [](auto& f) { f.desktop = false; f.hasItem = true; f.visible = true; }), false, false, false,
         false},
        {"disabled: nothing", with(1400, [](auto& f) { f.enabled = false; f.visible = true; }), false, false, false,
         false},
    };
    for (const Case& c : cases) {
        const LinkedColumnLayout layout = linkedColumnLayout(c.facts);
        EXPECT_EQ(layout.available, c.available) << c.name;
        EXPECT_EQ(layout.open, c.open) << c.name;
        EXPECT_EQ(layout.inlineColumn, c.inlineColumn) << c.name;
        EXPECT_EQ(layout.sheetMode, c.sheetMode) << c.name;
        EXPECT_EQ(layout.inset, c.inlineColumn ? 420 : 0) << c.name;
    }
}

TEST(LinkedColumnLayoutTest, RoomyComparesTheUncappedWidthButTheColumnTakesTheCappedOne)
{
    LinkedColumnLayoutFacts facts = linkedLayoutFacts(1300);
    facts.preferredWidth = 720;
    facts.columnWidth = 650;
    EXPECT_FALSE(linkedColumnLayout(facts).roomy) << "1300 < 720 + 600";
    facts.availableWidth = 1320;
    const LinkedColumnLayout layout = linkedColumnLayout(facts);
    EXPECT_TRUE(layout.open);
    EXPECT_EQ(layout.inset, 650);
    EXPECT_EQ(layout.primaryWidth, 1320 - 650);
}

TEST(LinkedColumnLayoutTest, TheHeaderStopsAtTheColumnOnlyWhileItCoversTheList)
{
    LinkedColumnLayoutFacts facts = linkedLayoutFacts(1200);
    LinkedColumnLayout list = linkedColumnLayout(facts);
    EXPECT_FALSE(list.covers);
    EXPECT_EQ(list.headerWidth, 1200);

    facts.hasItem = true;
    LinkedColumnLayout item = linkedColumnLayout(facts);
    EXPECT_TRUE(item.covers);
    EXPECT_EQ(item.headerWidth, 780);

    // The access view covers too, but only without an item or opened view over it.
    facts.hasItem = false;
    facts.hasAccessTarget = true;
    facts.showsAccess = true;
    EXPECT_TRUE(linkedColumnLayout(facts).accessShown);
    EXPECT_TRUE(linkedColumnLayout(facts).covers);
    facts.hasItem = true;
    EXPECT_FALSE(linkedColumnLayout(facts).accessShown);
    facts.hasItem = false;
    facts.hasOpened = true;
    EXPECT_FALSE(linkedColumnLayout(facts).accessShown);
}

TEST(LinkedColumnLayoutTest, TheAccessViewIsOfferedOnlyWhereTheColumnIsNotASheet)
{
    LinkedColumnLayoutFacts facts = linkedLayoutFacts(1200);
    EXPECT_FALSE(linkedColumnLayout(facts).offersAccess) << "no target";
    facts.hasAccessTarget = true;
    EXPECT_TRUE(linkedColumnLayout(facts).offersAccess);
    facts.desktop = false;
    facts.offerWhenNarrow = true;
    EXPECT_FALSE(linkedColumnLayout(facts).offersAccess);
}

} // namespace
} // namespace tolvik
