#include "core/documents/live_editor_lru.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(LiveEditorLruTest, OnlyOpenDocumentsStayLiveMostRecentFirst)
{
    LiveEditorLru lru;
    const QStringList open{QStringLiteral("b"), QStringLiteral("d")};
    // Four touched in turn while only two stay open: those two.
    for (const char* id : {"a", "b", "c", "d"})
        lru.touch(open, QString::fromLatin1(id));
    EXPECT_EQ(lru.order(), (QStringList{"d", "b"}));
    EXPECT_EQ(lru.touch(open, std::nullopt), (QSet<QString>{"b", "d"}));

    // At most three; the least recently touched goes first.
    const QStringList four{"a", "b", "c", "d"};
    for (const char* id : {"a", "b", "c", "d"})
        lru.touch(four, QString::fromLatin1(id));
    EXPECT_EQ(lru.touch(four, QStringLiteral("b")), (QSet<QString>{"b", "d", "c"}));
    EXPECT_EQ(lru.order().first(), QStringLiteral("b"));

    // A closed document leaves at the next touch; a touched id that is not open is ignored.
    EXPECT_EQ(lru.touch({"b", "c"}, QStringLiteral("z")), (QSet<QString>{"b", "c"}));
    EXPECT_EQ(lru.order(), (QStringList{"b", "c"}));
}

TEST(LiveEditorLruTest, OpenIdsNeverTouchedAreNotLive)
{
    LiveEditorLru lru;
    EXPECT_TRUE(lru.touch({"a", "b"}, std::nullopt).isEmpty());
    EXPECT_EQ(lru.touch({"a", "b"}, QStringLiteral("a")), QSet<QString>{"a"});
}

} // namespace tolvik
