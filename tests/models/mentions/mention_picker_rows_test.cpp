#include "models/mentions/mention_picker_rows.h"

#include "support/test_participants.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolvik {
namespace {

Team pickerRowsGroup(const QString& id, const QString& name)
{
    Team team;
    team.id = id;
    team.name = name;
    return team;
}

Entity pickerRowsEntity(const QString& id, EntityType type, qint64 updatedSeconds, Json metadata = Json())
{
    Entity entity;
    entity.id = id;
    entity.type = type;
    entity.title = QStringLiteral("Title ") + id;
    entity.updatedAt = Instant::fromSeconds(updatedSeconds);
    if (!metadata.is_null())
        entity.metadata = metadata;
    return entity;
}

SearchResult pickerRowsHit(const QString& id, const QString& title, std::optional<bool> seatable = std::nullopt)
{
    SearchResult hit;
    hit.entityId = id;
    hit.title = title;
    hit.rawType = QStringLiteral("human");
    SearchResultActor actor;
    actor.id = id;
    actor.kind = QStringLiteral("human");
    actor.seatable = seatable;
    hit.actor = actor;
    return hit;
}

QStringList pickerRowsLabels(const QList<MentionRow>& rows)
{
    QStringList out;
    for (const MentionRow& row : rows)
        out.append(row.selectable ? row.label : QLatin1Char('#') + row.label);
    return out;
}

MentionPickerInputs pickerRowsGroupRoom()
{
    MentionPickerInputs in;
    in.participants = {test::testParticipant(QStringLiteral("u-ann"), QStringLiteral("Ann Lee")),
                       test::testParticipant(QStringLiteral("a-bot"), QStringLiteral("Builder"), true),
                       test::testParticipant(QStringLiteral("u-bo"), QStringLiteral("Bo")),
                       test::testParticipant(QStringLiteral("a-own"), QStringLiteral("Wendo"), true)};
    in.ownAssistant = test::testParticipant(QStringLiteral("a-own"), QStringLiteral("Wendo"), true);
    in.broadcastAllowed = true;
    in.groups = {pickerRowsGroup(QStringLiteral("g1"), QStringLiteral("Design"))};
    in.seatedActorIds = {QStringLiteral("u-ann"), QStringLiteral("a-bot"), QStringLiteral("u-bo"),
                         QStringLiteral("a-own"), QStringLiteral("u-me")};
    return in;
}

} // namespace

TEST(MentionPickerRows, EmptyQueryListsTheOwnAssistantMembersGroupsThenBroadcasts)
{
    const QList<MentionRow> rows = buildMentionRows(pickerRowsGroupRoom());
    // People before agents among members; the own assistant leads and is not repeated.
    EXPECT_EQ(pickerRowsLabels(rows), (QStringList{"#People", "Wendo", "Ann Lee", "Bo", "Builder", "Design",
                                                   "everyone", "here"}));
    EXPECT_EQ(rows[2].personId, QStringLiteral("u-ann"));
    EXPECT_EQ(rows[4].personId, std::nullopt);
    EXPECT_EQ(rows[4].agentId, QString()); // not purpose-built
    EXPECT_EQ(rows[5].subtitle, QStringLiteral("Group"));
    EXPECT_EQ(rows[6].subtitle, QStringLiteral("Notify everyone in this chat"));
    EXPECT_EQ(rows[7].subtitle, QStringLiteral("Notify members who are online"));

    // With a query the broadcasts and groups come first.
    MentionPickerInputs typed = pickerRowsGroupRoom();
    typed.query = QStringLiteral("E");
    EXPECT_EQ(pickerRowsLabels(buildMentionRows(typed)),
              (QStringList{"#People", "everyone", "Design", "Wendo", "Ann Lee", "Builder"}));
}

