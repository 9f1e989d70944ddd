#include "database/cache_test_support.h"
#include "database/sqlite_db.h"
#include "database/teams/team_cache_helper.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

Team teamsCacheTeam(const char* id, const char* type = "company")
{
    return Team::fromJson(Json{{"id", id},
                               {"name", std::string("Team ") + id},
                               {"team_type", type},
                               {"created_by", "u1"},
                               {"created_at", "2024-05-01T10:00:00Z"},
                               {"updated_at", "2024-05-01T10:00:00Z"}});
}

TeamMember teamsCacheMember(const char* id, const char* teamId, const char* userId)
{
    return TeamMember::fromJson(
        Json{{"id", id}, {"team_id", teamId}, {"user_id", userId}, {"joined_at", "2024-05-01T10:00:00Z"}});
}

QStringList teamsCacheIds(const QList<Team>& teams)
{
    QStringList ids;
    for (const Team& team : teams)
        ids << team.id;
    return ids;
}

} // namespace

class TeamCacheTest : public test::CacheFolderTest
{
protected:
    test::FakeClock clock;
    // Two accounts of the device, one file.
    TeamCacheHelper cache{QStringLiteral("alice")};
    TeamCacheHelper bobs{QStringLiteral("bob")};
};

TEST_F(TeamCacheTest, TeamsAreKeptPerUserWithTheRolesThatWereKnown)
{
    test::waitForTask(cache.saveTeams({teamsCacheTeam("w1"), teamsCacheTeam("p1", "personal")},
                                      {{QStringLiteral("w1"), QStringLiteral("admin")}}));
    test::waitForTask(bobs.saveTeams({teamsCacheTeam("w2")}, {}));

    const TeamsWithRoles forAlice = test::waitForTask(cache.getTeamsWithRoles());
    EXPECT_EQ(teamsCacheIds(forAlice.teams), (QStringList{QStringLiteral("w1"), QStringLiteral("p1")}));
    EXPECT_EQ(forAlice.rolesByTeamId, (QMap<QString, QString>{{QStringLiteral("w1"), QStringLiteral("admin")}}));
    EXPECT_EQ(forAlice.teams.first(), teamsCacheTeam("w1"));

    // Saving Alice again replaces only her rows.
    test::waitForTask(cache.saveTeams({teamsCacheTeam("w3")}, {}));
    EXPECT_EQ(teamsCacheIds(test::waitForTask(cache.getTeamsWithRoles()).teams), QStringList{QStringLiteral("w3")});
    EXPECT_EQ(teamsCacheIds(test::waitForTask(bobs.getTeamsWithRoles()).teams), QStringList{QStringLiteral("w2")});
}

TEST_F(TeamCacheTest, MembersAreReplacedPerTeamAndAMembershipMovesBetweenTeams)
{
    test::waitForTask(cache.saveTeamMembers(QStringLiteral("t1"), {teamsCacheMember("m1", "t1", "u1"),
                                                                   teamsCacheMember("m2", "t1", "u2")}));
    test::waitForTask(cache.saveTeamMembers(QStringLiteral("t2"), {teamsCacheMember("m1", "t2", "u1")}));
    const QList<TeamMember> t1 = test::waitForTask(cache.getTeamMembers(QStringLiteral("t1")));
    ASSERT_EQ(t1.size(), 1);
    EXPECT_EQ(t1.first().id, QStringLiteral("m2"));
    EXPECT_EQ(test::waitForTask(cache.getTeamMembers(QStringLiteral("t2"))).size(), 1);

    test::waitForTask(cache.saveTeamMembers(QStringLiteral("t1"), {}));
    EXPECT_TRUE(test::waitForTask(cache.getTeamMembers(QStringLiteral("t1"))).isEmpty());
}

TEST_F(TeamCacheTest, SubTeamsAndGroupsTellNeverSavedFromEmpty)
{
    const QString workspace = QStringLiteral("w1");
    EXPECT_EQ(test::waitForTask(cache.getSubTeams(workspace)), std::nullopt);
    test::waitForTask(cache.saveSubTeams(workspace, {}));
    const auto empty = test::waitForTask(cache.getSubTeams(workspace));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    test::waitForTask(cache.saveSubTeams(workspace, {teamsCacheTeam("g1")}));
    EXPECT_EQ(test::waitForTask(bobs.getSubTeams(workspace)), std::nullopt);
    EXPECT_EQ(teamsCacheIds(*test::waitForTask(cache.getSubTeams(workspace))), QStringList{QStringLiteral("g1")});

    EXPECT_EQ(test::waitForTask(cache.getGroupSummaries(workspace)), std::nullopt);
    const GroupSummary group = GroupSummary::fromJson(Json{{"id", "g1"}, {"name", "Design"}, {"members", Json::array()}});
    test::waitForTask(cache.saveGroupSummaries(workspace, {group}));
    EXPECT_EQ(*test::waitForTask(cache.getGroupSummaries(workspace)), QList<GroupSummary>{group});

    test::waitForTask(cache.clearAll());
    EXPECT_EQ(test::waitForTask(cache.getSubTeams(workspace)), std::nullopt);
}

TEST_F(TeamCacheTest, AVersion2FileLosesItsTeamsKeepsMembersAndGainsTheGroupTables)
{
    {
        SqliteDb db;
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [](SqliteConnection& c, int) {
            c.executeScript(QStringLiteral(
                "CREATE TABLE teams (id TEXT NOT NULL, user_id TEXT NOT NULL, json_data TEXT NOT NULL, updated_at TEXT "
                "NOT NULL, PRIMARY KEY (id, user_id));"
                "CREATE TABLE team_members (id TEXT PRIMARY KEY, team_id TEXT NOT NULL, json_data TEXT NOT NULL);"
                "CREATE INDEX idx_team_members_team ON team_members(team_id);"));
        };
        test::waitForTask(db.open(appDatabaseFile(QStringLiteral("brisko_team_cache.db")), 2, callbacks));
        const QString member = toJsonString(teamsCacheMember("m1", "t1", "u1").toJson());
        const QString team = toJsonString(teamsCacheTeam("w1").toJson());
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO team_members VALUES ('m1', 't1', ?)"), {member}));
        test::waitForTask(db.execute(QStringLiteral("INSERT INTO teams VALUES ('w1', 'alice', ?, 'x')"), {team}));
        test::waitForTask(db.close());
    }
    EXPECT_TRUE(test::waitForTask(cache.getTeamsWithRoles()).teams.isEmpty());
    EXPECT_EQ(test::waitForTask(cache.getTeamMembers(QStringLiteral("t1"))).size(), 1);
    EXPECT_EQ(test::waitForTask(cache.getSubTeams(QStringLiteral("w1"))), std::nullopt);
    SqliteDb* db = test::waitForTask(cache.database());
    EXPECT_EQ(test::waitForTask(db->query(QStringLiteral("PRAGMA user_version"))).rows.first().at(0).asInt64(), 5);
}

TEST_F(TeamCacheTest, AnUnreadableRowFailsTheRead)
{
    SqliteDb* db = test::waitForTask(cache.database());
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO teams VALUES ('w1', 'alice', '{\"id\": 5}', 'x')")));
    EXPECT_THROW(test::waitForTask(cache.getTeamsWithRoles()), TeamFormatError);
}

} // namespace tolvik
