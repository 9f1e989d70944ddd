#include "models/teams/group_records.h"
#include "models/teams/team_json_read.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Json groupRecordsSummaryJson()
{
    return Json::parse(R"({
        "id": "g2", "name": "Design UI", "parent_group_id": "g1",
        "ancestors": [{"id": "g1", "name": "Design"}, "w1", {"name": "Named"}, {}, {"id": ""}, 7],
        "members": [
            {"actor_id": "a1", "user_id": "u1", "name": "Ann", "role": "admin", "title": "Lead", "held": "direct"},
            {"user_id": "u2", "name": "Bo", "role": "owner", "held": "beneath",
             "beneath": [{"id": "g3", "name": "Web", "lead": true}, {"name": "Apps", "lead": "true"}, {}, "Bare", 3]},
            {"user_id": "bot", "kind": "agent", "role": "admin"},
            {"user_id": "u3", "role": "wizard", "title": null, "held": "sideways"},
            "not an object"
        ]})");
}

} // namespace

TEST(GroupRecords, SummaryReadsTreeAndPeople)
{
    const GroupSummary group = GroupSummary::fromJson(groupRecordsSummaryJson());
    EXPECT_EQ(group.id, QStringLiteral("g2"));
    EXPECT_EQ(group.parentGroupId, QStringLiteral("g1"));
    // Text and objects are references; a name stands in for a missing id; empty ones drop.
    EXPECT_EQ(group.ancestors, (QList<GroupRef>{{QStringLiteral("g1"), QStringLiteral("Design")},
                                                {QStringLiteral("w1"), QStringLiteral("w1")},
                                                {QStringLiteral("Named"), QStringLiteral("Named")}}));

    ASSERT_EQ(group.members.size(), 3); // the agent and the non-object are left out
    const GroupPerson& ann = group.members[0];
    EXPECT_EQ(ann.userId, QStringLiteral("a1"));
    EXPECT_EQ(ann.title, QStringLiteral("Lead"));
    EXPECT_FALSE(ann.heldBeneath);
    const GroupPerson& bo = group.members[1];
    EXPECT_TRUE(bo.heldBeneath);
    EXPECT_EQ(bo.beneath, (QList<GroupBeneath>{{QStringLiteral("g3"), QStringLiteral("Web"), true},
                                               {QStringLiteral("Apps"), QStringLiteral("Apps"), false},
                                               {QStringLiteral("Bare"), QStringLiteral("Bare"), false}}));
    const GroupPerson& third = group.members[2];
    EXPECT_EQ(third.role, TeamMemberRole::member);
    EXPECT_EQ(third.title, std::nullopt);
    EXPECT_FALSE(third.heldBeneath);

    // Leads are the owners and admins in member order; the agent admin is not one.
    QStringList leads;
    for (const GroupPerson& lead : group.leads())
        leads.append(lead.userId);
    EXPECT_EQ(leads, (QStringList{QStringLiteral("a1"), QStringLiteral("u2")}));
}

TEST(GroupRecords, WrittenSummaryReparsesEqualAndHashesAlike)
{
    const GroupSummary group = GroupSummary::fromJson(groupRecordsSummaryJson());
    const Json written = group.toJson();
    // The actor id goes back under user_id alone.
    EXPECT_EQ(written["members"][0]["user_id"], "a1");
    EXPECT_FALSE(written["members"][0].contains("actor_id"));
    EXPECT_EQ(written["members"][0]["held"], "direct");
    EXPECT_EQ(written["members"][1]["held"], "beneath");
    const GroupSummary again = GroupSummary::fromJson(written);
    EXPECT_EQ(again, group);
    EXPECT_EQ(qHash(again), qHash(group));
    EXPECT_EQ(GroupSummary::fromJson(again.toJson()).toJson(), written);

    GroupSummary changed = group;
    changed.members[1].beneath[0].lead = false;
    EXPECT_NE(changed, group);
    changed = group;
    changed.parentGroupId.reset();
    EXPECT_NE(changed, group);
    EXPECT_EQ(changed, GroupSummary::fromJson(changed.toJson()));
}

TEST(GroupRecords, LenientAndMalformedValues)
{
    struct Case
    {
        const char* json;
        const char* id;
        const char* name;
        qsizetype members;
    };
    const Case cases[] = {
        {R"({"id": 42, "name": "Ops"})", "42", "Ops", 0},
        {R"({"name": "No id"})", "null", "No id", 0},
        {R"({"id": null})", "null", "", 0},
        {R"({"id": "g", "members": {"u1": {}}})", "g", "", 0},
        {R"({"id": "g", "members": [{"user_id": 9}, {}]})", "g", "", 2},
        {R"({"id": "g", "ancestors": "x", "parent_group_id": null})", "g", "", 0},
    };
    for (const Case& c : cases) {
        const GroupSummary group = GroupSummary::fromJson(Json::parse(c.json));
        EXPECT_EQ(group.id, QString::fromLatin1(c.id)) << c.json;
        EXPECT_EQ(group.name, QString::fromLatin1(c.name)) << c.json;
        EXPECT_EQ(group.members.size(), c.members) << c.json;
        EXPECT_TRUE(group.leads().isEmpty()) << c.json;
    }
    EXPECT_EQ(GroupSummary::fromJson(Json::parse(R"({"id": "g", "members": [{"user_id": 9}]})")).members[0].userId,
              QStringLiteral("9"));

    const char* malformed[] = {
        R"({"id": "g", "parent_group_id": 5})",
        R"({"id": "g", "members": [{"user_id": "u", "role": 1}]})",
        R"({"id": "g", "members": [{"user_id": "u", "title": {"t": 1}}]})",
        R"(["g"])",
    };
    for (const char* json : malformed)
        EXPECT_THROW(GroupSummary::fromJson(Json::parse(json)), TeamFormatError) << json;
}

TEST(GroupRecords, EffectsReadChangeAndThrough)
{
    struct Case
    {
        const char* change;
        GroupMemberChangeKind kind;
    };
    const Case cases[] = {{"\"left\"", GroupMemberChangeKind::left},
                          {"\"kept\"", GroupMemberChangeKind::kept},
                          {"\"joined\"", GroupMemberChangeKind::joined},
                          {"\"moved\"", GroupMemberChangeKind::joined},
                          {"3", GroupMemberChangeKind::joined},
                          {nullptr, GroupMemberChangeKind::joined}};
    for (const Case& c : cases) {
        Json json{{"user_id", "u1"}, {"group_id", "g1"}};
        if (c.change)
            json["change"] = Json::parse(c.change);
        EXPECT_EQ(GroupMemberEffect::fromJson(json).change, c.kind) << (c.change ? c.change : "absent");
    }
    const GroupMemberEffect kept = GroupMemberEffect::fromJson(Json::parse(
        R"({"user_id": 5, "group_id": "g1", "group_name": "Design", "change": "kept",
            "through": [{"id": "g2", "name": "Design UI"}, "", {"id": 3}]})"));
    EXPECT_EQ(kept.userId, QStringLiteral("5"));
    EXPECT_EQ(kept.through, (QList<GroupRef>{{QStringLiteral("g2"), QStringLiteral("Design UI")}}));
    EXPECT_EQ(GroupMemberEffect::fromJson(Json::object()), GroupMemberEffect());
}

} // namespace tolvik
