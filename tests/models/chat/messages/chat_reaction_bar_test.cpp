#include "models/chat/messages/reaction_bar.h"

#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

const QStringList kSixDefaults{QStringLiteral("👍"), QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F"), QStringLiteral("😂"),
                               QStringLiteral("😮"), QStringLiteral("🙏"), QStringLiteral("👏")};

QString listOf(int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items.append(QStringLiteral("\"e%1\"").arg(i));
    return u'[' + items.join(u',') + u']';
}

TEST(ReactionBarTest, StoredValuesThatAreNotAUsableListShowTheDefaults)
{
    EXPECT_EQ(reaction_bar::defaultEmojis(), kSixDefaults);
    const struct
    {
        std::optional<QString> stored;
        bool usable;
    } cases[] = {
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("[]"), false},
        {QStringLiteral("not json"), false},
        {QStringLiteral("{\"a\":\"b\"}"), false},
        {QStringLiteral("\"👍\""), false},
        {QStringLiteral("[\"👍\", 3]"), false},
        {QStringLiteral("[\"👍\", null]"), false},
        {listOf(25), false},
        {listOf(24), true},
        {QStringLiteral("[\"🔥\"]"), true},
    };
    for (const auto& c : cases) {
        const QStringList bar = reaction_bar::fromStored(c.stored);
        if (c.usable)
            EXPECT_NE(bar, kSixDefaults) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        else
            EXPECT_EQ(bar, kSixDefaults) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
    }
    EXPECT_EQ(reaction_bar::fromStored(QStringLiteral("[\"🔥\",\"👍\"]")),
              (QStringList{QStringLiteral("🔥"), QStringLiteral("👍")}));
    EXPECT_EQ(reaction_bar::fromStored(listOf(24)).size(), 24);
}

TEST(ReactionBarTest, AddingAppendsOnceAndNeverPastTwentyFour)
{
    const auto added = reaction_bar::withAdded(kSixDefaults, QStringLiteral("🔥"));
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, kSixDefaults + QStringList{QStringLiteral("🔥")});
    EXPECT_FALSE(reaction_bar::withAdded(kSixDefaults, QStringLiteral("😂")));
    EXPECT_FALSE(reaction_bar::withAdded(kSixDefaults, QString()));
    const QStringList full = reaction_bar::fromStored(listOf(24));
    EXPECT_FALSE(reaction_bar::withAdded(full, QStringLiteral("🔥")));
}

TEST(ReactionBarTest, ThePersistedBarRoundTripsAndARejectedOneRestartsFromTheDefaults)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    EXPECT_EQ(reaction_bar::load(prefs), kSixDefaults);

    EXPECT_TRUE(reaction_bar::addToPersisted(prefs, QStringLiteral("🔥")));
    EXPECT_FALSE(reaction_bar::addToPersisted(prefs, QStringLiteral("🔥")));
    const QStringList expected = kSixDefaults + QStringList{QStringLiteral("🔥")};
    EXPECT_EQ(reaction_bar::load(prefs), expected);
    // Kept verbatim, readable by a fresh store over the same file.
    ASSERT_TRUE(prefs.flush());
    Preferences reread{dir.filePath(QStringLiteral("prefs.json"))};
    EXPECT_EQ(reaction_bar::load(reread), expected);

    prefs.setString(reaction_bar::kPreferenceKey, QStringLiteral("[\"🔥\", 7]"));
    EXPECT_TRUE(reaction_bar::addToPersisted(prefs, QStringLiteral("🎉")));
    EXPECT_EQ(reaction_bar::load(prefs), kSixDefaults + QStringList{QStringLiteral("🎉")});
}

} // namespace
} // namespace tolvik
