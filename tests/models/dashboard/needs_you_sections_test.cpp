#include "core/preferences/synced_preference.h"
#include "models/dashboard/attention_answers.h"
#include "models/dashboard/needs_you_sections.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

AttentionItem needsYouTestItem(const char* id, const char* kind = "decide", const char* state = "open",
                               Json extra = Json::object())
{
    extra["id"] = id;
    extra["kind"] = kind;
    extra["source"] = "approval";
    extra["state"] = state;
    extra["title"] = std::string("Item ") + id;
    return *AttentionItem::tryParse(extra);
}

Json needsYouTestGoal(const char* id, const char* title)
{
    return {{"context", {{"goal", {{"id", id}, {"title", title}}}}}};
}

AttentionDoneRecord needsYouTestDone(const AttentionItem& item)
{
    return AttentionDoneRecord{item, QStringLiteral("Done"), true, QStringLiteral("ans-") + item.id};
}

QStringList needsYouKeys(const QList<NeedsYouRow>& rows)
{
    QStringList keys;
    for (const NeedsYouRow& row : rows)
        keys.append(needsYouRowKey(row));
    return keys;
}

QStringList needsYouIds(const QList<AttentionItem>& items)
{
    QStringList ids;
    for (const AttentionItem& item : items)
        ids.append(item.id);
    return ids;
}

QString needsYouRowTitle(const NeedsYouRow& row)
{
    if (const auto* group = std::get_if<NeedsYouGroupRow>(&row))
        return group->title;
    if (const auto* section = std::get_if<NeedsYouSectionRow>(&row))
        return section->title;
    return {};
}

TEST(NeedsYouFilters, ReadsLenientlyAndStoresOnlyWhatIsSet)
{
    const SyncedPreference<NeedsYouFilters> preference(QStringLiteral("dashboard.needs-you.filters"), NeedsYouFilters{},
                                                       &NeedsYouFilters::tryParse);
    const struct
    {
        const char* name;
        Json stored;
        NeedsYouFilters expected;
    } cases[] = {
        {"nothing stored", Json(), {}},
        {"not an object", Json::array({1, 2}), {}},
        {"text", "goal", {}},
        {"unknown group and kind", {{"group", "team"}, {"kind", "Decide"}}, {}},
        {"group of the wrong type", {{"group", 3}, {"kind", "look"}}, {std::nullopt, AttentionKind::look}},
        {"both", {{"group", "goal"}, {"kind", "review"}}, {NeedsYouGroup::goal, AttentionKind::review}},
        {"project only", {{"group", "project"}}, {NeedsYouGroup::project, std::nullopt}},
    };
    for (const auto& c : cases) {
        const Json values = c.stored.is_null() ? Json::object() : Json{{"dashboard.needs-you.filters", c.stored}};
        EXPECT_EQ(preference.read(values), c.expected) << c.name;
    }

    EXPECT_EQ(NeedsYouFilters{}.toJson(), Json::object());
    const NeedsYouFilters both = NeedsYouFilters{}.withGroup(NeedsYouGroup::project).withKind(AttentionKind::start);
    EXPECT_EQ(both.toJson(), (Json{{"group", "project"}, {"kind", "start"}}));
    EXPECT_EQ(NeedsYouFilters::tryParse(both.toJson()), both);
    EXPECT_EQ(both.withGroup(std::nullopt).withKind(std::nullopt).toJson(), Json::object());
}

TEST(NeedsYouFilters, TooltipAndOptionsWithOpenCounts)
{
    EXPECT_EQ(needsYouFiltersTooltip({}), QStringLiteral("Filters"));
    EXPECT_EQ(needsYouFiltersTooltip({NeedsYouGroup::goal, std::nullopt}), QStringLiteral("Filters, 1 on"));
    EXPECT_EQ(needsYouFiltersTooltip({NeedsYouGroup::goal, AttentionKind::decide}), QStringLiteral("Filters, 2 on"));

    const AttentionCounts counts = AttentionCounts::fromJson({{"open", 3}, {"by_kind", {{"review", 3}}}});
    const auto kinds = needsYouKindOptions(counts);
    ASSERT_EQ(kinds.size(), 6);
    QStringList labels;
    for (const auto& option : kinds)
        labels.append(option.label + QLatin1Char('=') + option.detail);
    EXPECT_EQ(labels.join(QLatin1Char(',')),
              QStringLiteral("Decide=0 open,Unblock=0 open,Answer=0 open,Review=3 open,Look=0 open,Start=0 open"));
    const auto groups = needsYouGroupOptions();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].label, QStringLiteral("Project"));
    EXPECT_EQ(groups[1].value, NeedsYouGroup::goal);
}

