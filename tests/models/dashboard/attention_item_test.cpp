#include "models/dashboard/attention_item.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json attentionRow(Json extra = Json::object())
{
    Json row{{"id", "a1"}, {"source", "approval"}, {"kind", "decide"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

TEST(AttentionItemParse, RowsWithoutUsableIdKindOrSourceAreDropped)
{
    const struct
    {
        const char* name;
        Json row;
    } cases[] = {
        {"empty id", attentionRow({{"id", ""}})},
        {"missing id", Json{{"source", "approval"}, {"kind", "decide"}}},
        {"id not a string", attentionRow({{"id", 7}})},
        {"kind in another case", attentionRow({{"kind", "Decide"}})},
        {"unknown source", attentionRow({{"source", "askUser"}})},
        {"missing kind", Json{{"id", "a1"}, {"source", "approval"}}},
        {"not an object", Json::array({attentionRow()})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(AttentionItem::tryParse(c.row)) << c.name;
    const std::optional<AttentionItem> good = AttentionItem::tryParse(attentionRow({{"source", "ask_user"}}));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->source, AttentionSource::askUser);
    EXPECT_EQ(good->kind, AttentionKind::decide);
}

TEST(AttentionItemParse, BadValuesFallBackToTheirDefaults)
{
    const AttentionItem item = *AttentionItem::tryParse(attentionRow({
        {"state", "Later"},
        {"urgency", ""},
        {"blocking", "true"},
        {"suggestions", Json::array({" ", "word ", 3})},
        {"answers", Json::array({"not_mine", "x", "ask", "ask"})},
        {"picks", "ask"},
        {"home", {{"room_id", "r1"}, {"reader_count", 2.7}, {"is_direct", 1}}},
        {"created_at", ""},
        {"not_before", "soon"},
        {"raised_by", {{"name", "No id"}}},
        {"waits_on", Json::array({{{"id", "u1"}, {"name", "Ann"}}, {{"name", "nobody"}}, "u2"})},
        {"title", "**Ship** the   build"},
        {"said", ""},
    }));
    EXPECT_EQ(item.state, AttentionState::open);
    EXPECT_EQ(item.urgency, QStringLiteral("normal"));
    EXPECT_FALSE(item.blocking);
    EXPECT_EQ(item.suggestions, QStringList{QStringLiteral("word ")});
    EXPECT_EQ(item.answers, (QList<AnswerId>{AnswerId::notMine, AnswerId::ask, AnswerId::ask}));
    EXPECT_TRUE(item.picks.isEmpty());
    ASSERT_TRUE(item.home);
    EXPECT_EQ(item.home->readerCount, 2);
    EXPECT_FALSE(item.home->isDirect);
    EXPECT_FALSE(item.createdAt);
    EXPECT_FALSE(item.notBefore);
    EXPECT_FALSE(item.raisedBy);
    ASSERT_EQ(item.waitsOn.size(), 1);
    EXPECT_EQ(item.waitsOn[0].name, QStringLiteral("Ann"));
    EXPECT_EQ(item.title, QStringLiteral("Ship the build"));
    EXPECT_FALSE(item.said);

    EXPECT_EQ(AttentionItem::tryParse(attentionRow({{"home", {{"room_id", "r1"}, {"reader_count", "4"}}}}))->home->readerCount, 0);
    EXPECT_FALSE(AttentionItem::tryParse(attentionRow({{"home", {{"room_name", "Design"}}}}))->home);
    EXPECT_EQ(AttentionItem::tryParse(attentionRow({{"state", "waiting"}}))->state, AttentionState::waiting);
    EXPECT_EQ(AttentionItem::tryParse(attentionRow())->state, AttentionState::open);
}

TEST(AttentionItemParse, NestedRecordsReadTheirOwnRules)
{
    const AttentionItem item = *AttentionItem::tryParse(attentionRow({
        {"summary", {{"happened", "h"}, {"stands", "s"}, {"needs", "n"}, {"by", "wendo"}}},
        {"excerpt",
         Json::array({{{"text", "no id"}},
                      {{"id", "m1"},
                       {"actor", {{"id", "u1"}, {"name", "Ann"}, {"avatar_url", ""}}},
                       {"text", "see this"},
                       {"at", "2026-03-02T10:00:00Z"},
                       {"images", Json::array({{{"file_url", "https://files.example.com/a.png"}, {"file_name", ""}},
                                               {{"file_url", "javascript:alert(1)"}},
                                               {{"file_url", 5}}})}}})},
        {"context",
         {{"task_id", "t1"},
          {"project", {{"id", "p1"}, {"title", "Launch"}, {"health", "risk"}}},
          {"goal", {{"id", "g1"}, {"health", "Risk"}}}}},
        {"actions",
         Json::array({{{"id", "approve"}, {"command", "approval.approve"}, {"primary", true}, {"args", Json::array()}},
                      {{"id", "no-command"}},
                      {{"command", "no.id"}}})},
    }));
    EXPECT_TRUE(item.summary.byAssistant);
    EXPECT_EQ(item.summary.needs, QStringLiteral("n"));
    ASSERT_EQ(item.excerpt.size(), 1);
    const AttentionMessage& message = item.excerpt[0];
    EXPECT_EQ(message.actorId, QStringLiteral("u1"));
    EXPECT_FALSE(message.avatarUrl);
    EXPECT_EQ(message.at, parseIsoStrict(QStringLiteral("2026-03-02T10:00:00Z")));
    ASSERT_EQ(message.images.size(), 1);
    EXPECT_EQ(message.images[0].messageId, QStringLiteral("m1"));
    EXPECT_EQ(message.images[0].url, QStringLiteral("https://files.example.com/a.png"));
    EXPECT_FALSE(message.images[0].fileName);
    EXPECT_EQ(item.taskId, QStringLiteral("t1"));
    ASSERT_TRUE(item.project && item.goal);
    EXPECT_EQ(item.project->health, GoalHealth::risk);
    EXPECT_FALSE(item.goal->health);
    ASSERT_EQ(item.actions.size(), 1);
    EXPECT_EQ(item.actions[0].label, QStringLiteral("approve"));
    EXPECT_TRUE(item.actions[0].args.is_object());
    EXPECT_TRUE(item.actions[0].primary);
}

TEST(AttentionItemCopy, TheRowCarriesTheNewStateAndReturnTime)
{
    const AttentionItem item = *AttentionItem::tryParse(attentionRow({{"title", "t"}}));
    const Instant until = *parseIsoStrict(QStringLiteral("2026-12-21T15:00:00+01:00"));
    const AttentionItem later = item.copyWith(AttentionState::later, until);
    EXPECT_EQ(later.raw()["state"], "later");
    EXPECT_EQ(later.raw()["not_before"], "2026-12-21T14:00:00.000Z");
    EXPECT_EQ(*AttentionItem::tryParse(later.raw()), later);
    EXPECT_NE(later, item);
    EXPECT_EQ(later.title, item.title);

    const AttentionItem reopened = later.copyWith(AttentionState::open, std::nullopt);
    ASSERT_TRUE(reopened.raw().contains("not_before"));
    EXPECT_TRUE(reopened.raw()["not_before"].is_null());
    EXPECT_EQ(*AttentionItem::tryParse(reopened.raw()), reopened);
}

TEST(AttentionItemCopy, EqualityIgnoresKeyOrderButNotValues)
{
    const AttentionItem a = *AttentionItem::tryParse(Json{{"id", "a1"}, {"source", "approval"}, {"kind", "decide"}, {"title", "x"}});
    const AttentionItem b = *AttentionItem::tryParse(Json{{"title", "x"}, {"kind", "decide"}, {"source", "approval"}, {"id", "a1"}});
    const AttentionItem c = *AttentionItem::tryParse(Json{{"id", "a1"}, {"source", "approval"}, {"kind", "decide"}, {"title", "y"}});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(AttentionCountsTest, ReadShiftAndWrite)
{
    const AttentionCounts counts =
        AttentionCounts::fromJson(Json{{"open", 3}, {"by_kind", {{"review", 1}, {"decide", 2}, {"Decide", 9}, {"look", "4"}}}});
    EXPECT_EQ(counts.open, 3);
    ASSERT_EQ(counts.byKind.size(), 2u);
    EXPECT_EQ(counts.byKind[0].first, AttentionKind::decide); // declaration order
    EXPECT_EQ(counts.countOf(AttentionKind::review), 1);
    EXPECT_EQ(AttentionCounts::fromJson(counts.toJson()), counts);

    const AttentionCounts empty;
    const AttentionCounts down = empty.shifted(AttentionKind::start, -1);
    EXPECT_EQ(down.open, 0);
    EXPECT_EQ(down.countOf(AttentionKind::start), 0);
    EXPECT_TRUE(empty.byKind.empty());

    AttentionCounts high;
    high.open = (qint64(1) << 31) - 1;
    EXPECT_EQ(high.shifted(AttentionKind::look, 5).open, qint64(1) << 31);
    EXPECT_EQ(counts.shifted(AttentionKind::decide, 1).countOf(AttentionKind::decide), 3);
}

TEST(AttentionPageTest, DropsBadRowsAndRoundTripsThroughItsJson)
{
    const AttentionPage page = AttentionPage::fromJson(Json{
        {"items", Json::array({attentionRow({{"id", "a1"}}), Json{{"kind", "look"}}, attentionRow({{"id", "a2"}}), 4})},
        {"counts", {{"open", 2}}},
        {"next_cursor", ""}});
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[0].id, QStringLiteral("a1"));
    EXPECT_EQ(page.items[1].id, QStringLiteral("a2"));
    EXPECT_FALSE(page.nextCursor);
    const Json written = page.toJson();
    EXPECT_TRUE(written["next_cursor"].is_null());
    EXPECT_EQ(AttentionPage::fromJson(written), page);
    EXPECT_EQ(written["items"][0], page.items[0].raw());
}

TEST(AttentionEnums, LabelsAndNames)
{
    EXPECT_EQ(attentionKindLabel(AttentionKind::unblock), QStringLiteral("Unblock"));
    EXPECT_EQ(attentionSourceWire(AttentionSource::skillReview), QStringLiteral("skill_review"));
    EXPECT_EQ(needsYouGroupFromName(needsYouGroupName(NeedsYouGroup::goal)), NeedsYouGroup::goal);
    EXPECT_EQ(needsYouGroupLabel(NeedsYouGroup::project), QStringLiteral("Project"));
    EXPECT_FALSE(needsYouGroupFromName(QStringLiteral("Goal")));
}

} // namespace
} // namespace tolvik
