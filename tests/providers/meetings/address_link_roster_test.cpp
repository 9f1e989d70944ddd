#include "providers/meetings/address_link_roster.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

TeamMember rosterMember(const char* teamId, const char* userId, const char* name)
{
    TeamMember member;
    member.teamId = QString::fromLatin1(teamId);
    member.userId = QString::fromLatin1(userId);
    member.displayName = QString::fromLatin1(name);
    return member;
}

Team rosterTeam(const char* id, TeamType type)
{
    Team team;
    team.id = QString::fromLatin1(id);
    team.teamType = type;
    return team;
}

QStringList rosterIds(const QList<User>& users)
{
    QStringList ids;
    for (const User& user : users)
        ids.append(user.id);
    return ids;
}

struct RosterFake
{
    bool batchFails = false;
    QList<QStringList> batchCalls;
    QStringList cacheCalls;

    AddressLinkRosterSources sources()
    {
        AddressLinkRosterSources s;
        s.membersForTeams = [this](QStringList ids) -> QCoro::Task<QMap<QString, QList<TeamMember>>> {
            batchCalls.append(ids);
            if (batchFails)
                throw std::runtime_error("offline");
            co_return QMap<QString, QList<TeamMember>>{
                {QStringLiteral("t1"), {rosterMember("t1", "u1", "Cleo"), rosterMember("t1", "u2", "Ari")}},
                {QStringLiteral("t2"), {rosterMember("t2", "u2", "Ari Two"), rosterMember("t2", "u3", "Bea")}}};
        };
        s.cachedMembers = [this](QString teamId) -> QCoro::Task<QList<TeamMember>> {
            cacheCalls.append(teamId);
            if (teamId == QLatin1String("t2"))
                co_return QList<TeamMember>{rosterMember("t2", "u9", "Cached")};
            co_return QList<TeamMember>{};
        };
        return s;
    }
};

TEST(AddressLinkRosterTest, WorkspaceTeamsOnlyEachMemberOnceCacheWhenTheBatchFails)
{
    const QStringList ids = addressLinkRosterTeamIds({rosterTeam("home", TeamType::personal),
                                                      rosterTeam("t1", TeamType::company),
                                                      rosterTeam("t2", TeamType::friends)});
    EXPECT_EQ(ids, (QStringList{"t1", "t2"}));

    RosterFake fake;
    EXPECT_EQ(rosterIds(test::waitForTask(addressLinkRoster(ids, fake.sources()))),
              (QStringList{"u2", "u3", "u1"}));
    EXPECT_EQ(fake.batchCalls, (QList<QStringList>{ids}));
    EXPECT_TRUE(fake.cacheCalls.isEmpty());

    fake.batchFails = true;
    EXPECT_EQ(rosterIds(test::waitForTask(addressLinkRoster(ids, fake.sources()))), QStringList{"u9"});
    EXPECT_EQ(fake.cacheCalls, ids);

    // No workspace team: nothing is read.
    RosterFake untouched;
    EXPECT_TRUE(test::waitForTask(addressLinkRoster({}, untouched.sources())).isEmpty());
    EXPECT_TRUE(untouched.batchCalls.isEmpty());
}

TEST(AddressLinkRosterTest, ReloadsOnlyWhenTheWorkspaceTeamsChange)
{
    RosterFake fake;
    AddressLinkRosterNotifier roster(fake.sources());
    const QList<Team> teams{rosterTeam("home", TeamType::personal), rosterTeam("t1", TeamType::company)};
    roster.teamsChanged(teams);
    test::drainEvents();
    EXPECT_EQ(fake.batchCalls.size(), 1);
    ASSERT_TRUE(roster.state().has_value());
    EXPECT_EQ(rosterIds(*roster.state()), (QStringList{"u2", "u1"}));

    // Another personal space or a renamed team keeps the same ids: no reload.
    roster.teamsChanged({rosterTeam("t1", TeamType::company), rosterTeam("home2", TeamType::personal)});
    EXPECT_EQ(fake.batchCalls.size(), 1);
    roster.teamsChanged({rosterTeam("t1", TeamType::company), rosterTeam("t2", TeamType::company)});
    EXPECT_EQ(fake.batchCalls.size(), 2);
    EXPECT_EQ(fake.batchCalls.last(), (QStringList{"t1", "t2"}));
}

} // namespace
} // namespace tolvik