TEST(NeedsYouSections, NothingGivesNothing)
{
    EXPECT_TRUE(openNeedsYouItems({}, {}, {}).isEmpty());
    EXPECT_TRUE(needsYouRows({}, {NeedsYouGroup::goal, std::nullopt}, {}, true).isEmpty());
}

TEST(NeedsYouSections, DoneRecordsAndSections)
{
    const AttentionItem a = needsYouTestItem("a");
    const AttentionItem b = needsYouTestItem("b", "review");
    const AttentionItem w = needsYouTestItem("w", "decide", "waiting");
    const AttentionItem l = needsYouTestItem("l", "review", "later");
    const AttentionItem gone = needsYouTestItem("gone", "look");
    // "b" is open again after a refresh while its completion is still recorded; "w" has a record but waits.
    const QList<AttentionItem> items{a, b, w, l};
    const QList<AttentionDoneRecord> done{needsYouTestDone(b), needsYouTestDone(w), needsYouTestDone(gone)};

    EXPECT_EQ(needsYouIds(openNeedsYouItems(items, {}, done)), QStringList({"a"}));
    const QList<NeedsYouRow> rows = needsYouRows(items, {}, done, true);
    EXPECT_EQ(needsYouKeys(rows), QStringList({"open:a", "section:waiting", "waiting:w", "section:later", "later:l",
                                               "section:done", "done:b", "done:gone"}));
    EXPECT_EQ(needsYouRowTitle(rows[1]), QStringLiteral("Waiting on others"));
    EXPECT_EQ(needsYouRowTitle(rows[3]), QStringLiteral("Later"));
    EXPECT_EQ(needsYouRowTitle(rows[5]), QStringLiteral("Done today"));
    const auto& doneRow = std::get<NeedsYouItemRow>(rows[6]);
    ASSERT_TRUE(doneRow.done.has_value());
    EXPECT_EQ(doneRow.done->answerId, QStringLiteral("ans-b"));
    EXPECT_FALSE(std::get<NeedsYouItemRow>(rows[0]).done.has_value());

    // A kind filter narrows every part, the done section included.
    const NeedsYouFilters review{std::nullopt, AttentionKind::review};
    EXPECT_EQ(needsYouKeys(needsYouRows(items, review, done, true)),
              QStringList({"section:later", "later:l", "section:done", "done:b"}));
    EXPECT_TRUE(openNeedsYouItems(items, review, done).isEmpty());

    // Without the open part, grouping changes nothing.
    const QStringList withoutOpen{"section:waiting", "waiting:w", "section:later", "later:l",
                                  "section:done",    "done:b",    "done:gone"};
    EXPECT_EQ(needsYouKeys(needsYouRows(items, {}, done, false)), withoutOpen);
    EXPECT_EQ(needsYouKeys(needsYouRows(items, {NeedsYouGroup::goal, std::nullopt}, done, false)), withoutOpen);

    // An item that moves from open to waiting takes its new section's key.
    const QList<AttentionItem> moved{a.copyWith(AttentionState::waiting, std::nullopt)};
    EXPECT_EQ(needsYouKeys(needsYouRows(moved, {}, {}, true)), QStringList({"section:waiting", "waiting:a"}));
}

