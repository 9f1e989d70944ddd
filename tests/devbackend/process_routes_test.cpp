#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "tasks/process_routes.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice owns a process of the Acme workspace, where Bob is a member; Carol is
// outside it but in the room the process is linked to.
class ProcessRoutesTest : public ::testing::Test
{
protected:
    ProcessRoutesTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->store().setTeamMember(team, bob.userId, QStringLiteral("member"), 0);
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), team, alice.userId,
                                  {alice.userId, carol.userId});
        devbackend::standInPutProcess(server->store(), Json{{"id", "p1"}, {"title", "Release"},
                                                            {"team_id", team.toStdString()},
                                                            {"owner_id", alice.userId.toStdString()}});
    }

    QStringList newEvents(const DevBackendAccount& who)
    {
        QStringList seen;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000))
            seen << QString::fromStdString(entry["type"].get<std::string>() + " " + entry["data"].dump());
        QStringList fresh = seen.mid(_seen.value(who.userId));
        _seen.insert(who.userId, seen.size());
        return fresh;
    }
    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = Json())
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", ("Bearer " + who.accessToken).toUtf8()}, {"Content-Type", "application/json"}});
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice, bob, carol;
    QString team;
    QString room;
    QHash<QString, qsizetype> _seen;
};

TEST_F(ProcessRoutesTest, LinkAndDescriptionChangesReachTheInboxesOfThoseWhoSeeThem)
{
    for (const auto* who : {&alice, &bob, &carol})
        newEvents(*who);
    const QString follows = R"({"document_id":"p1","action":"follows_changed"})";
    const QString roomFollows = R"({"room_id":")" + room + R"(","action":"follows_changed"})";
    const QString teamFollows = R"({"team_id":")" + team + R"(","action":"follows_changed"})";

    ASSERT_EQ(call(alice, "POST", "/api/v1/processes/p1/links", Json{{"room_id", room.toStdString()}}).status, 200);
    EXPECT_EQ(newEvents(alice), (QStringList{"documents.changed " + follows, "chat.follows " + roomFollows}));
    EXPECT_EQ(newEvents(bob), (QStringList{"documents.changed " + follows}));
    EXPECT_EQ(newEvents(carol), (QStringList{"chat.follows " + roomFollows})) << "the room's members hear of its follows";

    ASSERT_EQ(call(bob, "POST", "/api/v1/processes/p1/links", Json{{"task_id", "t9"}}).status, 200);
    EXPECT_EQ(newEvents(bob), (QStringList{"documents.changed " + follows,
                                           R"(tasks.changed {"task_id":"t9","action":"follows_changed"})"}));
    EXPECT_EQ(newEvents(alice).size(), 2);
    ASSERT_EQ(call(alice, "DELETE", "/api/v1/processes/p1/links?team_id=" + team).status, 200);
    EXPECT_TRUE(newEvents(alice).isEmpty()) << "removing a link that is not there changes nothing";
    ASSERT_EQ(call(alice, "POST", "/api/v1/processes/p1/links", Json{{"team_id", team.toStdString()}}).status, 200);
    EXPECT_EQ(newEvents(alice).last(), "team.follows " + teamFollows);

    ASSERT_EQ(call(alice, "PUT", "/api/v1/processes/p1/description", Json{{"description", "Every release"}}).status, 200);
    EXPECT_EQ(newEvents(bob).last(), QStringLiteral(R"(documents.changed {"document_id":"p1","action":"updated"})"));
    EXPECT_TRUE(newEvents(carol).isEmpty());
}

TEST_F(ProcessRoutesTest, OutsidersAndBadLinksAreRefused)
{
    EXPECT_EQ(call(carol, "GET", "/api/v1/processes/p1").status, 404);
    EXPECT_EQ(call(carol, "POST", "/api/v1/processes/p1/links", Json{{"room_id", room.toStdString()}}).status, 404);
    EXPECT_EQ(call(bob, "POST", "/api/v1/processes/p1/links", Json{{"room_id", room.toStdString()}}).status, 403)
        << "a member may link only rooms they are in";
    EXPECT_EQ(call(alice, "POST", "/api/v1/processes/p1/links", Json{{"room_id", room.toStdString()}, {"task_id", "t"}}).status,
              422);
    EXPECT_EQ(call(alice, "PUT", "/api/v1/processes/p1/description", Json{{"description", std::string(301, 'x')}}).status,
              422);
    EXPECT_EQ(call(carol, "GET", "/api/v1/processes/for-work?room_id=" + room).status, 200);
    const Json listed = Json::parse(call(carol, "GET", "/api/v1/processes").body.toStdString());
    EXPECT_TRUE(listed["items"].empty()) << "another workspace's processes are not listed";
}

} // namespace tolvik::test
