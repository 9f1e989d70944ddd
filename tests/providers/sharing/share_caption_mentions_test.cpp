#include "providers/sharing/share_caption_mentions.h"

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/composer/message_attachments.h"
#include "models/search/search_result.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tolvik {

namespace {


std::pair<QString, QList<MessageMention>> sayHiToAnn(ShareCaptionMentions& caption)
{
    caption.setValue(QStringLiteral("Say hi @an"));
    caption.insert(QStringLiteral("u1"), QStringLiteral("Ann"));
    return caption.serialize();
}

ChatParticipant captionRosterPerson(const char* id, const char* name, const char* kind = "human")
{
    ChatParticipant participant;
    participant.id = QString::fromUtf8(id);
    participant.name = QString::fromUtf8(name);
    participant.actorKind = QString::fromUtf8(kind);
    return participant;
}

SearchResult captionSearchedPerson(const char* id, const char* title, const char* kind = "human", bool seatable = true)
{
    SearchResult result;
    result.entityId = QString::fromUtf8(id);
    result.title = QString::fromUtf8(title);
    SearchResultActor actor;
    actor.id = QString::fromUtf8(id);
    actor.kind = QString::fromUtf8(kind);
    actor.seatable = seatable;
    result.actor = actor;
    return result;
}

// Room a: me, Ann, Bo, an agent. Room b: Bo, Cy, Ann. Thread t: Ann only.
ShareMentionRosters captionRosters()
{
    return {
        {QStringLiteral("a"),
         {captionRosterPerson("me", "Me"), captionRosterPerson("ann", "Ann"), captionRosterPerson("bo", "Bo"),
          captionRosterPerson("bot", "Bot", "agent")}},
        {QStringLiteral("b"),
         {captionRosterPerson("bo", "Bo"), captionRosterPerson("cy", "Cy"), captionRosterPerson("ann", "Ann")}},
        {QStringLiteral("t"), {captionRosterPerson("ann", "Ann")}},
    };
}

} // namespace

TEST(ShareCaptionMentions, QueryAtTheCursor)
{
    struct Case
    {
        const char* text;
        int cursor;
        std::optional<QString> query;
    };
    const Case cases[] = {
        {"Say hi @an", 10, QStringLiteral("an")},
        {"hi @", 4, QString()},
        {"hi @an ", 7, std::nullopt},
        {"@@an", 4, std::nullopt},
        {"@[x", 3, std::nullopt},
        {"hi @an there", 6, QStringLiteral("an")},
        {"hi @an there", 5, QStringLiteral("a")},
        {"mail a@b", 8, std::nullopt},
    };
    for (const Case& c : cases) {
        ShareCaptionMentions caption;
        caption.setValue(QString::fromUtf8(c.text), c.cursor, c.cursor);
        EXPECT_EQ(caption.query(), c.query) << c.text << " at " << c.cursor;
    }

    ShareCaptionMentions selected;
    selected.setValue(QStringLiteral("hi @an"), 4, 6);
    EXPECT_FALSE(selected.query()) << "a selection is no query";
}

// The caption follows the composers' rule: a name the open picker shows keeps it over a space.
TEST(ShareCaptionMentions, AShownNameKeepsTheQueryOverASpace)
{
    ShareCaptionMentions caption;
    caption.setValue(QStringLiteral("hi @ann"));
    ASSERT_EQ(caption.query(), std::optional<QString>(QStringLiteral("ann")));
    caption.setShownNames({QStringLiteral("Ann Lee"), QStringLiteral("Bo")});
    caption.setValue(QStringLiteral("hi @ann l"));
    EXPECT_EQ(caption.query(), std::optional<QString>(QStringLiteral("ann l")));
    caption.setValue(QStringLiteral("hi @ann x"));
    EXPECT_EQ(caption.query(), std::nullopt) << "no shown name holds it";
    caption.setShownNames({});
    caption.setValue(QStringLiteral("hi @ann l"));
    EXPECT_EQ(caption.query(), std::nullopt) << "a closed picker does not follow a space";
}

TEST(ShareCaptionMentions, InsertingReplacesTheQueryAndKeepsThePick)
{
    ShareCaptionMentions caption;
    QSignalSpy changed(&caption, &ShareCaptionMentions::valueChanged);
    const auto [text, mentions] = sayHiToAnn(caption);

    EXPECT_EQ(caption.text(), QStringLiteral("Say hi @Ann "));
    EXPECT_EQ(caption.selectionStart(), 12);
    EXPECT_EQ(caption.selectionEnd(), 12);
    ASSERT_EQ(caption.picks().size(), 1);
    EXPECT_EQ(caption.picks()[0], (ShareCaptionPick{QStringLiteral("u1"), QStringLiteral("Ann"), 7, 11}));
    EXPECT_GE(changed.count(), 2);

    EXPECT_EQ(text, QStringLiteral("Say hi @[user:u1:Ann] "));
    ASSERT_EQ(mentions.size(), 1);
    EXPECT_EQ(mentions[0].userId(), QStringLiteral("u1"));
    EXPECT_EQ(mentions[0].username(), QStringLiteral("Ann"));
    EXPECT_EQ(mentions[0].start(), 7);
    EXPECT_EQ(mentions[0].end(), 21);
    EXPECT_EQ(caption.text(), QStringLiteral("Say hi @Ann ")) << "serializing leaves the caption";

    // The cursor on either edge of the mention, or inside it, is no query.
    for (int cursor : {7, 9, 11}) {
        caption.setCursor(cursor);
        EXPECT_FALSE(caption.query()) << cursor;
    }

    // Without a query nothing is inserted.
    caption.setCursor(12);
    caption.insert(QStringLiteral("u2"), QStringLiteral("Bo"));
    EXPECT_EQ(caption.text(), QStringLiteral("Say hi @Ann "));
    EXPECT_EQ(caption.picks().size(), 1);
}

