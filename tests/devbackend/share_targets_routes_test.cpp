#include "api_context.h"
#include "devbackend/wire_probes.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "support/fixtures/devbackend_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

TEST(ShareTargetsStandIn, TheDemoHasTwoWorkspacesAThreadAndAColleagueWithoutADirectChat)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-share"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);

    // Two workspaces: the personal one and the demo company (its groups are teams inside it).
    const Json teams = http.get(QStringLiteral("/api/v1/teams"), token).json()["data"];
    QStringList kinds;
    for (const Json& team : teams)
        if (team.value("parent_team_id", Json()).is_null())
            kinds.append(QString::fromStdString(team.value("team_type", std::string())));
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("personal"), QStringLiteral("company")})) << teams.dump();

    std::optional<QString> general;
    std::optional<QString> agendaParent;
    QStringList directPartners;
    devbackend::Store& store = server->store();
    for (const devbackend::RoomRecord& room : store.roomsOfUser(seeded.demoUserId)) {
        if (room.name == u"General")
            general = room.id;
        if (room.name == u"Planning agenda")
            agendaParent = QString::fromStdString(store.roomExtras(room.id).value("parent_room_id", std::string()));
        if (room.type == u"direct")
            directPartners += store.participants(room.id);
    }
    ASSERT_TRUE(general);
    EXPECT_EQ(agendaParent, general);
    // Noor works in the demo workspace but has no direct chat with the demo user.
    const std::optional<QString> noor = [&]() -> std::optional<QString> {
        for (const QString& id : store.participants(*general)) {
            if (id != seeded.demoUserId && !directPartners.contains(id))
                return id;
        }
        return std::nullopt;
    }();
    EXPECT_TRUE(noor);
}

TEST(ShareTargetsStandIn, RostersAreReadForAtMostAThousandRoomsAtOnce)
{
    DevBackendFixture server;
    const DevBackendAccount ana = server.createAccount(QStringLiteral("ana@x.io"), QStringLiteral("Ana"));
    const QString team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), team, ana.userId,
                                            {ana.userId});
    HttpProbe http(server.baseUrl());
    Json ids = Json::array({room.toStdString()});
    const HttpResult one = http.postJson(QStringLiteral("/api/v1/chat/rooms/rosters"), Json{{"room_ids", ids}},
                                         ana.accessToken);
    ASSERT_EQ(one.status, 200);
    EXPECT_EQ(one.json()["rosters"][room.toStdString()].size(), 1u);
    for (int i = 0; i < 1000; ++i)
        ids.push_back("r" + std::to_string(i));
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/chat/rooms/rosters"), Json{{"room_ids", ids}}, ana.accessToken)
                  .status,
              400);
}

TEST(ShareTargetsStandIn, TheSearchSwitchRefusesPostAndKeepsGet)
{
    DevBackendFixture server;
    const DevBackendAccount ana = server.createAccount(QStringLiteral("ana@x.io"), QStringLiteral("Ana Lind"));
    HttpProbe http(server.baseUrl());
    const Json query{{"q", "ana"}, {"limit", 5}};
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/search"), query, ana.accessToken).status, 200);
    devbackend::standInRefuseSearchPost(server->store(), true);
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/search"), query, ana.accessToken).status, 405);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/search?q=ana&limit=5"), ana.accessToken).status, 200);
    devbackend::standInRefuseSearchPost(server->store(), false);
    EXPECT_EQ(http.postJson(QStringLiteral("/api/v1/search"), query, ana.accessToken).status, 200);
}

} // namespace tolvik::test

namespace tolvik::test {

TEST(ShareTargetsStandIn, ATasksShareSummaryOpensToThoseWhoSeeTheTaskAndRefusesOthers)
{
    DevBackendFixture server;
    const DevBackendAccount ana = server.createAccount(QStringLiteral("ana@x.io"), QStringLiteral("Ana"));
    const DevBackendAccount bo = server.createAccount(QStringLiteral("bo@x.io"), QStringLiteral("Bo"));
    const DevBackendAccount eve = server.createAccount(QStringLiteral("eve@y.io"), QStringLiteral("Eve"));
    const QString team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    server->addTeamMember(team, bo.userId, QStringLiteral("member"));
    devbackend::standInPutTask(server->store(), Json{{"id", "t-team"}, {"title", "Ship"}, {"team_id", team.toStdString()},
                                                     {"created_by", ana.userId.toStdString()}});
    HttpProbe http(server.baseUrl());
    const QString path = QStringLiteral("/api/v1/shares/summary?resource_type=task&resource_id=t-team");
    EXPECT_EQ(http.get(path, ana.accessToken).status, 200) << "the owner";
    EXPECT_EQ(http.get(path, bo.accessToken).status, 200) << "a member of the task's workspace, without a grant";
    EXPECT_EQ(http.get(path, eve.accessToken).status, 403) << "someone the task routes do not let see it";
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/tasks/t-team"), eve.accessToken).status, 403);
}

} // namespace tolvik::test
