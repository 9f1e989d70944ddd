#include "models/chat/media/chat_media_index.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMediaIndex mediaIndexOfSize(int count, int current)
{
    ChatMediaIndex index;
    for (int i = 0; i < count; ++i) {
        ChatMediaItem item;
        item.messageId = QStringLiteral("m%1").arg(i);
        index.items.append(item);
    }
    index.initialIndex = current;
    return index;
}

TEST(ChatMediaIndex, SafeCurrentIndexStaysInsideTheList)
{
    struct Case
    {
        int count;
        int current;
        int expected;
    };
    const Case cases[] = {{5, 7, 4}, {5, 5, 4}, {5, -2, 0}, {5, 3, 3}, {0, 0, 0}, {0, 3, 0}, {1, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(mediaIndexOfSize(c.count, c.current).safeCurrentIndex(), c.expected)
            << c.count << " items at " << c.current;
}

TEST(ChatMediaIndex, ItemsAreTheSameByMessageIdAlone)
{
    ChatMediaItem a;
    a.messageId = QStringLiteral("m1");
    a.url = QStringLiteral("https://s/a.png");
    ChatMediaItem b = a;
    b.url = QStringLiteral("https://s/b.png");
    ChatMediaItem c = a;
    c.messageId = QStringLiteral("m2");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(chatMediaTypeText(ChatMediaType::video), QStringLiteral("ChatMediaType.video"));
}

} // namespace
} // namespace tolvik