TEST(ShareCaptionMentions, PicksFollowEdits)
{
    struct Case
    {
        const char* name;
        QString edited; // the caption "Say hi @Ann " after one edit
        std::optional<qsizetype> pickStart;
    };
    const Case cases[] = {
        {"a letter right after the name", QStringLiteral("Say hi @Anna "), std::nullopt},
        {"a letter of another script right after the name", QStringLiteral("Say hi @Ann\u00e4 "), std::nullopt},
        {"a digit right after the name", QStringLiteral("Say hi @Ann2 "), std::nullopt},
        {"a comma right after the name", QStringLiteral("Say hi @Ann, "), 7},
        {"a letter deleted inside", QStringLiteral("Say hi @An "), std::nullopt},
        {"text typed before", QStringLiteral("Oh, say hi @Ann "), 11},
        {"text deleted before", QStringLiteral("hi @Ann "), 3},
        {"text typed after", QStringLiteral("Say hi @Ann today"), 7},
        {"the at sign deleted", QStringLiteral("Say hi Ann "), std::nullopt},
    };
    for (const Case& c : cases) {
        ShareCaptionMentions caption;
        sayHiToAnn(caption);
        caption.setValue(c.edited);
        if (!c.pickStart) {
            EXPECT_TRUE(caption.picks().isEmpty()) << c.name;
            EXPECT_EQ(caption.serialize().first, c.edited) << c.name << ": sent as plain text";
            EXPECT_TRUE(caption.serialize().second.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(caption.picks().size(), 1) << c.name;
        EXPECT_EQ(caption.picks()[0].start, *c.pickStart) << c.name;
        const auto [text, mentions] = caption.serialize();
        ASSERT_EQ(mentions.size(), 1) << c.name;
        EXPECT_EQ(mentions[0].start(), *c.pickStart) << c.name;
        EXPECT_EQ(text.mid(mentions[0].start(), mentions[0].end() - mentions[0].start()),
                  QStringLiteral("@[user:u1:Ann]"))
            << c.name;
    }
}

TEST(ShareCaptionMentions, TwoMentionsShiftWhenAnEarlierOneIsInserted)
{
    ShareCaptionMentions caption;
    caption.setValue(QStringLiteral("@b"));
    caption.insert(QStringLiteral("u2"), QStringLiteral("Bo"));
    // Go back to the start and mention Ann before Bo, a key at a time.
    caption.setValue(QStringLiteral(" @Bo "), 0, 0);
    caption.setValue(QStringLiteral("@ @Bo "), 1, 1);
    caption.setValue(QStringLiteral("@a @Bo "), 2, 2);
    caption.insert(QStringLiteral("u1"), QStringLiteral("Ann"));
    EXPECT_EQ(caption.text(), QStringLiteral("@Ann  @Bo "));
    ASSERT_EQ(caption.picks().size(), 2);
    EXPECT_EQ(caption.picks()[0], (ShareCaptionPick{QStringLiteral("u1"), QStringLiteral("Ann"), 0, 4}));
    EXPECT_EQ(caption.picks()[1], (ShareCaptionPick{QStringLiteral("u2"), QStringLiteral("Bo"), 6, 9}));
    EXPECT_EQ(caption.serialize().first, QStringLiteral("@[user:u1:Ann]  @[user:u2:Bo] "));
}

TEST(ShareCaptionMentions, ChangedTargetsTurnMentionsIntoNames)
{
    ShareCaptionMentions caption;
    sayHiToAnn(caption);
    caption.setValue(QStringLiteral("Say hi @Ann and @b"));
    caption.insert(QStringLiteral("u2"), QStringLiteral("Bo"));
    caption.setCursor(3);
    caption.clearForChangedTargets();
    EXPECT_EQ(caption.text(), QStringLiteral("Say hi Ann and Bo "));
    EXPECT_EQ(caption.selectionStart(), caption.text().size());
    EXPECT_EQ(caption.selectionEnd(), caption.text().size());
    EXPECT_TRUE(caption.picks().isEmpty());
    // The names are now plain text and stay so through later edits.
    caption.setValue(QStringLiteral("Say hi Ann and Bo!"));
    EXPECT_EQ(caption.serialize().first, QStringLiteral("Say hi Ann and Bo!"));

    ShareCaptionMentions unpicked;
    unpicked.setValue(QStringLiteral("hi @an there"), 3, 3);
    unpicked.clearForChangedTargets();
    EXPECT_EQ(unpicked.text(), QStringLiteral("hi @an there"));
    EXPECT_EQ(unpicked.selectionStart(), 3) << "a caption without picks is left as it is";
}

TEST(ShareCaptionMentions, NamesAreEscapedInTokensAndSpansCountTheEscapes)
{
    ShareCaptionMentions caption;
    caption.setValue(QStringLiteral("hi @A"));
    caption.insert(QStringLiteral("u1"), QStringLiteral("Ann"));
    caption.setValue(QStringLiteral("hi @Ann and @A"));
    caption.insert(QStringLiteral("u2"), QStringLiteral("A:B"));
    caption.setValue(QStringLiteral("hi @Ann and @A:B!"));
    auto [text, mentions] = caption.serialize();
    EXPECT_EQ(text, QStringLiteral("hi @[user:u1:Ann] and @[user:u2:A\\:B]!"));
    ASSERT_EQ(mentions.size(), 2);
    EXPECT_EQ(std::pair(mentions[0].start(), mentions[0].end()), std::pair(qint64(3), qint64(17)));
    EXPECT_EQ(std::pair(mentions[1].start(), mentions[1].end()), std::pair(qint64(22), qint64(37)));

    ShareCaptionMentions odd;
    odd.setValue(QStringLiteral("@x"));
    odd.insert(QStringLiteral("id:9"), QStringLiteral("R]\\x"));
    std::tie(text, mentions) = odd.serialize();
    EXPECT_EQ(text, QStringLiteral("@[user:id\\:9:R\\]\\\\x] "));
    ASSERT_EQ(mentions.size(), 1);
    EXPECT_EQ(mentions[0].end(), text.size() - 1);
    EXPECT_EQ(mentions[0].userId(), QStringLiteral("id:9")) << "the span keeps the plain id";
}

TEST(ShareCaptionMentionCandidates, LoneAtSignOffersCommonMembers)
{
    const ShareMentionRosters rosters = captionRosters();
    const QString me = QStringLiteral("me");
    EXPECT_EQ(shareRosterMentionCandidates({QStringLiteral("a")}, rosters, me),
              (QList<ShareMentionCandidate>{{0, QStringLiteral("ann"), QStringLiteral("Ann")},
                                            {0, QStringLiteral("bo"), QStringLiteral("Bo")}}));
    EXPECT_EQ(shareRosterMentionCandidates({QStringLiteral("a"), QStringLiteral("b")}, rosters, me),
              (QList<ShareMentionCandidate>{{0, QStringLiteral("ann"), QStringLiteral("Ann")},
                                            {0, QStringLiteral("bo"), QStringLiteral("Bo")}}))
        << "first chat's roster order; Cy is not in a";
    EXPECT_FALSE(shareRosterMentionCandidates({QStringLiteral("a"), QStringLiteral("gone")}, rosters, me))
        << "a chat without a roster fails the load";
}

TEST(ShareCaptionMentionCandidates, SearchesAreMergedOverTheChosenChats)
{
    const ShareMentionRosters rosters = captionRosters();
    const QString me = QStringLiteral("me");
    const QList<SearchResult> found = {
        captionSearchedPerson("me", "Me"),       captionSearchedPerson("zed", "Zed"),
        captionSearchedPerson("ann", "Ann A."),  captionSearchedPerson("bot", "Bot", "agent"),
        captionSearchedPerson("eve", "Eve", "human", false), captionSearchedPerson("cy", "Cy"),
    };
    struct Case
    {
        const char* name;
        QStringList targets;
        bool thread;
        QList<ShareMentionCandidate> expected;
    };
    const Case cases[] = {
        {"one ordinary chat offers outsiders to add",
         {QStringLiteral("a")},
         false,
         {{1, QStringLiteral("zed"), QStringLiteral("Zed")},
          {0, QStringLiteral("ann"), QStringLiteral("Ann A.")},
          {1, QStringLiteral("cy"), QStringLiteral("Cy")}}},
        {"a thread offers members only", {QStringLiteral("t")}, true, {{0, QStringLiteral("ann"), QStringLiteral("Ann A.")}}},
        {"two chats offer who is in both",
         {QStringLiteral("a"), QStringLiteral("b")},
         false,
         {{0, QStringLiteral("ann"), QStringLiteral("Ann A.")}}},
    };
    for (const Case& c : cases) {
        QList<QList<SearchResult>> searches;
        for (qsizetype i = 0; i < c.targets.size(); ++i)
            searches.append(found);
        EXPECT_EQ(mergeShareMentionSearches(c.targets, searches, rosters, me, c.thread), c.expected) << c.name;
    }
    EXPECT_FALSE(mergeShareMentionSearches({QStringLiteral("gone")}, {found}, rosters, me, false));
}

} // namespace tolvik