TEST(MentionPickerRows, BroadcastRowsFollowTheirWordsAndTheRoom)
{
    struct Case
    {
        const char* query;
        bool everyone;
        bool here;
    };
    const Case cases[] = {{"al", true, false}, {"ch", true, false}, {"ev", true, false},
                          {"h", false, true},  {"x", false, false}, {"", true, true}};
    for (const Case& c : cases) {
        MentionPickerInputs in = pickerRowsGroupRoom();
        in.query = QString::fromLatin1(c.query);
        const QStringList labels = pickerRowsLabels(buildMentionRows(in));
        EXPECT_EQ(labels.contains(QStringLiteral("everyone")), c.everyone) << c.query;
        EXPECT_EQ(labels.contains(QStringLiteral("here")), c.here) << c.query;
    }
    MentionPickerInputs closed = pickerRowsGroupRoom();
    closed.broadcastAllowed = false;
    const QStringList labels = pickerRowsLabels(buildMentionRows(closed));
    EXPECT_FALSE(labels.contains(QStringLiteral("everyone")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Design")));
}

TEST(MentionPickerRows, SearchHitsRankWithoutHeadingsAndSkipWhoCannotBeSeated)
{
    MentionPickerInputs in = pickerRowsGroupRoom();
    in.query = QStringLiteral("zz");
    SearchResult doc;
    doc.entityId = QStringLiteral("d1");
    doc.title = QStringLiteral("Plan");
    doc.rawType = QStringLiteral("document");
    doc.navigationId = QStringLiteral("doc-1");
    SearchResult chat;
    chat.rawType = QStringLiteral("chat");
    chat.navigationId = QStringLiteral("r9");
    in.searchResults = QList<SearchResult>{
        pickerRowsHit(QStringLiteral("u-me"), QStringLiteral("Me"), true),            // the signed-in user
        pickerRowsHit(QStringLiteral("u-ann"), QStringLiteral("Ann Lee")),           // a member
        pickerRowsHit(QStringLiteral("u-out"), QStringLiteral("Outsider")),          // not seatable
        pickerRowsHit(QStringLiteral("u-new"), QStringLiteral("Newcomer"), true),    // seatable
        doc, chat};

    QList<MentionRow> rows = buildMentionRows(in);
    EXPECT_EQ(pickerRowsLabels(rows), (QStringList{"Ann Lee", "Plan"}));
    EXPECT_EQ(rows[1].choice.kind, MentionChoice::Kind::entity);
    EXPECT_EQ(rows[1].choice.entity.id, QStringLiteral("doc-1"));
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("Document"));
    EXPECT_EQ(rows[1].glyph, MentionGlyph::document);

    in.nonMembersAllowed = true;
    rows = buildMentionRows(in);
    EXPECT_EQ(pickerRowsLabels(rows), (QStringList{"Ann Lee", "Newcomer", "Plan"}));
    EXPECT_EQ(rows[1].choice.kind, MentionChoice::Kind::nonMember);
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("Not in this chat · added when you send"));
}

TEST(MentionPickerRows, TheRoomsAgentsAndTheOwnAssistantStayListedAsLettersNarrowThem)
{
    struct Case
    {
        const char* query;
        QList<SearchResult> hits;
        QStringList expected;
    };
    SearchResult builderHit = pickerRowsHit(QStringLiteral("a-bot"), QStringLiteral("Builder"));
    builderHit.actor->kind = QStringLiteral("agent");
    const Case cases[] = {
        // The search answers nothing for an agent it does not know: the room's own still shows.
        {"bu", {}, {"Builder"}},
        {"BUIL", {}, {"Builder"}},
        // Known to the search too: listed once, where the search ranks it.
        {"bu", {pickerRowsHit(QStringLiteral("u-bo"), QStringLiteral("Bo")), builderHit}, {"Bo", "Builder"}},
        // The own assistant keeps its own row, never doubled by the members' pass.
        {"wen", {}, {"Wendo"}},
        {"xyz", {}, {}},
    };
    for (const Case& c : cases) {
        MentionPickerInputs in = pickerRowsGroupRoom();
        in.broadcastAllowed = false;
        in.query = QString::fromLatin1(c.query);
        in.searchResults = c.hits;
        const QList<MentionRow> rows = buildMentionRows(in);
        EXPECT_EQ(pickerRowsLabels(rows), c.expected) << c.query;
        // A picked agent is a member choice, so the send names it.
        for (const MentionRow& row : rows)
            EXPECT_EQ(row.choice.kind, MentionChoice::Kind::participant) << c.query;
    }
}

TEST(MentionPickerRows, HighlightCountsSelectableRowsOnly)
{
    QList<MentionRow> rows = buildMentionRows(pickerRowsGroupRoom());
    EXPECT_EQ(highlightMentionRow(rows, 0), 7);
    EXPECT_FALSE(rows[0].highlighted); // the heading
    EXPECT_TRUE(rows[1].highlighted);
    highlightMentionRow(rows, 6);
    EXPECT_TRUE(rows[7].highlighted);
    EXPECT_FALSE(rows[1].highlighted);
}

TEST(MentionPickerRows, WithoutAQueryAtMostEightTasksAndEightDocumentsNewestFirst)
{
    MentionPickerInputs in;
    for (int i = 0; i < 10; ++i) {
        in.entities.append(pickerRowsEntity(QStringLiteral("t%1").arg(i), EntityType::task, 1000 + i));
        in.entities.append(pickerRowsEntity(QStringLiteral("d%1").arg(i), EntityType::document, 2000 - i));
    }
    QStringList labels = pickerRowsLabels(buildMentionRows(in));
    const QStringList expected = {"#Tasks",      "Title t9", "Title t8", "Title t7", "Title t6", "Title t5",
                                  "Title t4",    "Title t3", "Title t2", "#Documents", "Title d0", "Title d1",
                                  "Title d2",    "Title d3", "Title d4", "Title d5", "Title d6", "Title d7"};
    EXPECT_EQ(labels, expected);

    in.query = QStringLiteral("title");
    labels = pickerRowsLabels(buildMentionRows(in));
    EXPECT_EQ(labels.size(), 22); // two headings and every entity
}

