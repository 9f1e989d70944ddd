#include "services/chat/sync/room_ack_coalescer.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(RoomAckCoalescer, RunsTheLastActionOnceWhenTheFirstRequestsWindowEnds)
{
    test::FakeClock clock;
    RoomAckCoalescer coalescer(400);
    QList<std::pair<QString, qint64>> ran;
    const qint64 start = clock.monotonicMicros();
    const auto action = [&](const char* name) {
        return [&ran, &clock, start, name] {
            ran.append({QString::fromLatin1(name), (clock.monotonicMicros() - start) / 1000});
        };
    };

    coalescer.schedule(QStringLiteral("read:r1"), action("first"));
    clock.advanceMs(100);
    coalescer.schedule(QStringLiteral("read:r1"), action("second"));
    coalescer.schedule(QStringLiteral("delivered:r1"), action("other key"));
    clock.advanceMs(250);
    coalescer.schedule(QStringLiteral("read:r1"), action("third"));
    clock.advanceMs(100);
    EXPECT_EQ(ran, (QList<std::pair<QString, qint64>>{{"third", 400}}));
    // At 450 ms a new window opens for the key.
    coalescer.schedule(QStringLiteral("read:r1"), action("fourth"));
    clock.advanceMs(1000);
    EXPECT_EQ(ran, (QList<std::pair<QString, qint64>>{{"third", 400}, {"other key", 500}, {"fourth", 850}}));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(RoomAckCoalescer, DisposeDropsEveryPendingAction)
{
    test::FakeClock clock;
    int ran = 0;
    {
        RoomAckCoalescer coalescer;
        EXPECT_EQ(coalescer.windowMs(), 400);
        coalescer.schedule(QStringLiteral("a"), [&ran] { ++ran; });
        coalescer.schedule(QStringLiteral("b"), [&ran] { ++ran; });
        clock.advanceMs(399);
        coalescer.dispose();
        clock.advanceMs(1000);
        EXPECT_EQ(ran, 0);
        // Still usable afterwards, and destroying it drops what is pending too.
        coalescer.schedule(QStringLiteral("a"), [&ran] { ++ran; });
    }
    clock.advanceMs(1000);
    EXPECT_EQ(ran, 0);
}

} // namespace tolvik
