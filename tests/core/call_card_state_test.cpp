#include "core/calls/call_card_state.h"
#include "core/calls/call_handoff_rules.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(CallCardStateRules, TerminalAndEnded)
{
    const std::optional<QString> none;
    EXPECT_FALSE(CallCardState::isTerminal(QString(), none)) << "an empty ended-at alone";
    EXPECT_TRUE(CallCardState::isTerminal(QString(), QStringLiteral("no_answer")));
    EXPECT_TRUE(CallCardState::isTerminal(QStringLiteral("2026-01-01T00:00:00Z"), QStringLiteral("ongoing")));
    EXPECT_FALSE(CallCardState::isTerminal(none, QStringLiteral("ringing")));
    EXPECT_FALSE(CallCardState::isTerminal(none, none));

    const struct
    {
        const char* label;
        std::optional<bool> previous;
        const char* status;
        std::optional<bool> ended;
    } cases[] = {
        {"false and ongoing", false, "ongoing", false},
        {"false and ringing keeps false", false, "ringing", false},
        {"undecided and ringing stays undecided", std::nullopt, "ringing", std::nullopt},
        {"an ended call never comes back", true, "ongoing", true},
        {"terminal from undecided", std::nullopt, "declined", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallCardState::resolveEnded(c.previous, none, QString::fromLatin1(c.status)), c.ended) << c.label;
}

TEST(CallCardStateRules, TheOrphanSweepAsksTheSameTest)
{
    EXPECT_TRUE(isCallSessionOver(Json{{"status", "no_answer"}}));
    EXPECT_TRUE(isCallSessionOver(Json{{"status", "ongoing"}, {"ended_at", "2026-01-01T00:00:00Z"}}));
    EXPECT_FALSE(isCallSessionOver(Json{{"status", "ongoing"}, {"ended_at", ""}}));
    EXPECT_TRUE(isCallSessionOver(Json{{"status", "Completed"}})) << "older records' final statuses";
}

} // namespace
} // namespace tolvik
