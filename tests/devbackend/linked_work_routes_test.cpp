#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "documents/document_records.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice and Bob work in Acme and share its "ops" room; Carol is outside. The page "handbook" has a
// discussion room and child pages.
class LinkedWorkRoutesTest : public ::testing::Test
{
protected:
    LinkedWorkRoutesTest()
    {
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->addTeamMember(team, bob.userId, QStringLiteral("member"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("ops"), team, alice.userId,
                                  {alice.userId, bob.userId});
        docRoom = server->createRoom(QStringLiteral("group"), QStringLiteral("handbook"), team, alice.userId,
                                     {alice.userId});
        server->store().setMeta(QStringLiteral("document_room:handbook"), docRoom);
    }

    void task(const char* id, const QString& roomId, const char* status, const char* updated, Json extra = Json::object())
    {
        Json row{{"id", id}, {"title", id}, {"team_id", team.toStdString()}, {"created_by", alice.userId.toStdString()},
                 {"chat_room_id", roomId.toStdString()}, {"status", status}, {"updated_at", updated}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        devbackend::standInPutTask(server->store(), row);
    }
    void page(const char* id, Json extra)
    {
        Json document{{"id", id}, {"title", id}, {"team_id", team.toStdString()}, {"updated_at", "2026-01-01T00:00:00Z"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            document[it.key()] = it.value();
        devbackend::documentRoutesWrite(server->store(), document);
        devbackend::documentRoutesIndex(server->store(), team, QString::fromLatin1(id));
    }
    HttpResult get(const DevBackendAccount& who, const QString& path) { return http.get(path, who.accessToken); }
    static QStringList ids(const Json& list)
    {
        QStringList out;
        for (const Json& item : list)
            out.append(QString::fromStdString(item.value("id", std::string())));
        return out;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
    DevBackendAccount bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    DevBackendAccount carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    QString team;
    QString room;
    QString docRoom;
};

TEST_F(LinkedWorkRoutesTest, ARoomListsItsTasksNewestFirstWithinTheLimit)
{
    const QString path = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/linked-work?kind=task&limit=2");
    EXPECT_EQ(get(alice, path).status, 204) << "nothing linked yet";

    task("old", room, "todo", "2026-01-01T00:00:00Z");
    task("new", room, "in_progress", "2026-01-03T00:00:00Z");
    task("linked", QString(), "done", "2026-01-02T00:00:00Z");
    server->store().putTaskChatLink(Json{{"task_id", "linked"}, {"chat_room_id", room.toStdString()}});
    task("gone", room, "todo", "2026-01-04T00:00:00Z", Json{{"deleted_at", "2026-01-05T00:00:00Z"}});
    task("elsewhere", docRoom, "todo", "2026-01-04T00:00:00Z");

    const HttpResult read = get(bob, path);
    ASSERT_EQ(read.status, 200);
    const Json body = read.json();
    EXPECT_EQ(ids(body["items"]), (QStringList{"new", "linked"}));
    EXPECT_EQ(body["has_more"], true);
    EXPECT_EQ(body["items"][0]["kind"], "task");
    EXPECT_EQ(body["items"][0]["status"], "in_progress");
    EXPECT_EQ(body["items"][1]["via"], Json::array({"link"}));

    EXPECT_EQ(get(carol, path).status, 404) << "only the room's people read it";
    EXPECT_EQ(get(alice, QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/linked-work?kind=goal")).status,
              422);
}

TEST_F(LinkedWorkRoutesTest, ARoomListsItsDiscussedAndImportedPagesWithTheirCallRoles)
{
    Json extras = server->store().roomExtras(room);
    extras["document_id"] = "brief";
    server->store().setRoomExtras(room, extras);
    page("brief", Json::object());
    page("notes", Json{{"source_room_id", room.toStdString()}, {"call_role", "notes"}, {"call_at", "2026-03-04T10:00:00Z"}});
    page("unrelated", Json::object());

    const HttpResult read = get(alice, QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/linked-work?kind=document"));
    ASSERT_EQ(read.status, 200);
    const Json body = read.json();
    QStringList listed = ids(body["items"]);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"brief", "notes"}));
    for (const Json& item : body["items"]) {
        EXPECT_EQ(item["kind"], "document");
        if (item["id"] == "notes") {
            EXPECT_EQ(item["call_role"], "notes");
            EXPECT_EQ(item["call_at"], "2026-03-04T10:00:00Z");
        }
    }
    EXPECT_EQ(body["has_more"], false);
}

TEST_F(LinkedWorkRoutesTest, APageListsItsRoomGoalsTasksAndChildPagesUnderData)
{
    page("handbook", Json::object());
    for (int i = 0; i < 10; ++i)
        task(QStringLiteral("t%1").arg(i).toLatin1().constData(), docRoom, i < 3 ? "done" : "todo", "2026-01-01T00:00:00Z");
    task("g", docRoom, "in_progress", "2026-01-02T00:00:00Z", Json{{"planning_role", "goal"}});
    task("g-child", QString(), "done", "2026-01-01T00:00:00Z", Json{{"parent_ids", Json::array({"g"})}});
    page("child", Json{{"parent_id", "handbook"}});

    const HttpResult read = get(alice, QStringLiteral("/api/v1/documents/handbook/linked-work"));
    ASSERT_EQ(read.status, 200);
    const Json data = read.json()["data"];
    EXPECT_EQ(data["room_id"], docRoom.toStdString());
    ASSERT_EQ(data["goals"].size(), 1u);
    EXPECT_EQ(data["goals"][0]["done"], 1);
    EXPECT_EQ(data["goals"][0]["total"], 1);
    EXPECT_EQ(data["tasks"].size(), 8u);
    EXPECT_EQ(data["more_tasks"], 2);
    EXPECT_EQ(data["done_task_count"], 3);
    EXPECT_EQ(ids(data["pages"]), QStringList{"child"});
    EXPECT_EQ(data["more_pages"], 0);

    EXPECT_EQ(get(carol, QStringLiteral("/api/v1/documents/handbook/linked-work")).status, 404);
}

} // namespace tolvik::test
