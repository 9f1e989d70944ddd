#include "core/chat/entity_mention.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(EntityMentionParser, FindsTokensWithOffsetsAndKinds)
{
    const auto mentions = EntityMentionParser::parse(QStringLiteral("see @[Doc:ab-1:Spec] @[para:p9]"));
    ASSERT_EQ(mentions.size(), 2);
    EXPECT_EQ(mentions[0], (EntityMention{QStringLiteral("ab-1"), EntityType::document, QStringLiteral("Spec"), 4, 20}));
    EXPECT_EQ(mentions[1].type, EntityType::paragraph);
    EXPECT_EQ(mentions[1].entityId, QStringLiteral("p9"));
    EXPECT_EQ(mentions[1].title, std::nullopt);
    EXPECT_EQ(mentions[1].start, 21);
    EXPECT_EQ(mentions[1].end, 31);

    const auto side = EntityMentionParser::parse(QStringLiteral("@[TASK:t1]@[subtask:s_2:Fix it]"));
    ASSERT_EQ(side.size(), 2);
    EXPECT_EQ(side[0].type, EntityType::task);
    EXPECT_EQ(side[1].type, EntityType::subtask);
    EXPECT_EQ(side[1].title, QStringLiteral("Fix it"));
}

TEST(EntityMentionParser, NonTokensStayText)
{
    for (const char* text : {"@[task:has space]", "@[goal:g1]", "@[task:]", "[task:t1]", "@[task:t1"})
        EXPECT_TRUE(EntityMentionParser::parse(QString::fromLatin1(text)).isEmpty()) << text;
}

TEST(EntityMentionParser, BuiltTokensParseBack)
{
    struct Case
    {
        QString title;
        std::optional<QString> parsedTitle;
        QString token;
    };
    const Case cases[] = {
        {QStringLiteral("Spec"), QStringLiteral("Spec"), QStringLiteral("@[document:d-1:Spec]")},
        // A token needs a label.
        {QString(), QStringLiteral("Untitled"), QStringLiteral("@[document:d-1:Untitled]")},
        // The one token format escapes what would end a field early.
        {QStringLiteral("a]b"), QStringLiteral("a]b"), QStringLiteral("@[document:d-1:a\\]b]")},
        {QStringLiteral("]"), QStringLiteral("]"), QStringLiteral("@[document:d-1:\\]]")},
        {QStringLiteral("x:y\\z"), QStringLiteral("x:y\\z"), QStringLiteral("@[document:d-1:x\\:y\\\\z]")},
    };
    for (const Case& c : cases) {
        const QString token = EntityMentionParser::buildMentionString(EntityType::document, QStringLiteral("d-1"), c.title);
        EXPECT_EQ(token, c.token);
        const auto parsed = EntityMentionParser::parse(token);
        ASSERT_EQ(parsed.size(), 1);
        EXPECT_EQ(parsed[0].entityId, QStringLiteral("d-1"));
        EXPECT_EQ(parsed[0].title, c.parsedTitle);
        EXPECT_EQ(parsed[0].end, token.size());
    }
}

TEST(EntityMentionParser, OlderUnescapedTokensStillParse)
{
    // Written before escaping: "]" dropped from the title, ":" left as it was.
    const auto mentions = EntityMentionParser::parse(QStringLiteral("@[task:t-1:Plan: phase ab] and @[doc:d_2]"));
    ASSERT_EQ(mentions.size(), 2);
    EXPECT_EQ(mentions[0], (EntityMention{QStringLiteral("t-1"), EntityType::task, QStringLiteral("Plan: phase ab"), 0, 26}));
    EXPECT_EQ(mentions[1].entityId, QStringLiteral("d_2"));
    EXPECT_EQ(mentions[1].type, EntityType::document);
    EXPECT_EQ(mentions[1].title, std::nullopt);
}

TEST(EntityMention, JsonAndTypes)
{
    const EntityMention mention{QStringLiteral("t1"), EntityType::subtask, std::nullopt, 0, 10};
    EXPECT_EQ(toJsonString(mention.toJson()),
              QStringLiteral(R"({"entity_id":"t1","type":"subtask","title":null,"start":0,"end":10})"));
    EXPECT_EQ(entityTypeFromWire(QStringLiteral("paragraph")), EntityType::paragraph);
    EXPECT_EQ(entityTypeFromWire(QStringLiteral("doc")), EntityType::task);
}

} // namespace tolvik
