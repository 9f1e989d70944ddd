#include "providers/agents/pending_agent_turns_notifier.h"

#include "support/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik::test {
namespace {

QCoro::Task<void> runStopAll(PendingAgentTurnsNotifier& turns, QString roomId, bool answer, bool throws,
                             std::optional<bool>& failed)
{
    try {
        co_await turns.stopAll(std::move(roomId), [answer, throws](QString) -> QCoro::Task<bool> {
            if (throws)
                throw std::runtime_error("offline");
            co_return answer;
        });
        failed = false;
    } catch (const std::exception&) {
        failed = true;
    }
}

TEST(PendingAgentTurnsStop, AFailedStopPutsTheTurnsBackToExpireAgain)
{
    struct Case
    {
        const char* name;
        bool answer;
        bool throws;
        bool restored;
    };
    const Case cases[] = {
        {"stopped", true, false, false},
        {"not stopped", false, false, true},
        {"unreachable", false, true, true},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        PendingAgentTurnsNotifier turns;
        const PendingAgentTurn wendo{QStringLiteral("wendo"), QStringLiteral("m1"), clock.now()};
        const PendingAgentTurn ada{QStringLiteral("ada"), QStringLiteral("m2"), clock.now()};
        turns.expect(QStringLiteral("r1"), wendo, 90'000);
        turns.expect(QStringLiteral("r1"), ada, 90'000);
        turns.expect(QStringLiteral("r2"), wendo, 90'000);

        std::optional<bool> failed;
        spawn(runStopAll(turns, QStringLiteral("r1"), c.answer, c.throws, failed), "stop all");
        ASSERT_TRUE(pumpUntil([&] { return failed.has_value(); })) << c.name;
        EXPECT_EQ(*failed, c.restored) << c.name;
        EXPECT_EQ(turns.state().value(QStringLiteral("r1")).size(), c.restored ? 2 : 0) << c.name;
        EXPECT_EQ(turns.state().value(QStringLiteral("r2")).size(), 1) << c.name;

        // Restored turns run out after 20 s; the other room keeps its own time.
        clock.advanceMs(20'500);
        EXPECT_TRUE(turns.state().value(QStringLiteral("r1")).isEmpty()) << c.name;
        EXPECT_EQ(turns.state().value(QStringLiteral("r2")).size(), 1) << c.name;
        clock.advanceMs(70'000);
        EXPECT_TRUE(turns.state().isEmpty()) << c.name;
    }
}

} // namespace
} // namespace tolvik::test
