#include "utils/format/relative_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tolvik {
namespace {

TEST(RelativeTime, StepsFromJustNowToAShortDate)
{
    const QTimeZone previousZone = localTimeZone();
    setLocalTimeZoneForTesting(QTimeZone("Asia/Tokyo"));
    const Instant now = Instant::fromSeconds(1714557600); // 2024-05-01T10:00:00Z
    struct Case
    {
        qint64 secondsAgo;
        const char* text;
    };
    const Case cases[] = {
        {0, "Just now"},        {59, "Just now"},      {60, "1m ago"},
        {3599, "59m ago"},      {3600, "1h ago"},      {86399, "23h ago"},
        {86400, "1d ago"},      {6 * 86400 + 5, "6d ago"},
        {7 * 86400, "Apr 24"}, // 2024-04-24T10:00Z is 19:00 in Tokyo
        {7 * 86400 + 11 * 3600, "Apr 24"}, // still Apr 24 in Tokyo, Apr 23 in UTC
        {7 * 86400 + 19 * 3600 + 1, "Apr 23"}, // a second before midnight in Tokyo
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatRelativeTime(now.plusMicros(-c.secondsAgo * 1'000'000), now), QString::fromLatin1(c.text))
            << c.secondsAgo;
    setLocalTimeZoneForTesting(previousZone);
}

} // namespace
} // namespace tolvik
