#include "core/chat/gap_detector.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(GapDetector, HolesBetweenObservedRunsOnly)
{
    GapDetector detector;
    EXPECT_TRUE(detector.detectGaps().isEmpty());
    for (qint64 seq : {1, 2, 3, 7, 8, 5})
        detector.observe(seq);
    EXPECT_EQ(detector.observedRanges(), (QList<SeqRange>{{1, 3}, {5, 5}, {7, 8}}));
    EXPECT_EQ(detector.detectGaps(), (QList<SeqRange>{{4, 4}, {6, 6}}));

    detector.observe(4);
    EXPECT_EQ(detector.detectGaps(), (QList<SeqRange>{{6, 6}}));
    detector.observe(4); // again: nothing changes
    EXPECT_EQ(detector.observedRanges(), (QList<SeqRange>{{1, 5}, {7, 8}}));
    detector.observe(6);
    EXPECT_TRUE(detector.detectGaps().isEmpty());
    EXPECT_EQ(detector.observedRanges(), (QList<SeqRange>{{1, 8}}));
}

TEST(GapDetector, RangesMergeWhateverOrderTheyArriveIn)
{
    GapDetector wide;
    wide.observeRange(10, 20);
    wide.observe(15);
    EXPECT_EQ(wide.observedRanges(), (QList<SeqRange>{{10, 20}}));

    GapDetector backwards;
    backwards.observe(100);
    backwards.observe(1);
    EXPECT_EQ(backwards.detectGaps(), (QList<SeqRange>{{2, 99}}));

    // One range spanning several runs folds them all; touching ranges join.
    GapDetector spans;
    for (qint64 seq : {1, 5, 9, 13})
        spans.observe(seq);
    spans.observeRange(4, 10);
    EXPECT_EQ(spans.observedRanges(), (QList<SeqRange>{{1, 1}, {4, 10}, {13, 13}}));
    spans.observeRange(11, 12);
    spans.observeRange(2, 3);
    EXPECT_EQ(spans.observedRanges(), (QList<SeqRange>{{1, 13}}));
}

} // namespace tolvik
