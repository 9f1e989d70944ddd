#include "core/chat/entity_mention.h"
#include "core/chat/mention_tokens.h"
#include "models/chat/composer/people_mentions.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// MessageMention compares by identity; these compare what it says.
struct MentionFields
{
    QString userId;
    QString username;
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const MentionFields&) const = default;
};

void PrintTo(const MentionFields& m, std::ostream* os)
{
    *os << m.userId.toStdString() << "/" << m.username.toStdString() << "@" << m.start << "-" << m.end;
}

QList<MentionFields> peopleMentionFields(const QList<MessageMention>& mentions)
{
    QList<MentionFields> out;
    for (const MessageMention& m : mentions)
        out.append({m.userId(), m.username(), m.start(), m.end()});
    return out;
}

ChatParticipant peopleMentionPerson(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

const QList<ChatParticipant>& annAndAnnLee()
{
    static const QList<ChatParticipant> people = {peopleMentionPerson(QStringLiteral("u1"), QStringLiteral("Ann")),
                                                  peopleMentionPerson(QStringLiteral("u2"), QStringLiteral("Ann Lee")),
                                                  peopleMentionPerson(QStringLiteral("u0"), QString())};
    return people;
}

} // namespace

TEST(PeopleMentions, FindsNamesOnlyBetweenBoundariesAndOutsideTokenRuns)
{
    const QString ann = QStringLiteral("Ann");
    const QString annLee = QStringLiteral("Ann Lee");
    struct Case
    {
        QString text;
        QList<MentionFields> expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("no one here"), {}},
        {QStringLiteral("@Ann Lee hi"), {{"u2", annLee, 0, 8}}},
        {QStringLiteral("@Ann hi"), {{"u1", ann, 0, 4}}},
        {QStringLiteral("@Ann, hi"), {}},
        {QStringLiteral("x@Ann"), {}},
        {QStringLiteral("@Annabel"), {}},
        {QStringLiteral("@ann"), {}},
        {QStringLiteral("@"), {}},
        {QStringLiteral("hi\t@Ann\n@Ann Lee"), {{"u1", ann, 3, 7}, {"u2", annLee, 8, 16}}},
        // An unclosed "@[" passes over its "@" only.
        {QStringLiteral("@[user:x:y @Ann"), {{"u1", ann, 11, 15}}},
        // Names inside a group or entity label are not people named.
        {QStringLiteral("@[group:g1:team @Ann] @Ann"), {{"u1", ann, 22, 26}}},
        {QStringLiteral("@[task:t1:see @Ann Lee]"), {}},
        // Existing person and agent tokens, escapes read back; other kinds give nothing.
        {QStringLiteral("@Ann @[user:u9:Bo\\:b] @[agent:a1:Helper] @[here:here:here]"),
         {{"u1", ann, 0, 4}, {"u9", QStringLiteral("Bo:b"), 5, 21}, {"a1", QStringLiteral("Helper"), 22, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(peopleMentionFields(parseMentionsFromContent(c.text, annAndAnnLee())), c.expected);
    }
}

TEST(PeopleMentions, SkipsATokenRunWithItsEscapes)
{
    EXPECT_EQ(skipMentionToken(QStringLiteral("@[a\\]b]x"), 0), 7);
    EXPECT_EQ(skipMentionToken(QStringLiteral("x@[a]"), 1), 5);
    EXPECT_EQ(skipMentionToken(QStringLiteral("@[abc\\"), 0), 1);
}

TEST(PeopleMentions, WritesTokensAndMovesEveryOffsetIntoTheNewText)
{
    const ComposerMentionPeople people{annAndAnnLee(), std::nullopt, QString()};
    struct Case
    {
        QString text;
        QString sent;
        QList<MentionFields> expected;
    };
    const QString ann = QStringLiteral("Ann");
    const QList<Case> cases = {
        {QStringLiteral("plain"), QStringLiteral("plain"), {}},
        {QStringLiteral("@Ann Lee hi"), QStringLiteral("@[user:u2:Ann Lee] hi"), {{"u2", QStringLiteral("Ann Lee"), 0, 18}}},
        // An emoji is two UTF-16 units.
        {QStringLiteral("😀 @Ann"), QStringLiteral("😀 @[user:u1:Ann]"), {{"u1", ann, 3, 17}}},
        // A token already there is copied as it stands, its entry shifted by the earlier token.
        {QStringLiteral("@Ann @[user:u9:Bo\\:b] x"), QStringLiteral("@[user:u1:Ann] @[user:u9:Bo\\:b] x"),
         {{"u1", ann, 0, 14}, {"u9", QStringLiteral("Bo:b"), 15, 31}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const MentionedText out = tokenizeComposerMentions(c.text, people, {});
        EXPECT_EQ(out.text, c.sent);
        EXPECT_EQ(peopleMentionFields(out.mentions), c.expected);
    }
}

TEST(PeopleMentions, EscapesNamesSoTheTokenReadsBackWhole)
{
    const ComposerMentionPeople people{{peopleMentionPerson(QStringLiteral("u:3"), QStringLiteral("a:b]"))}, {}, {}};
    const MentionedText out = tokenizeComposerMentions(QStringLiteral("@a:b] hi"), people, {});
    EXPECT_EQ(out.text, QStringLiteral("@[user:u\\:3:a\\:b\\]] hi"));
    const QList<MentionToken> read = parseMentionTokens(out.text);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].id, QStringLiteral("u:3"));
    EXPECT_EQ(read[0].label, QStringLiteral("a:b]"));
    EXPECT_EQ(read[0].end, out.mentions.at(0).end());

    // Entity titles are the token writer's too: a ":" in one reads back whole.
    const QString task = EntityMentionParser::buildMentionString(EntityType::task, QStringLiteral("t1"),
                                                                 QStringLiteral("Fix: login]"));
    const QList<EntityMention> entities = EntityMentionParser::parse(task + QStringLiteral(" @Ann"));
    ASSERT_EQ(entities.size(), 1);
    EXPECT_EQ(entities[0].title, QStringLiteral("Fix: login]"));
    EXPECT_EQ(entities[0].end, task.size());
}

TEST(PeopleMentions, KeepsTheReservedAssistantAsTypedAndDropsUnusableSpans)
{
    const QString text = QStringLiteral("@Ann @AI now");
    const QList<MessageMention> given = {MessageMention(QStringLiteral("ai-assistant"), QStringLiteral("AI"), 5, 8),
                                         MessageMention(QStringLiteral("u1"), QStringLiteral("Ann"), 0, 4),
                                         MessageMention(QStringLiteral("u2"), QStringLiteral("Ann Lee"), 2, 6),
                                         MessageMention(QStringLiteral("u3"), QStringLiteral("Far"), 9, 40)};
    const MentionedText out = tokenizePeopleMentions(text, given);
    EXPECT_EQ(out.text, QStringLiteral("@[user:u1:Ann] @AI now"));
    EXPECT_EQ(peopleMentionFields(out.mentions),
              (QList<MentionFields>{{"u1", QStringLiteral("Ann"), 0, 14}, {"ai-assistant", QStringLiteral("AI"), 15, 18}}));

    const QList<MessageMention> none;
    const MentionedText same = tokenizePeopleMentions(text, none);
    EXPECT_EQ(same.text, text);
    EXPECT_TRUE(same.mentions.isEmpty());
}

TEST(PeopleMentions, PickedPeopleCountWhileTheirNameStandsInTheText)
{
    const ComposerMentionPeople people{annAndAnnLee(), std::nullopt, QString()};
    const QList<ChatParticipant> picked = {peopleMentionPerson(QStringLiteral("z1"), QStringLiteral("Zed Outsider"))};

    const MentionedText kept = tokenizeComposerMentions(QStringLiteral("ask @Zed Outsider"), people, picked);
    EXPECT_EQ(kept.text, QStringLiteral("ask @[user:z1:Zed Outsider]"));
    ASSERT_EQ(kept.mentions.size(), 1);
    EXPECT_EQ(kept.mentions[0].userId(), QStringLiteral("z1"));

    const MentionedText gone = tokenizeComposerMentions(QStringLiteral("ask @Zed"), people, picked);
    EXPECT_EQ(gone.text, QStringLiteral("ask @Zed"));
    EXPECT_TRUE(gone.mentions.isEmpty());
}

TEST(PeopleMentions, TheOwnAssistantIsNamedEitherWayAndLabelledWithItsSharedName)
{
    ComposerMentionPeople people;
    people.participants = {peopleMentionPerson(QStringLiteral("u1"), QStringLiteral("Ann")),
                           peopleMentionPerson(QStringLiteral("a1"), QStringLiteral("Ann's Wendo"))};
    people.ownAssistant = peopleMentionPerson(QStringLiteral("a1"), QStringLiteral("Buddy"));
    people.sharedAssistantName = QStringLiteral("Ann's Wendo");

    const MentionedText out = tokenizeComposerMentions(
        QStringLiteral("@Buddy and @Ann's Wendo and @[agent:a1:Old] and @Ann"), people, {});
    EXPECT_EQ(out.text, QStringLiteral("@[user:a1:Ann's Wendo] and @[user:a1:Ann's Wendo] and @[agent:a1:Old] and "
                                       "@[user:u1:Ann]"));
    QStringList names;
    for (const MessageMention& m : out.mentions)
        names.append(m.username());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ann's Wendo"), QStringLiteral("Ann's Wendo"),
                                  QStringLiteral("Ann's Wendo"), QStringLiteral("Ann")}));

    // Not a member of the room: its private name is plain text.
    people.participants.removeLast();
    const MentionedText outside = tokenizeComposerMentions(QStringLiteral("@Buddy hi"), people, {});
    EXPECT_EQ(outside.text, QStringLiteral("@Buddy hi"));
    EXPECT_TRUE(outside.mentions.isEmpty());

    const QList<MessageMention> list = {MessageMention(QStringLiteral("a1"), QStringLiteral("Buddy"), 0, 6)};
    EXPECT_EQ(withSharedAssistantLabel(list, std::nullopt, QStringLiteral("X")), list);
}

} // namespace tolvik
