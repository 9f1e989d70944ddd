#include "services/computers/terminal_seam.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A frame of `size` bytes, each byte telling its position in the stream.
SeamFrame seamOut(int from, int size, bool truncated = false)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char('a' + (from + i) % 26));
    return SeamFrame{QStringLiteral("stdout"), QString::fromLatin1(bytes.toBase64()), truncated};
}

SeamFrame seamSettled(const char* ids)
{
    return SeamFrame{QStringLiteral("settled"), QString::fromUtf8(ids), false};
}

QByteArray seamBytes(const QList<SeamFrame>& frames)
{
    QByteArray out;
    for (const SeamFrame& frame : frames)
        out += QByteArray::fromBase64(frame.data.toLatin1());
    return out;
}

TEST(TerminalSeamTest, UnarmedPaintsTheRelayAndDropsTheLoopback)
{
    TerminalSeam seam;
    EXPECT_TRUE(seam.fromLoopback(seamOut(0, 4)).isEmpty());
    EXPECT_EQ(seam.fromRelay(seamOut(0, 4)), QList<SeamFrame>{seamOut(0, 4)});
    EXPECT_TRUE(seam.fromRelay(SeamFrame{QStringLiteral("size"), QStringLiteral("{}"), false}).isEmpty());
    EXPECT_TRUE(seam.fromRelay(seamSettled(R"({"handoff_ids":["H"]})")).isEmpty()) << "not armed";
    EXPECT_EQ(seam.source(), SeamSource::relay);
}

// The whole hand-over and hand-back: the output reaches the screen once, in order.
TEST(TerminalSeamTest, HandsOverAndBackWithoutAGapOrARepeat)
{
    TerminalSeam seam;
    seam.arm(QStringLiteral("H"));
    EXPECT_TRUE(seam.fromLoopback(seamOut(0, 4)).isEmpty());
    EXPECT_TRUE(seam.fromLoopback(seamOut(4, 8)).isEmpty());
    EXPECT_TRUE(seam.fromLoopback(seamOut(12, 3)).isEmpty());

    EXPECT_TRUE(seam.fromRelay(seamSettled(R"({"handoff_ids":["other"]})")).isEmpty());
    EXPECT_EQ(seam.handoffId(), QStringLiteral("H")) << "another id leaves it armed";

    QByteArray screen = seamBytes(seam.fromRelay(seamSettled(R"({"handoff_ids":["x","H"]})")));
    EXPECT_EQ(screen, seamBytes({seamOut(0, 15)}));
    EXPECT_EQ(seam.source(), SeamSource::loopback);
    EXPECT_EQ(seam.behind(), 15);

    EXPECT_TRUE(seam.fromRelay(seamOut(0, 10)).isEmpty());
    EXPECT_EQ(seam.behind(), 5);
    EXPECT_TRUE(seam.fromRelay(seamOut(10, 8)).isEmpty()) << "held while the loopback paints";
    EXPECT_EQ(seam.behind(), 0);
    EXPECT_EQ(seam.aheadBytes(), 3);

    screen += seamBytes(seam.fromLoopback(seamOut(15, 2)));
    EXPECT_EQ(seam.aheadBytes(), 1);

    const std::optional<QList<SeamFrame>> held = seam.fallBack();
    ASSERT_TRUE(held);
    ASSERT_EQ(held->size(), 1);
    EXPECT_EQ(TerminalSeam::byteLength(held->first().data), 1);
    screen += seamBytes(*held);
    EXPECT_EQ(screen, seamBytes({seamOut(0, 18)}));
    EXPECT_EQ(seam.source(), SeamSource::relay);
    EXPECT_EQ(seam.fromRelay(seamOut(18, 2)), QList<SeamFrame>{seamOut(18, 2)});
}

TEST(TerminalSeamTest, HoldingMoreThanOneMebibyteGivesUpMatching)
{
    const auto handedOver = [] {
        TerminalSeam seam;
        seam.arm(QStringLiteral("H"));
        seam.fromRelay(seamSettled(R"({"handoff_ids":["H"]})"));
        return seam;
    };
    TerminalSeam exact = handedOver();
    for (int i = 0; i < 256; ++i)
        exact.fromRelay(seamOut(0, 4096));
    EXPECT_EQ(exact.aheadBytes(), TerminalSeam::kHoldLimitBytes);
    EXPECT_TRUE(exact.aligned()) << "exactly 1 MiB is still kept";

    exact.fromRelay(seamOut(0, 1));
    EXPECT_FALSE(exact.aligned());
    EXPECT_EQ(exact.aheadBytes(), 0);
    EXPECT_TRUE(exact.fromRelay(seamOut(0, 5)).isEmpty()) << "relay output is ignored until the fall-back";
    EXPECT_FALSE(exact.fallBack());
    EXPECT_EQ(exact.behind(), 0);
    EXPECT_TRUE(exact.aligned());

    TerminalSeam truncated = handedOver();
    truncated.fromRelay(seamOut(0, 2, true));
    EXPECT_FALSE(truncated.aligned()) << "a truncated relay frame while on the loopback";
}

TEST(TerminalSeamTest, ATruncatedRelayFrameEndsTheSkipping)
{
    TerminalSeam seam;
    seam.arm(QStringLiteral("H"));
    seam.fromLoopback(seamOut(0, 6));
    seam.fromRelay(seamSettled(R"({"handoff_ids":["H"]})"));
    ASSERT_TRUE(seam.fallBack());
    EXPECT_EQ(seam.behind(), 6) << "an aligned fall-back goes on skipping what the loopback painted";
    EXPECT_TRUE(seam.fromRelay(seamOut(0, 4)).isEmpty());
    EXPECT_EQ(seam.fromRelay(seamOut(9, 3, true)), QList<SeamFrame>{seamOut(9, 3, true)});
    EXPECT_EQ(seam.behind(), 0);
}

TEST(TerminalSeamTest, CountsBytesFromTheBase64Padding)
{
    EXPECT_EQ(TerminalSeam::byteLength(QStringLiteral("YWJjZA==")), 4);
    EXPECT_EQ(TerminalSeam::byteLength(QStringLiteral("YWJjZGU=")), 5);
    EXPECT_EQ(TerminalSeam::byteLength(QStringLiteral("YWJjZGVm")), 6);
    EXPECT_EQ(TerminalSeam::byteLength(QString()), 0);
}

} // namespace
} // namespace tolvik
