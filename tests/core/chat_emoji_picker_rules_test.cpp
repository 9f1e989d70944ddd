#include "core/chat/emoji_picker_rules.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(EmojiPickerRules, SearchMatchesEveryWordOfTheUnicodeName)
{
    const QStringList emojis{QStringLiteral("😀"), QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("💔"),
                             QStringLiteral("🔥")};
    EXPECT_EQ(emojiSearchName(QStringLiteral("👍")), QStringLiteral("thumbs up sign"));
    struct Case
    {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"", emojis},
        {"   ", emojis},
        {"heart", {QStringLiteral("❤️"), QStringLiteral("💔")}},
        {" BROKEN heart ", {QStringLiteral("💔")}},
        {"thumbs up", {QStringLiteral("👍")}},
        {"up thumbs", {QStringLiteral("👍")}},
        {"fire", {QStringLiteral("🔥")}},
        {"zebra", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchEmojis(emojis, QString::fromUtf8(c.query)), c.expected) << c.query;
}

TEST(EmojiPickerRules, SkinTonesGoOnlyWhereTheyApply)
{
    struct Case
    {
        QString emoji;
        int tone;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("👍"), 3, QStringLiteral("👍🏽")},
        {QStringLiteral("👍"), 1, QStringLiteral("👍🏻")},
        {QStringLiteral("👍"), 5, QStringLiteral("👍🏿")},
        // The variation selector gives way to the modifier.
        {QStringLiteral("✌️"), 2, QStringLiteral("✌🏼")},
        {QStringLiteral("✋"), 4, QStringLiteral("✋🏾")},
        {QStringLiteral("👍"), 0, QStringLiteral("👍")},
        {QStringLiteral("👍"), 6, QStringLiteral("👍")},
        {QStringLiteral("👍"), -1, QStringLiteral("👍")},
        {QStringLiteral("😀"), 3, QStringLiteral("😀")},
        {QStringLiteral("❤️"), 3, QStringLiteral("❤️")},
        {QString(), 3, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emojiWithSkinTone(c.emoji, c.tone), c.expected) << c.emoji.toStdString() << " tone " << c.tone;
    EXPECT_TRUE(emojiTakesSkinTone(QStringLiteral("👋")));
    EXPECT_FALSE(emojiTakesSkinTone(QStringLiteral("🔥")));
}

TEST(EmojiPickerRules, RecentlyUsedMovesToTheFrontOnceWithinTheCap)
{
    QStringList recents;
    recents = recordRecentEmoji(recents, QStringLiteral("😀"), 3);
    recents = recordRecentEmoji(recents, QStringLiteral("👍"), 3);
    recents = recordRecentEmoji(recents, QStringLiteral("😀"), 3);
    EXPECT_EQ(recents, (QStringList{QStringLiteral("😀"), QStringLiteral("👍")}));
    recents = recordRecentEmoji(recents, QStringLiteral("🔥"), 3);
    recents = recordRecentEmoji(recents, QStringLiteral("❤️"), 3);
    EXPECT_EQ(recents, (QStringList{QStringLiteral("❤️"), QStringLiteral("🔥"), QStringLiteral("😀")}));
    EXPECT_EQ(recordRecentEmoji(recents, QString(), 3), recents);
}

} // namespace
} // namespace tolvik
