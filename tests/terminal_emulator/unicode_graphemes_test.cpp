#include "terminal_emulator/utils/unicode_graphemes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tolvik::term {
namespace {

using namespace UnicodeGraphemes;

struct ClusterStep
{
    char32_t c;
    bool joins;
    int width;
};

struct ClusterCase
{
    const char* name;
    std::vector<ClusterStep> steps;
};

// Feeds the steps as the buffer does, each with the state the previous one left.
TEST(TerminalGraphemes, JoinsClustersAndWidensThem)
{
    const std::vector<ClusterCase> cases = {
        {"ascii pair", {{U'a', false, 1}, {U'b', false, 1}}},
        {"accent", {{U'e', false, 1}, {0x301, true, 1}}},
        {"emoji presentation", {{0x263A, false, 1}, {0xFE0F, true, 2}}},
        {"flags", {{0x1F1E9, false, 1}, {0x1F1EA, true, 2}, {0x1F1EA, false, 1}}},
        {"zwj sequence", {{0x1F469, false, 2}, {0x200D, true, 2}, {0x1F4BB, true, 2}}},
        {"hangul jamo", {{0x1100, false, 2}, {0x1161, true, 2}, {0x11A8, true, 2}}},
        {"spacing mark", {{0x0915, false, 1}, {0x093F, true, 1}}},
        {"after an accent", {{U'e', false, 1}, {0x301, true, 1}, {U'x', false, 1}}},
    };
    for (const ClusterCase& c : cases) {
        std::uint32_t state = 0;
        for (const ClusterStep& step : c.steps) {
            state = charProperties(step.c, state);
            EXPECT_EQ(joined(state), step.joins) << c.name << " U+" << std::hex << std::uint32_t(step.c);
            EXPECT_EQ(width(state), step.width) << c.name << " U+" << std::hex << std::uint32_t(step.c);
        }
    }
}

TEST(TerminalGraphemes, AccentWithoutPreviousStateTakesItsOwnCell)
{
    const std::uint32_t props = charProperties(0x301, 0);
    EXPECT_FALSE(joined(props));
    EXPECT_EQ(width(props), 1);
}

TEST(TerminalGraphemes, WidthsOfSingleCharacters)
{
    EXPECT_EQ(info(0xAC00), 0x38); // wide LV
    EXPECT_EQ(info(0xAC01), 0x39); // wide LVT
    EXPECT_EQ(info(0xAC1C), 0x38); // the next LV, 28 further
    EXPECT_EQ(width(charProperties(0x4E00, 0)), 2);
    EXPECT_EQ(width(charProperties(0x00A1, 0)), 1); // ambiguous is narrow
    EXPECT_EQ(width(charProperties(0x1F600, 0)), 2); // above the basic plane
    EXPECT_EQ(info(0x1F600) & 0xf, 11);
}

TEST(TerminalGraphemes, RunTableHoldsTheUnicode13Runs)
{
    const std::uint32_t* table = runTable();
    const int n = runTableSize();
    ASSERT_GT(n, 1400);
    EXPECT_TRUE(std::is_sorted(table, table + n));
    auto has = [&](std::uint32_t entry) { return std::binary_search(table, table + n, entry); };
    auto startsRun = [&](char32_t c) {
        return std::any_of(table, table + n, [c](std::uint32_t e) { return (e >> 6) == c; });
    };
    for (std::uint32_t entry : {0u, 10336u, 10827u, 11179u, 49186u, 56320u, 98305u, 147652u})
        EXPECT_TRUE(has(entry)) << entry;
    EXPECT_TRUE(startsRun(0x0B55)); // new in 13.0
    EXPECT_EQ(info(0x0B55) & 0xf, 2);
    EXPECT_FALSE(startsRun(0x0890)); // only from 14.0 on
    EXPECT_FALSE(startsRun(0x0898));
}

} // namespace
} // namespace tolvik::term
