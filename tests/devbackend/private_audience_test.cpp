#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

// Alice, Bob and Carol share a workspace and its room; Alice says something to Bob alone.
class PrivateAudienceTest : public ::testing::Test
{
protected:
    PrivateAudienceTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->store().setTeamMember(team, bob.userId, QStringLiteral("member"), 0);
        server->store().setTeamMember(team, carol.userId, QStringLiteral("member"), 0);
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("General"), team, alice.userId,
                                  {alice.userId, bob.userId, carol.userId});
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = Json())
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", ("Bearer " + who.accessToken).toUtf8()}, {"Content-Type", "application/json"}});
    }
    QString send(const QString& id, const std::string& text, const Json& audience)
    {
        Json body{{"id", id.toStdString()}, {"room_id", room.toStdString()}, {"content", text}};
        body.update(audience);
        const HttpResult sent = call(alice, "POST", QStringLiteral("/api/v1/chat/send"), body);
        EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
        return id;
    }
    // Every inbox entry of the user, as text.
    std::string inbox(const DevBackendAccount& who)
    {
        std::string out;
        for (const auto& entry : server->store().inboxAfter(who.userId, 0, 0, 1000))
            out += entry.second.dump() + '\n';
        return out;
    }
    // The task events of the user's inbox naming the task.
    int taskEvents(const DevBackendAccount& who, const std::string& taskId)
    {
        int count = 0;
        for (const auto& entry : server->store().inboxAfter(who.userId, 0, 0, 1000))
            count += entry.second.value("type", "") == "tasks.changed" && entry.second["data"]["task_id"] == taskId;
        return count;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice, bob, carol;
    QString team;
    QString room;
};

TEST_F(PrivateAudienceTest, APrivateMessageReachesOnlyItsAudienceByEveryRead)
{
    const std::string secret = "the surprise party is on friday";
    const std::string open = "lunch at noon, everyone";
    const QString hidden = send(QStringLiteral("m-private"), secret,
                                Json{{"audience", "private"}, {"private_to", {alice.userId.toStdString(), bob.userId.toStdString()}}});
    send(QStringLiteral("m-open"), open, Json::object());

    EXPECT_NE(inbox(bob).find(secret), std::string::npos) << "Bob is in its audience";
    EXPECT_EQ(inbox(carol).find(secret), std::string::npos) << "no live frame to Carol";
    EXPECT_NE(inbox(carol).find(open), std::string::npos) << "a shared message still reaches her";

    // Every read Carol can make of the room: none holds the private text; Bob's hold it.
    const QString r = room;
    const QStringList reads = {
        QStringLiteral("/api/v1/chat/messages?room_id=") + r,
        QStringLiteral("/api/v1/chat/since?room_id=") + r + QStringLiteral("&after_seq=0"),
        QStringLiteral("/api/v1/chat/since"),
        QStringLiteral("/api/v1/chat/rooms/") + r + QStringLiteral("/messages"),
        QStringLiteral("/api/v1/search?q=surprise&types=chat"),
    };
    for (const QString& path : reads) {
        SCOPED_TRACE(path.toStdString());
        const HttpResult theirs = call(carol, "GET", path);
        ASSERT_EQ(theirs.status, 200) << theirs.body.toStdString();
        EXPECT_EQ(theirs.body.toStdString().find(secret), std::string::npos);
        if (!path.contains(QLatin1String("search")))
            EXPECT_NE(theirs.body.toStdString().find(open), std::string::npos);
        EXPECT_NE(call(bob, "GET", path).body.toStdString().find(secret), std::string::npos) << "Bob reads it";
    }
    EXPECT_EQ(call(carol, "GET", QStringLiteral("/api/v1/chat/messages/") + hidden).status, 404)
        << "read by id it is as unknown";
    EXPECT_EQ(call(bob, "GET", QStringLiteral("/api/v1/chat/messages/") + hidden).status, 200);
    const HttpResult paged = call(carol, "GET", QStringLiteral("/api/v1/chat/messages?room_id=") + r + "&limit=1");
    EXPECT_EQ(paged.json()["messages"].size(), 1u) << "a page is a page of what she may read";
}

