#include "models/tasks/records/title_focus.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TitleFocusTest, OneSlotSharedByItsCopiesWhereTheLatestItemWins)
{
    PendingTitleFocus slot;
    PendingTitleFocus copy = slot; // a copy of the process context holds the same slot
    EXPECT_FALSE(claimTitleFocus(slot, QString())) << "empty at start, even for an empty id";

    slot.put(QStringLiteral("first"));
    copy.put(QStringLiteral("second"));
    EXPECT_FALSE(claimTitleFocus(slot, QStringLiteral("first"))) << "a later creation replaced it";
    EXPECT_EQ(slot.pending(), QStringLiteral("second"));
    EXPECT_TRUE(claimTitleFocus(slot, QStringLiteral("second")));
    EXPECT_FALSE(copy.pending()) << "claimed through one handle, gone for every other";

    PendingTitleFocus other;
    other.put(QStringLiteral("x"));
    EXPECT_FALSE(slot.pending()) << "separately made slots stay apart";
}

} // namespace
} // namespace tolvik
