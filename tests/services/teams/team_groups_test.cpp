#include "models/teams/group_member_changes.h"
#include "services/teams/team_service.h"
#include "support/fixtures/teams_backend_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {

// The workspace's groups through TeamService against the stand-in, which keeps the tree in
// its store and answers membership writes with their effects over that tree.
class TeamGroupsTest : public test::TeamsBackendTest
{
protected:
    void SetUp() override
    {
        TeamsBackendTest::SetUp();
        owner = backend.createAccount(QStringLiteral("owner@example.com"), QStringLiteral("Owner"));
        ann = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), owner.userId);
        backend->addTeamMember(workspace, ann.userId, QStringLiteral("member"));
        signedIn = owner;
    }

    Team create(const std::optional<QString>& parent, const QString& name)
    {
        const std::optional<Team> group = test::waitForTask(service.createGroup(workspace, parent));
        EXPECT_TRUE(group.has_value());
        if (!group)
            return Team();
        EXPECT_TRUE(test::waitForTask(service.updateGroup(workspace, group->id, Json{{"name", name.toStdString()}})));
        Team named = *group;
        named.name = name;
        return named;
    }

    QList<GroupMemberEffect> write(const QString& groupId, QList<GroupMemberAddition> add, QStringList remove,
                                   std::optional<QString> moveTo = std::nullopt)
    {
        const auto effects = test::waitForTask(service.setGroupMembers(workspace, groupId, add, moveTo, remove, false));
        EXPECT_TRUE(effects.has_value());
        return effects.value_or(QList<GroupMemberEffect>());
    }

    test::DevBackendAccount owner;
    test::DevBackendAccount ann;
    QString workspace;
    TeamService service{signedInOptions()};
};

TEST_F(TeamGroupsTest, MembershipWritesAnswerTheirEffectsOverTheTree)
{
    const Team product = create(std::nullopt, QStringLiteral("Product"));
    EXPECT_EQ(product.parentTeamId, workspace); // no parent asked for: the workspace
    const Team design = create(product.id, QStringLiteral("Design"));
    EXPECT_EQ(design.parentTeamId, product.id);
    const Team designUi = create(design.id, QStringLiteral("Design UI"));

    const GroupMemberSubject inDesign{ann.userId, QStringLiteral("Ann"), design.id, design.name};
    EXPECT_EQ(groupResultLine(GroupMemberAdded{inDesign}, write(design.id, {{ann.userId, QStringLiteral("member")}}, {})),
              QStringLiteral("Ann added. They are in Product too, and open what both groups share."));

    // Moved down into Design UI: she is in Design only through it now.
    write(design.id, {}, {ann.userId}, designUi.id);
    const GroupSummary summary = test::waitForTask(service.readGroupSummary(workspace, design.id));
    ASSERT_EQ(summary.members.size(), 2); // the owner who made it leads it; Ann is held beneath
    const GroupPerson& held = summary.members[1];
    EXPECT_EQ(held.userId, ann.userId);
    EXPECT_TRUE(held.heldBeneath);
    EXPECT_EQ(held.beneath, (QList<GroupBeneath>{{designUi.id, QStringLiteral("Design UI"), false}}));
    EXPECT_EQ(summary.ancestors, (QList<GroupRef>{{product.id, QStringLiteral("Product")}}));
    EXPECT_EQ(summary.parentGroupId, product.id);

    const GroupMemberSubject inUi{ann.userId, QStringLiteral("Ann"), designUi.id, designUi.name};
    // The owner is still a direct member of Design and Product, so only Ann's places change.
    EXPECT_EQ(groupResultLine(GroupMemberRemoved{inUi}, write(designUi.id, {}, {ann.userId})),
              QStringLiteral("Ann removed from Design UI. They were in Product and Design only through it, so they "
                             "left Product and Design too."));

    // Everything written is there for the next reader.
    const GroupSummaryList listed = test::waitForTask(service.listGroupSummaries(workspace));
    EXPECT_EQ(listed.groups.size(), 3);
    EXPECT_FALSE(listed.truncated);
}

TEST_F(TeamGroupsTest, AGroupWithGroupsInsideIsNotDeleted)
{
    const Team product = create(std::nullopt, QStringLiteral("Product"));
    const Team design = create(product.id, QStringLiteral("Design"));
    EXPECT_EQ(test::waitForTask(service.deleteGroup(workspace, product.id)),
              QStringLiteral("It has groups inside it. Delete those first."));
    EXPECT_EQ(test::waitForTask(service.listGroupSummaries(workspace)).groups.size(), 2);

    EXPECT_EQ(test::waitForTask(service.deleteGroup(workspace, design.id)), std::nullopt);
    EXPECT_EQ(test::waitForTask(service.deleteGroup(workspace, product.id)), std::nullopt);
    EXPECT_TRUE(test::waitForTask(service.listGroupSummaries(workspace)).groups.isEmpty());

    // A plain member may not write the tree.
    signedIn = ann;
    EXPECT_EQ(test::waitForTask(service.createGroup(workspace, std::nullopt)), std::nullopt);
}

// An answer without its own parent gets the one asked for: the workspace at the top, else the
// parent group; an answer that names its parent keeps it; only 201 makes a group.
TEST_F(TeamGroupsTest, ANewGroupKnowsItsParentEvenWhenTheAnswerLeavesItOut)
{
    const QString path = QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/groups");
    const Json bare{{"id", "g-new"},
                    {"name", "New group"},
                    {"team_type", "group"},
                    {"created_by", owner.userId.toStdString()},
                    {"created_at", "2026-12-01T10:00:00Z"},
                    {"updated_at", "2026-12-01T10:00:00Z"}};
    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(201, bare));
    const std::optional<Team> top = test::waitForTask(service.createGroup(workspace, std::nullopt));
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->parentTeamId, workspace);

    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(201, bare));
    const std::optional<Team> inner = test::waitForTask(service.createGroup(workspace, QStringLiteral("g-top")));
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->parentTeamId, QStringLiteral("g-top"));

    Json named = bare;
    named["parent_team_id"] = "g-elsewhere";
    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(201, named));
    EXPECT_EQ(test::waitForTask(service.createGroup(workspace, std::nullopt)).value_or(Team()).parentTeamId,
              QStringLiteral("g-elsewhere"));

    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(200, bare));
    EXPECT_EQ(test::waitForTask(service.createGroup(workspace, std::nullopt)), std::nullopt);
}

} // namespace tolvik
