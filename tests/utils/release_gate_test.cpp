#include "support/release_gate.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {
namespace {

// Notes each waiter's end: "<name>" once let go, "<name> failed" if the wait threw.
QCoro::Task<void> noteGateWait(test::ReleaseGate& gate, QString name, QStringList* seen)
{
    try {
        co_await gate.wait();
        seen->append(name);
    } catch (const std::exception&) {
        seen->append(name + QStringLiteral(" failed"));
    }
}

} // namespace

TEST(ReleaseGate, LetsGoOnALaterTurnEveryoneWaitingThenHoldsTheNextOnes)
{
    test::ReleaseGate gate;
    QStringList seen;
    auto first = noteGateWait(gate, QStringLiteral("first"), &seen);
    auto second = noteGateWait(gate, QStringLiteral("second"), &seen);
    test::drainEvents();
    EXPECT_TRUE(seen.isEmpty()) << "held until released";

    gate.release();
    EXPECT_TRUE(seen.isEmpty()) << "released on a later turn, not inside release()";
    // A wait begun before that turn comes goes with the others.
    auto between = noteGateWait(gate, QStringLiteral("between"), &seen);
    gate.release();
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (QStringList{"first", "second", "between"}));

    // After the turn the gate is shut again: the next wait needs the next release.
    auto later = noteGateWait(gate, QStringLiteral("later"), &seen);
    test::drainEvents();
    EXPECT_EQ(seen.size(), 3) << "one release let a later wait through too";
    gate.release();
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen.last(), QStringLiteral("later"));
}

TEST(ReleaseGate, AGateGoneUnreleasedNeitherResumesNorFailsItsWaiters)
{
    QStringList seen;
    std::optional<QCoro::Task<void>> held;
    {
        auto gate = std::make_unique<test::ReleaseGate>();
        held.emplace(noteGateWait(*gate, QStringLiteral("held"), &seen));
        // A release still to come goes with the gate.
        gate->release();
    }
    test::drainEvents(20);
    EXPECT_TRUE(seen.isEmpty()) << "a gate never let go must hold for good";
}

} // namespace tolvik
