#include "models/teams/group_standing.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

GroupPerson groupStandingPerson(const QString& id, TeamMemberRole role, bool heldBeneath = false,
                                QList<GroupBeneath> beneath = {})
{
    GroupPerson person;
    person.userId = id;
    person.name = id;
    person.role = role;
    person.heldBeneath = heldBeneath;
    person.beneath = std::move(beneath);
    return person;
}

Team groupStandingTeam(const QString& id, std::optional<QString> parent)
{
    Team team;
    team.id = id;
    team.name = id;
    team.parentTeamId = std::move(parent);
    return team;
}

TeamMember groupStandingMember(const QString& id, TeamMemberRole role)
{
    TeamMember member;
    member.userId = id;
    member.role = role;
    return member;
}

TEST(GroupStandingTest, LeadsAndViaFromTheSummary)
{
    GroupSummary summary;
    summary.members = {groupStandingPerson(QStringLiteral("ana"), TeamMemberRole::member),
                       groupStandingPerson(QStringLiteral("ben"), TeamMemberRole::member, true,
                                           {GroupBeneath{QStringLiteral("g1"), QStringLiteral("Web"), true},
                                            GroupBeneath{QStringLiteral("g2"), QStringLiteral("Apps"), false}}),
                       groupStandingPerson(QStringLiteral("cy"), TeamMemberRole::admin, false,
                                           {GroupBeneath{QStringLiteral("g1"), QStringLiteral("Web"), true}})};
    const GroupStandingMap standing = groupStanding(summary);
    EXPECT_FALSE(standing.contains(QStringLiteral("ana")));
    EXPECT_EQ(standing.value(QStringLiteral("ben")),
              (GroupPersonStanding{{QStringLiteral("Web")}, {QStringLiteral("Web"), QStringLiteral("Apps")}}));
    EXPECT_EQ(standing.value(QStringLiteral("cy")), (GroupPersonStanding{{QStringLiteral("Web")}, {}}));
    EXPECT_TRUE(groupStanding(std::nullopt).isEmpty());
}

TEST(GroupStandingTest, Sentences)
{
    EXPECT_EQ(parentLeadNote({QStringLiteral("Ana")}, QStringLiteral("Sales"), QStringLiteral("Outbound")),
              QStringLiteral("Ana leads Sales and is not in Outbound. Ana opens what is shared with Sales; to open "
                             "what is shared only with Outbound, add them here."));
    EXPECT_TRUE(parentLeadNote({QStringLiteral("Ana"), QStringLiteral("Ben")}, QStringLiteral("Sales"),
                               QStringLiteral("Outbound"))
                    .startsWith(QStringLiteral("Ana and Ben lead Sales and are not in Outbound. Ana and Ben open what "
                                               "is shared with Sales;")));
    EXPECT_EQ(groupDeleteMessage({QStringLiteral("Outbound")}), QStringLiteral("Outbound is inside it. Delete that group first."));
    EXPECT_EQ(groupDeleteMessage({QStringLiteral("Marketing"), QStringLiteral("Sales")}),
              QStringLiteral("Marketing and Sales are inside it. Delete those groups first."));
    EXPECT_EQ(groupDeleteMessage({}),
              QStringLiteral("Its members stay in the workspace. The group, its chat and its board go away."));
    EXPECT_EQ(groupGuestsLabel(1), QStringLiteral("includes 1 guest"));
    EXPECT_EQ(groupGuestsLabel(2), QStringLiteral("includes 2 guests"));
    EXPECT_EQ(groupPeopleLabel(1), QStringLiteral("1 person"));
    EXPECT_EQ(groupPeopleLabel(0), QStringLiteral("0 people"));
}

TEST(GroupStandingTest, PageMarginsAndColumns)
{
    struct Case
    {
        int width;
        int margin;
        bool two;
    };
    for (const Case& c : {Case{1200, 104, true}, Case{800, 16, true}, Case{790, 16, false}, Case{1024, 16, true}}) {
        EXPECT_EQ(groupPageMargin(c.width), c.margin) << c.width;
        EXPECT_EQ(groupPageTwoColumns(c.width), c.two) << c.width;
    }
}

