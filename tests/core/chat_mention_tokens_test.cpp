#include "core/chat/mention_tokens.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(MentionTokens, BuiltTokensParseBackUnchanged)
{
    const QString label = QStringLiteral("R&D] team: a\\b");
    const QString id = QStringLiteral("id:with:colons");
    const QString token = buildMentionToken(QStringLiteral("user"), id, label);
    EXPECT_EQ(token, QStringLiteral("@[user:id\\:with\\:colons:R&D\\] team\\: a\\\\b]"));
    const QString text = QStringLiteral("hi ") + token + QStringLiteral(" there");
    const QList<MentionToken> tokens = parseMentionTokens(text);
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens[0], (MentionToken{QStringLiteral("user"), id, label, 3, 3 + token.size()}));
    EXPECT_EQ(unescapeMentionField(escapeMentionField(label)), label);
    EXPECT_EQ(groupMentionToken(QStringLiteral("t1"), QStringLiteral("Ops")), QStringLiteral("@[group:t1:Ops]"));
}

TEST(MentionTokens, WhatIsNotAToken)
{
    for (const char* text : {"@[user::Bo]", "@[user:u1:]", "@[goal:g1:Goal]", "@[User:u1:Bo]", "@[user:u1]"}) {
        EXPECT_TRUE(parseMentionTokens(QString::fromUtf8(text)).isEmpty()) << text;
        EXPECT_EQ(cleanMentionTokens(QString::fromUtf8(text)), QString::fromUtf8(text)) << text;
    }
    const QList<MentionToken> adjacent = parseMentionTokens(QStringLiteral("@[task:t1:A]@[doc:d1:B]"));
    ASSERT_EQ(adjacent.size(), 2);
    EXPECT_EQ(adjacent[0].end, adjacent[1].start);
}

TEST(MentionTokens, Cleaning)
{
    struct Case
    {
        QString text;
        QString clean;
    };
    const Case cases[] = {
        {QStringLiteral("ask @[agent:a1:Wendo] about @[task:t1:Fix \\] bug]"), QStringLiteral("ask @Wendo about @Fix ] bug")},
        // Previews cut inside a label keep its start and the ellipsis.
        {QStringLiteral("hi @[user:u1:Alexan…"), QStringLiteral("hi @Alexan…")},
        // Cut inside the id: the partial token goes, the ellipsis stays.
        {QStringLiteral("hi @[user:u1…"), QStringLiteral("hi …")},
        // Cut before the kind's colon: kept as written.
        {QStringLiteral("hi @[us…"), QStringLiteral("hi @[us…")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanMentionTokens(c.text), c.clean) << c.text.toStdString();
}

TEST(MentionTokens, EveryoneAndGroups)
{
    for (const char* yes : {"@All hi", "hey @everyone", "@channel", "@[EVERYONE:Everyone:Everyone]"})
        EXPECT_TRUE(mentionsEveryone(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"x@allegro.com", "@allison", "@here", "@[here:here:here]", "@@all"})
        EXPECT_FALSE(mentionsEveryone(QString::fromUtf8(no))) << no;

    EXPECT_EQ(teamIdsIn(QStringLiteral("@[group:t1:Ops] and @[group:t2:Dev] and @[group:t1:Ops]")),
              (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    EXPECT_TRUE(broadcastMentionTokenRegex().match(QStringLiteral("@[Here::]")).hasMatch());
}

// Names with spaces: the query runs on over single spaces on one line, from an "@" that starts a word.
TEST(MentionTokens, SpacedQueryRunsOverTheSpacesOfAName)
{
    struct Case
    {
        QString text;
        qsizetype cursor;
        std::optional<QString> query;
    };
    const QString token = buildMentionToken(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Bo"));
    const Case cases[] = {
        {QStringLiteral("hi @My W"), 8, QStringLiteral("My W")},
        {QStringLiteral("hi @My "), 7, QStringLiteral("My ")},
        {QStringLiteral("@Demo User's Wen"), 16, QStringLiteral("Demo User's Wen")},
        {QStringLiteral("@Ada Lind then"), 9, QStringLiteral("Ada Lind")},
        {QStringLiteral("@bo"), 3, std::nullopt},            // no space: the plain query's
        {QStringLiteral("@My  W"), 6, std::nullopt},          // two spaces
        {QStringLiteral("@My\nW"), 5, std::nullopt},         // another line
        {QStringLiteral("@ My"), 4, std::nullopt},            // nothing before the space
        {QStringLiteral("mail@host is"), 12, std::nullopt},   // "@" inside a word
        {QStringLiteral("hi @@bo x"), 9, std::nullopt},
        {QStringLiteral("@a b c d e"), 10, std::nullopt},     // past the words a name has
        {token + QStringLiteral(" and x"), token.size() + 6, std::nullopt},
        {QStringLiteral("@My W"), 9, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spacedMentionQueryAt(c.text, c.cursor), c.query) << c.text.toStdString() << " at " << c.cursor;

    EXPECT_TRUE(mentionLabelMatches(QStringLiteral("My Wendo"), QStringLiteral("my w")));
    EXPECT_TRUE(mentionLabelMatches(QStringLiteral("Demo User's Wendo"), QStringLiteral("User's ")));
    EXPECT_FALSE(mentionLabelMatches(QStringLiteral("Ada Lind"), QStringLiteral("Ada hello")));
}

TEST(MentionTokens, QueryAtCursorAndReplacement)
{
    struct Case
    {
        QString text;
        qsizetype cursor;
        std::optional<QString> query;
    };
    const Case cases[] = {
        {QStringLiteral("hi @bo"), 6, QStringLiteral("bo")},
        {QStringLiteral("hi @bo "), 7, std::nullopt},
        {QStringLiteral("hi @"), 4, QString()},
        {QStringLiteral("@[us"), 4, std::nullopt},
        {QStringLiteral("@@bo"), 4, std::nullopt},
        {QStringLiteral("@bo"), 0, std::nullopt},
        {QStringLiteral("@bo"), 9, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mentionQueryAt(c.text, c.cursor), c.query) << c.text.toStdString() << " at " << c.cursor;

    const QString token = buildMentionToken(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Bo"));
    const auto replaced = replaceMentionQuery(QStringLiteral("ask @@b about it"), 7, token);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->text, QStringLiteral("ask ") + token + QStringLiteral("  about it"));
    EXPECT_EQ(replaced->cursor, 4 + token.size() + 1);
    EXPECT_EQ(replaceMentionQuery(QStringLiteral("no at sign"), 5, token), std::nullopt);
}

TEST(MentionTokens, CommentPayloads)
{
    const MentionPayloads payloads = mentionPayloadsFor(
        QStringLiteral("@[user:u1:Bo] @[document:d1:Spec] @[everyone:everyone:everyone] @[task:t1:Fix]"));
    ASSERT_EQ(payloads.personMentions.size(), 1u);
    EXPECT_EQ(payloads.personMentions[0]["user_id"], "u1");
    ASSERT_EQ(payloads.entityMentions.size(), 2u);
    EXPECT_EQ(payloads.entityMentions[0]["type"], "doc");
    EXPECT_EQ(payloads.entityMentions[1]["type"], "task");
    EXPECT_EQ(payloads.entityMentions[1]["title"], "Fix");
}

} // namespace tolvik