TEST(NeedsYouSections, GroupingByGoalAndProject)
{
    const QList<AttentionItem> items{
        needsYouTestItem("1", "decide", "open", needsYouTestGoal("g1", "Launch")),
        needsYouTestItem("2"),
        needsYouTestItem("3", "decide", "open", needsYouTestGoal("g2", "")),
        needsYouTestItem("4", "decide", "open", needsYouTestGoal("g1", "Launch")),
        needsYouTestItem("5", "decide", "waiting", needsYouTestGoal("g1", "Launch")),
    };
    const NeedsYouFilters byGoal{NeedsYouGroup::goal, std::nullopt};
    const QList<NeedsYouRow> rows = needsYouRows(items, byGoal, {}, true);
    EXPECT_EQ(needsYouKeys(rows), QStringList({"group:g1", "open:1", "open:4", "group:g2", "open:3", "group:none",
                                               "open:2", "section:waiting", "waiting:5"}));
    EXPECT_EQ(needsYouRowTitle(rows[0]), QStringLiteral("Launch"));
    EXPECT_EQ(needsYouRowTitle(rows[3]), QStringLiteral("Untitled"));
    EXPECT_EQ(needsYouRowTitle(rows[5]), QStringLiteral("No goal"));
    EXPECT_EQ(needsYouIds(openNeedsYouItems(items, byGoal, {})), QStringList({"1", "4", "3", "2"}));

    // Nothing has a project: one bucket, headed "No project", in list order.
    const QList<NeedsYouRow> byProject = needsYouRows(items, {NeedsYouGroup::project, std::nullopt}, {}, true);
    EXPECT_EQ(needsYouRowTitle(byProject[0]), QStringLiteral("No project"));
    EXPECT_EQ(needsYouKeys(byProject).mid(0, 5), QStringList({"group:none", "open:1", "open:2", "open:3", "open:4"}));
}

TEST(NeedsYouSections, KeysStayUniqueOnABrokenPage)
{
    // A page that repeats an id, and a goal whose id is "none" beside items without a goal.
    const QList<AttentionItem> items{needsYouTestItem("a", "decide", "open", needsYouTestGoal("none", "Odd")),
                                     needsYouTestItem("a"), needsYouTestItem("b")};
    EXPECT_EQ(needsYouIds(openNeedsYouItems(items, {}, {})), QStringList({"a", "b"}));
    EXPECT_EQ(needsYouKeys(needsYouRows(items, {NeedsYouGroup::goal, std::nullopt}, {}, true)),
              QStringList({"group:ref:none", "open:a", "group:none", "open:b"}));
}

// The second line of a row, case by case.
TEST(NeedsYouRowMeta, ContextRaiserAndTime)
{
    const Instant now = *parseIsoStrict(QStringLiteral("2026-12-19T15:00:00Z"));
    const auto item = [](Json extra) { return needsYouTestItem("m", "decide", "open", std::move(extra)); };
    Json project = {{"context", {{"project", {{"id", "p"}, {"title", "Launch"}}}}},
                    {"raised_by", {{"id", "noor"}, {"name", "Noor"}}},
                    {"created_at", "2026-12-19T14:00:00Z"}};
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString hourAgo = needsYouRowMeta(item({{"created_at", "2026-12-19T14:00:00Z"}}), std::nullopt, false, now);
    ASSERT_FALSE(hourAgo.isEmpty());
    EXPECT_EQ(needsYouRowMeta(item(project), std::nullopt, false, now),
              QStringLiteral("Launch") + dot + QStringLiteral("Noor") + dot + hourAgo);
    EXPECT_EQ(needsYouRowMeta(item(project), std::nullopt, true, now), QStringLiteral("Noor") + dot + hourAgo)
        << "a grouped open row leaves its project out";

    AttentionItem named = item(project);
    named.title = QStringLiteral("Ship the LAUNCH page");
    EXPECT_FALSE(needsYouRowMeta(named, std::nullopt, false, now).contains(QStringLiteral("Launch")))
        << "a title that names its project does not repeat it";

    Json direct = {{"home", {{"room_id", "d"}, {"room_name", "Noor"}, {"is_direct", true}}}};
    EXPECT_EQ(needsYouRowMeta(item(direct), std::nullopt, false, now), QString()) << "no context in a direct message";
    Json room = {{"home", {{"room_id", "r"}, {"room_name", "Offsite"}}}};
    EXPECT_EQ(needsYouRowMeta(item(room), std::nullopt, false, now), QStringLiteral("Offsite"));

    const AttentionItem later = needsYouTestItem("l", "decide", "later", {{"not_before", "2026-12-21T08:00:00Z"}});
    const QString back = needsYouRowMeta(later, std::nullopt, false, now);
    EXPECT_TRUE(back.startsWith(QStringLiteral("Back "))) << back.toStdString();
    EXPECT_EQ(back, QStringLiteral("Back ") + returnsAt(*later.notBefore, now));

    const AttentionItem answered = item(project);
    EXPECT_EQ(needsYouRowMeta(answered, needsYouTestDone(answered), false, now),
              QStringLiteral("Launch") + dot + QStringLiteral("Noor") + dot + QStringLiteral("Done"))
        << "a done row shows its label, not its age";
}

} // namespace
} // namespace tolvik