TEST_F(PrivateAudienceTest, APrivateMessageNeverPreviewsOrCountsForOthers)
{
    send(QStringLiteral("m-open"), "hello all", Json::object());
    send(QStringLiteral("m-private"), "between us",
         Json{{"audience", "private"}, {"private_to", {alice.userId.toStdString(), bob.userId.toStdString()}}});
    const auto listed = [this](const DevBackendAccount& who) {
        const HttpResult rooms = call(who, "GET", QStringLiteral("/api/v1/chat/rooms"));
        EXPECT_EQ(rooms.status, 200);
        const Json body = rooms.json();
        for (const Json& row : body["data"])
            if (row["id"] == room.toStdString())
                return row;
        ADD_FAILURE() << "the room is not listed: " << rooms.body.toStdString().substr(0, 400);
        return Json::object();
    };
    const Json carols = listed(carol);
    EXPECT_EQ(carols["last_message"]["id"], "m-open") << "her preview is the last message she may read";
    EXPECT_EQ(carols["unread_count"], 1);
    const Json bobs = listed(bob);
    EXPECT_EQ(bobs["last_message"]["id"], "m-private");
    EXPECT_EQ(bobs["unread_count"], 2);
    const HttpResult counts = call(carol, "GET", QStringLiteral("/api/v1/chat/unread-counts?room_ids=") + room);
    ASSERT_EQ(counts.status, 200);
    EXPECT_EQ(counts.json()["counts"][room.toStdString()], 1) << counts.body.toStdString();
}

TEST_F(PrivateAudienceTest, APrivateTaskIsItsOwnPeoplesOnly)
{
    const auto create = [this](const DevBackendAccount& who, const char* title, const char* visibility) {
        const HttpResult made = call(who, "POST", QStringLiteral("/api/v1/tasks/"),
                                     Json{{"title", title}, {"team_id", team.toStdString()}, {"visibility", visibility}});
        EXPECT_EQ(made.status, 200) << made.body.toStdString();
        return made.json()["data"]["id"].get<std::string>();
    };
    const std::string draft = create(alice, "Secret draft plan", "private");
    const std::string shared = create(alice, "Shared launch plan", "team");
    const QString draftPath = QStringLiteral("/api/v1/tasks/") + QString::fromStdString(draft);

    EXPECT_EQ(call(bob, "GET", draftPath).status, 404) << "as for a missing task";
    EXPECT_EQ(call(alice, "GET", draftPath).status, 200);
    EXPECT_EQ(call(bob, "GET", QStringLiteral("/api/v1/tasks/") + QString::fromStdString(shared)).status, 200);
    EXPECT_EQ(call(bob, "PUT", draftPath, Json{{"title", "Taken"}}).status, 404) << "nor written";
    EXPECT_EQ(taskEvents(bob, draft), 0) << "no change told to someone outside it";
    EXPECT_EQ(taskEvents(bob, shared), 1);

    const QStringList lists = {QStringLiteral("/api/v1/tasks/?scope=workspace&team_id=") + team,
                               QStringLiteral("/api/v1/tasks/search/plan"),
                               QStringLiteral("/api/v1/tasks/batch?task_ids=") + QString::fromStdString(draft + "," + shared)};
    for (const QString& path : lists) {
        SCOPED_TRACE(path.toStdString());
        const HttpResult listed = call(bob, "GET", path);
        ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
        EXPECT_EQ(listed.body.toStdString().find(draft), std::string::npos);
        EXPECT_NE(listed.body.toStdString().find(shared), std::string::npos);
    }

    // Assigning Bob puts him among its people, and he hears of it.
    ASSERT_EQ(call(alice, "POST", draftPath + "/assignments", Json{{"actor_id", bob.userId.toStdString()}}).status, 200);
    EXPECT_EQ(call(bob, "GET", draftPath).status, 200);
    EXPECT_GE(taskEvents(bob, draft), 1);
    EXPECT_EQ(call(carol, "GET", draftPath).status, 404);
}

} // namespace
} // namespace tolvik::test