TEST(MentionPickerRows, TasksNestUnderTheirMissionAndParentLoopsStillEnd)
{
    const QList<Entity> entities = {
        pickerRowsEntity(QStringLiteral("p"), EntityType::task, 1, Json{{"isProject", true}}),
        pickerRowsEntity(QStringLiteral("a"), EntityType::task, 1, Json{{"parentIds", {"p"}}}),
        pickerRowsEntity(QStringLiteral("a1"), EntityType::subtask, 1, Json{{"parentIds", {"a"}}}),
        pickerRowsEntity(QStringLiteral("x"), EntityType::subtask, 1, Json{{"parentIds", {"y"}}}),
        pickerRowsEntity(QStringLiteral("y"), EntityType::subtask, 1, Json{{"parentIds", {"x"}}}),
        pickerRowsEntity(QStringLiteral("o"), EntityType::subtask, 1, Json{{"parentIds", {"gone"}}}),
        pickerRowsEntity(QStringLiteral("top"), EntityType::task, 1),
        // A loop reached from a top-level task.
        pickerRowsEntity(QStringLiteral("l1"), EntityType::subtask, 1, Json{{"parentIds", {"top", "l2"}}}),
        pickerRowsEntity(QStringLiteral("l2"), EntityType::subtask, 1, Json{{"parentIds", {"l1"}}}),
    };
    const QList<MentionRow> rows = mentionEntityRows(entities);
    QStringList shape;
    for (const MentionRow& row : rows)
        shape.append(QStringLiteral("%1:%2:%3%4").arg(row.choice.entity.id).arg(row.depth).arg(*row.subtitle,
                                                                                              row.bold ? "!" : ""));
    // The loop x <-> y and the orphan o are offered once each, at the top level.
    EXPECT_EQ(shape, (QStringList{"p:0:Mission!", "a:1:Task", "a1:2:Subtask", "top:0:Task", "l1:1:Subtask",
                                  "l2:2:Subtask", "x:0:Subtask", "y:0:Subtask", "o:0:Subtask"}));

    // A task that is its own parent is still listed.
    const QList<MentionRow> self = mentionEntityRows(
        {pickerRowsEntity(QStringLiteral("s"), EntityType::subtask, 1, Json{{"parentIds", {"s"}}})});
    ASSERT_EQ(self.size(), 1);
    EXPECT_EQ(self[0].choice.entity.id, QStringLiteral("s"));
}

TEST(MentionPickerRows, EntityFilterMatchesTheWholeQueryOrEveryWord)
{
    Entity a = pickerRowsEntity(QStringLiteral("1"), EntityType::task, 1);
    a.title = QStringLiteral("Ship the Release notes");
    Entity b = pickerRowsEntity(QStringLiteral("2"), EntityType::document, 1);
    b.title = QStringLiteral("Release plan");
    const QList<Entity> all = {a, b};
    const auto ids = [&all](const char* query) {
        QStringList out;
        for (const Entity& e : filterMentionableEntities(all, QString::fromUtf8(query)))
            out.append(e.id);
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(ids("  "), QStringLiteral("1,2"));
    EXPECT_EQ(ids(" RELEASE "), QStringLiteral("1,2"));
    EXPECT_EQ(ids("notes ship"), QStringLiteral("1"));
    EXPECT_EQ(ids("plan ship"), QString());
}

TEST(MentionPickerRows, PhoneCardNeedsSixtyFourPoints)
{
    EXPECT_EQ(phoneMentionCardMaxHeight(100, 175), std::nullopt); // 63 left
    EXPECT_EQ(phoneMentionCardMaxHeight(100, 176), 64);
    EXPECT_EQ(phoneMentionCardMaxHeight(0, 900), 260);
}

// One rule for every composer with a picker: a space ends the "@" query unless a picker is open
// and one of its selectable rows still holds what is typed after the "@".
TEST(MentionPickerRows, APickerStaysOpenOverASpaceOnlyWhileAnOpenRowStillMatches)
{
    MentionRow heading;
    heading.label = QStringLiteral("Ada Team");
    heading.selectable = false;
    MentionRow ada;
    ada.label = QStringLiteral("Ada Lind");
    MentionRow wendo;
    wendo.label = QStringLiteral("Demo User's Wendo");
    const QList<MentionRow> open{heading, ada, wendo};
    const QList<MentionRow> headingOnly{heading};
    const struct
    {
        const char* text;
        const QList<MentionRow>* rows;
        std::optional<QString> query;
    } cases[] = {
        {"hi @ada", nullptr, QStringLiteral("ada")},
        {"hi @ada", &open, QStringLiteral("ada")},
        {"hi @ada l", &open, QStringLiteral("ada l")},
        {"hi @ada l", nullptr, std::nullopt},            // no picker open: the space ends it
        {"hi @ada x", &open, std::nullopt},              // no row holds the letters
        {"hi @ada t", &headingOnly, std::nullopt},       // a heading is no row to pick
        {"@demo user's w", &open, QStringLiteral("demo user's w")},
        {"hi @ada  l", &open, std::nullopt},             // two spaces
        {"hi @ada\nl", &open, std::nullopt},             // another line
        {"hi @[Ada](u:1) l", &open, std::nullopt},       // a finished mention
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(mentionPickerQueryAt(text, text.size(), c.rows), c.query) << c.text;
    }
    EXPECT_EQ(mentionPickerQueryAt(QStringLiteral("hi @ada"), -1, &open), std::nullopt);
}

} // namespace tolvik