TEST(GroupStandingTest, RightsAncestorsAndTheParentsLeads)
{
    GroupPageSource source;
    source.workspaceId = QStringLiteral("w");
    source.group = groupStandingTeam(QStringLiteral("Outbound"), QStringLiteral("Sales"));
    source.groups = {groupStandingTeam(QStringLiteral("Sales"), QStringLiteral("w")), source.group,
                     groupStandingTeam(QStringLiteral("b-inside"), QStringLiteral("Outbound")),
                     groupStandingTeam(QStringLiteral("A-inside"), QStringLiteral("Outbound"))};
    source.people = {groupStandingMember(QStringLiteral("me"), TeamMemberRole::admin),
                     groupStandingMember(QStringLiteral("g"), TeamMemberRole::guest)};
    source.myUserId = QStringLiteral("me");

    // A group admin manages but does not delete; without a summary the parent comes from the list.
    GroupPageFacts facts = groupPageFacts(source);
    EXPECT_TRUE(facts.mayManage);
    EXPECT_FALSE(facts.mayDelete);
    EXPECT_EQ(facts.guestCount, 1);
    EXPECT_EQ(facts.peopleCount, 2);
    ASSERT_EQ(facts.ancestors.size(), 1);
    EXPECT_EQ(facts.ancestors[0], (GroupRef{QStringLiteral("Sales"), QStringLiteral("Sales")}));
    ASSERT_EQ(facts.inside.size(), 2);
    EXPECT_EQ(facts.inside[0].id, QStringLiteral("A-inside"));
    EXPECT_TRUE(facts.parentLeadsMissing.isEmpty());

    // The parent's summary names its leads; one of them is here already.
    GroupSummary parent;
    parent.id = QStringLiteral("Sales");
    parent.members = {groupStandingPerson(QStringLiteral("me"), TeamMemberRole::owner),
                      groupStandingPerson(QStringLiteral("ana"), TeamMemberRole::admin),
                      groupStandingPerson(QStringLiteral("bo"), TeamMemberRole::member)};
    source.summaries.insert(parent.id, parent);
    source.people[0].role = TeamMemberRole::owner;
    facts = groupPageFacts(source);
    EXPECT_EQ(facts.parentLeadsMissing, QStringList{QStringLiteral("ana")});
    EXPECT_TRUE(facts.mayDelete);

    // A top group whose parent is the workspace has nothing above it.
    source.group = groupStandingTeam(QStringLiteral("Sales"), QStringLiteral("w"));
    facts = groupPageFacts(source);
    EXPECT_TRUE(facts.ancestors.isEmpty());
    EXPECT_FALSE(facts.parent);

    // A plain member is no lead here, and a parent missing from the list has an empty name.
    source.people[0].role = TeamMemberRole::member;
    source.group = groupStandingTeam(QStringLiteral("Lost"), QStringLiteral("gone"));
    facts = groupPageFacts(source);
    EXPECT_FALSE(facts.mayManage);
    ASSERT_EQ(facts.ancestors.size(), 1);
    EXPECT_EQ(facts.ancestors[0].name, QString());
}

TEST(GroupStandingTest, LocalChangesSettleWithThePeopleList)
{
    GroupAccessLocal local;
    TeamMember dee = groupStandingMember(QStringLiteral("dee"), TeamMemberRole::member);
    local.addPerson(dee);
    local.roles.insert(QStringLiteral("ana"), TeamMemberRole::admin);
    local.roles.insert(QStringLiteral("ben"), TeamMemberRole::admin);
    local.hidden.insert(QStringLiteral("cy"));
    local.hidden.insert(QStringLiteral("gone"));
    const QList<TeamMember> people{groupStandingMember(QStringLiteral("ana"), TeamMemberRole::member),
                                   groupStandingMember(QStringLiteral("ben"), TeamMemberRole::member),
                                   groupStandingMember(QStringLiteral("cy"), TeamMemberRole::member)};
    const QList<TeamMember> shown = local.effective(people);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].role, TeamMemberRole::admin);
    EXPECT_EQ(shown[2].userId, QStringLiteral("dee"));

    QList<TeamMember> next = people;
    next[0].role = TeamMemberRole::admin; // ana's change is seen
    next.append(dee);                     // dee is in
    next.removeAt(2);                     // cy is gone
    local.reconcile(next);
    EXPECT_TRUE(local.added.isEmpty());
    EXPECT_EQ(local.roles.keys(), QStringList{QStringLiteral("ben")});
    EXPECT_TRUE(local.hidden.isEmpty());
}

} // namespace
} // namespace tolvik
