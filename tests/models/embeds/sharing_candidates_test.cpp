#include "models/embeds/embed.h"
#include "models/sharing/share_sources.h"
#include "models/teams/ordered_groups.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Team candidatesGroup(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt,
                     std::optional<QString> kind = std::nullopt)
{
    Team team;
    team.id = id;
    team.name = name;
    team.parentTeamId = std::move(parent);
    team.groupKind = std::move(kind);
    return team;
}

TeamMember candidatesMember(const QString& userId, TeamMemberRole role, std::optional<QString> name = std::nullopt)
{
    TeamMember member;
    member.userId = userId;
    member.role = role;
    member.displayName = std::move(name);
    return member;
}

QStringList candidatesOrder(const QList<OrderedGroup>& groups)
{
    QStringList out;
    for (const OrderedGroup& entry : groups)
        out << QStringLiteral("%1/%2/%3").arg(entry.group.id).arg(entry.depth).arg(entry.childCount);
    return out;
}

} // namespace

TEST(OrderedGroupsTest, SectionsThenNamesWithChildrenUnderTheirParents)
{
    struct Case
    {
        const char* what;
        QList<Team> groups;
        QStringList expected; // id/depth/childCount
    };
    const QList<Case> cases = {
        {"kinds order the top groups; an unknown kind is other",
         {candidatesGroup("o", "Alpha", std::nullopt, "weird"), candidatesGroup("p", "Beta", std::nullopt, "product"),
          candidatesGroup("f", "Zeta", std::nullopt, "function"), candidatesGroup("n", "Aardvark")},
         {"f/0/0", "p/0/0", "n/0/0", "o/0/0"}},
        {"children by name right after their parent, recursively",
         {candidatesGroup("c2", "zed", "top"), candidatesGroup("top", "Top"), candidatesGroup("c1", "Amber", "top"),
          candidatesGroup("g", "Grand", "c2")},
         {"top/0/2", "c1/1/0", "c2/1/1", "g/2/0"}},
        {"a parent outside the list makes a top group",
         {candidatesGroup("a", "A", "workspace-id")},
         {"a/0/0"}},
        {"groups whose parents form a loop are left out",
         {candidatesGroup("x", "X", "y"), candidatesGroup("y", "Y", "x"), candidatesGroup("r", "R")},
         {"r/0/0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(candidatesOrder(orderedGroups(c.groups)), c.expected) << c.what;
}

TEST(GroupsAboveTest, ParentChainsOfTheChosenGroupsEachOnceWithoutTheChosen)
{
    // eng > fw > drivers, eng > web; ops alone; x and y are each other's parent.
    const QList<Team> groups{candidatesGroup("eng", "Engineering"),       candidatesGroup("fw", "Firmware", "eng"),
                             candidatesGroup("drivers", "Drivers", "fw"), candidatesGroup("web", "Web", "eng"),
                             candidatesGroup("ops", "Operations"),        candidatesGroup("x", "X", "y"),
                             candidatesGroup("y", "Y", "x"),              candidatesGroup("lost", "Lost", "gone")};
    struct Case
    {
        const char* what;
        QStringList chosen;
        QStringList expected;
    };
    const Case cases[] = {
        {"a deep group names its whole chain", {"drivers"}, {"fw", "eng"}},
        {"a shared parent is listed once", {"drivers", "web"}, {"fw", "eng"}},
        {"a chosen parent is not listed, the chain goes on above it", {"drivers", "fw"}, {"eng"}},
        {"a top group has nothing above", {"ops", "eng"}, {}},
        {"a cycle stops", {"x"}, {"y"}},
        {"an unknown parent or id ends the chain", {"lost", "nope"}, {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const Team& group : groupsAbove(c.chosen, groups))
            ids << group.id;
        EXPECT_EQ(ids, c.expected) << c.what;
    }
}

TEST(ItemTeamCandidatesTest, OutsideTheActiveWorkspaceOnlyTheWholeTeamWithoutCount)
{
    TeamCandidateSources sources;
    sources.team = candidatesGroup("w", "Acme");
    sources.people = {candidatesMember("u1", TeamMemberRole::owner)};
    sources.groups = {candidatesGroup("g", "Design")};
    const QList<AccessCandidate> out = itemTeamCandidates(sources);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].id, "w");
    EXPECT_EQ(out[0].name, "Everyone at Acme");
    EXPECT_EQ(out[0].detail, std::nullopt);
    EXPECT_TRUE(out[0].isGroup);
    EXPECT_EQ(out[0].level, AccessLevel::Member);

    EXPECT_TRUE(itemTeamCandidates(TeamCandidateSources{}).isEmpty());
}

TEST(ItemTeamCandidatesTest, ActiveWorkspaceListsGroupsWithCountsAndLeadsOfParentsOnly)
{
    TeamCandidateSources sources;
    sources.team = candidatesGroup("w", "Acme");
    sources.isActiveWorkspace = true;
    sources.people = {candidatesMember("u1", TeamMemberRole::owner), candidatesMember("u2", TeamMemberRole::member),
                      candidatesMember("u3", TeamMemberRole::guest)};
    sources.groups = {candidatesGroup("brand", "Brand", "design"), candidatesGroup("design", "Design"),
                      candidatesGroup("ops", "Ops"), candidatesGroup("guests", "Guests")};
    sources.rosters = {
        {"design",
         {candidatesMember("u1", TeamMemberRole::admin, "Rosa"), candidatesMember("u2", TeamMemberRole::member),
          candidatesMember("u4", TeamMemberRole::owner, "kim@example.com"),
          candidatesMember("u3", TeamMemberRole::guest)}},
        {"ops", {candidatesMember("u1", TeamMemberRole::owner, "Rosa")}}, // leads, but no child groups
        {"guests", {candidatesMember("u3", TeamMemberRole::guest)}},
    };
    const QList<AccessCandidate> out = itemTeamCandidates(sources);

    QStringList rows;
    for (const AccessCandidate& c : out)
        rows << QStringLiteral("%1|%2|%3|%4").arg(c.id, c.name, c.detail.value_or("-")).arg(c.depth);
    EXPECT_EQ(rows, (QStringList{
                        "w|Everyone at Acme|2 people|0",
                        "design|Design|3 people|0",
                        "design:leads|Design, leads only|Rosa, kim|0",
                        "brand|Brand|-|1", // roster unknown: no count
                        "guests|Guests|0 people|0",
                        "ops|Ops|1 person|0",
                    }));
    const AccessCandidate& leads = out[2];
    EXPECT_EQ(leads.scopeTeamId, "design");
    EXPECT_EQ(leads.scope, TeamScope::Admins);
    EXPECT_TRUE(leads.isGroup);
}

TEST(ItemTeamCandidatesTest, LeadsWithoutRosterOrWithoutLeadsHaveNoDetailAndNoPeopleMeansNoCount)
{
    TeamCandidateSources sources;
    sources.team = candidatesGroup("w", "Acme");
    sources.isActiveWorkspace = true;
    sources.people = {candidatesMember("u3", TeamMemberRole::guest)};
    sources.groups = {candidatesGroup("a", "A"), candidatesGroup("a1", "A1", "a"), candidatesGroup("b", "B"),
                      candidatesGroup("b1", "B1", "b")};
    sources.rosters = {{"b", {candidatesMember("u2", TeamMemberRole::member)}}};
    const QList<AccessCandidate> out = itemTeamCandidates(sources);
    ASSERT_EQ(out.size(), 7);
    EXPECT_EQ(out[0].detail, std::nullopt); // only guests in the workspace
    EXPECT_EQ(out[2].id, "a:leads");
    EXPECT_EQ(out[2].detail, std::nullopt); // roster unknown
    EXPECT_EQ(out[5].id, "b:leads");
    EXPECT_EQ(out[5].detail, std::nullopt); // roster known, nobody leads
}

TEST(ItemTeamCandidatesTest, TheActiveWorkspaceNotAmongMyTeamsStillOffersItsGroups)
{
    TeamCandidateSources sources;
    sources.isActiveWorkspace = true;
    sources.groups = {candidatesGroup("g", "Design")};
    const QList<AccessCandidate> out = itemTeamCandidates(sources);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].id, "g");
}

TEST(EmbedCandidateTest, StandsForTheActorElseTheEmbedAndMayOnlyView)
{
    Embed embed;
    embed.id = "e1";
    embed.name = "Help desk";
    embed.actorId = "actor-9";
    embed.avatarUrl = "https://example.com/a.png";
    AccessCandidate candidate = embedCandidate(embed);
    EXPECT_EQ(candidate.id, "actor-9");
    EXPECT_EQ(candidate.name, "Embedded Wendo: Help desk");
    EXPECT_EQ(candidate.detail, "Can be quoted to its companies");
    EXPECT_EQ(candidate.avatarUrl, embed.avatarUrl);
    EXPECT_EQ(candidate.embedId, "e1");
    EXPECT_TRUE(candidate.isAgent);
    EXPECT_FALSE(candidate.isGroup);
    EXPECT_EQ(candidate.level, AccessLevel::Viewer);
    EXPECT_EQ(candidate.options, viewOnlyOptions());

    embed.actorId.clear();
    EXPECT_EQ(embedCandidate(embed).id, "embed:e1");
}

} // namespace tolvik
