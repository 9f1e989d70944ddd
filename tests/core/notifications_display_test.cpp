#include "core/notifications/chat_notification_display.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(ChatNotificationDisplayTest, MediaLabelsIgnoreCaseAndFallBackToAttachment)
{
    const std::pair<const char*, const char*> cases[] = {
        {"image", "📷 Photo"},         {"IMAGE", "📷 Photo"}, {"Video", "🎥 Video"},
        {"audio", "🎤 Voice message"}, {"VOICE", "🎤 Voice message"}, {"poll", "📊 Poll"},
        {"file", "📎 Attachment"},     {"", "📎 Attachment"},
    };
    for (const auto& [type, label] : cases)
        EXPECT_EQ(ChatNotificationDisplay::mediaLabel(QString::fromUtf8(type)), QString::fromUtf8(label)) << type;
}

TEST(ChatNotificationDisplayTest, LiveEnoughWithinThirtySecondsEitherSide)
{
    const Instant start = Instant::fromMillis(1'700'000'000'000);
    const Instant now = start.plusMillis(60'000);
    EXPECT_TRUE(isLiveEnoughToNotify(start.plusMillis(-30'000), start, now));
    EXPECT_FALSE(isLiveEnoughToNotify(start.plusMillis(-30'001), start, now));
    EXPECT_TRUE(isLiveEnoughToNotify(now.plusMillis(30'000), start, now));
    EXPECT_FALSE(isLiveEnoughToNotify(now.plusMillis(30'001), start, now));
}

} // namespace
} // namespace tolvik
