#include "models/meeting_capture/speaking_span.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

// Minutes after 10:00 on an arbitrary day.
Instant speakingAt(int minutes)
{
    return Instant::fromSeconds(1893492000).plusMillis(qint64(minutes) * 60'000);
}

SpeakingSpan speakingSpan(const char* name, int from, int to)
{
    return SpeakingSpan{QString::fromUtf8(name), speakingAt(from), speakingAt(to)};
}

TEST(SpeakingSpanTest, MergesEachSpeakersOverlappingAndTouchingSpans)
{
    struct Case
    {
        const char* what;
        QList<SpeakingSpan> in;
        QList<SpeakingSpan> out;
    };
    const Case cases[] = {
        {"touching spans join", {speakingSpan("Ada", 0, 5), speakingSpan("Ada", 5, 7)}, {speakingSpan("Ada", 0, 7)}},
        {"a gap keeps them apart",
         {speakingSpan("Ada", 0, 5), speakingSpan("Ada", 6, 7)},
         {speakingSpan("Ada", 0, 5), speakingSpan("Ada", 6, 7)}},
        {"a span inside an earlier one goes", {speakingSpan("Ada", 0, 10), speakingSpan("Ada", 2, 3)}, {speakingSpan("Ada", 0, 10)}},
        {"unsorted input is sorted first",
         {speakingSpan("Ada", 4, 9), speakingSpan("Bo", 1, 2), speakingSpan("Ada", 0, 5)},
         {speakingSpan("Ada", 0, 9), speakingSpan("Bo", 1, 2)}},
        {"other speakers never merge",
         {speakingSpan("Ada", 0, 5), speakingSpan("Bo", 1, 6), speakingSpan("Ada", 3, 8)},
         {speakingSpan("Ada", 0, 8), speakingSpan("Bo", 1, 6)}},
        // Bo between Ada's two spans must not hide Ada's earlier span from the second.
        {"a speaker's last span, not the list's",
         {speakingSpan("Ada", 0, 5), speakingSpan("Bo", 2, 3), speakingSpan("Bo", 6, 7), speakingSpan("Ada", 4, 9)},
         {speakingSpan("Ada", 0, 9), speakingSpan("Bo", 2, 3), speakingSpan("Bo", 6, 7)}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakingSpan::merged(c.in), c.out) << c.what;
}

TEST(SpeakingSpanTest, MergedKeepsTheLatestFiveThousand)
{
    QList<SpeakingSpan> spans;
    // Given newest first, so the cap has to follow the sort, not the input order.
    for (int i = SpeakingSpan::kMaxMerged; i >= 0; --i)
        spans.append(SpeakingSpan{QStringLiteral("Ada"), Instant::fromSeconds(i * 10), Instant::fromSeconds(i * 10 + 1)});
    const QList<SpeakingSpan> merged = SpeakingSpan::merged(spans);
    ASSERT_EQ(merged.size(), SpeakingSpan::kMaxMerged);
    EXPECT_EQ(merged.front().start, Instant::fromSeconds(10));
    EXPECT_EQ(merged.back().start, Instant::fromSeconds(SpeakingSpan::kMaxMerged * 10));
}

} // namespace

} // namespace tolvik
