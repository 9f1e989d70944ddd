#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "store.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

using devbackend::StandInMirrorRefusal;

// Alice and Bob share the Acme workspace; Carol is outside it.
class TaskRoutesTest : public ::testing::Test
{
protected:
    TaskRoutesTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->store().setTeamMember(team, bob.userId, QStringLiteral("member"), 0);
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path,
                    const Json& body = Json(), QList<QPair<QByteArray, QByteArray>> extra = {})
    {
        extra.append(qMakePair(QByteArray("Authorization"), ("Bearer " + who.accessToken).toUtf8()));
        extra.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), extra);
    }
    // A workspace task made through the API; answers its id.
    QString create(const QString& title, const Json& more = Json::object())
    {
        Json body = Json{{"title", title.toStdString()}, {"team_id", team.toStdString()}, {"status", "todo"}};
        body.update(more);
        const HttpResult answer = call(alice, "POST", "/api/v1/tasks/", body);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return QString::fromStdString(answer.json()["data"]["id"].get<std::string>());
    }
    static QStringList idsOf(const Json& rows)
    {
        QStringList ids;
        for (const Json& row : rows)
            ids << QString::fromStdString(row["id"].get<std::string>());
        return ids;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice, bob, carol;
    QString team;
};

TEST_F(TaskRoutesTest, AStaleIfMatchIsRefusedWithTheCurrentEtag)
{
    const QString id = create(QStringLiteral("Launch"));
    const HttpResult read = call(bob, "GET", "/api/v1/tasks/" + id);
    ASSERT_EQ(read.status, 200);
    const QByteArray first = read.header("ETag");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(read.json()["data"]["title"], "Launch");

    const HttpResult put = call(bob, "PUT", "/api/v1/tasks/" + id, Json{{"title", "Launch v2"}}, {{"If-Match", first}});
    ASSERT_EQ(put.status, 200) << put.body.toStdString();
    const QByteArray second = put.header("ETag");
    EXPECT_NE(second, first);
    EXPECT_EQ(put.json()["data"]["title"], "Launch v2");
    EXPECT_FALSE(put.json().contains("group_shares")) << "nothing scripted, nothing carried";

    const HttpResult stale = call(alice, "PUT", "/api/v1/tasks/" + id, Json{{"title", "Mine"}}, {{"If-Match", first}});
    EXPECT_EQ(stale.status, 412);
    EXPECT_EQ(stale.json()["error"]["details"]["etag"], second.toStdString());
    EXPECT_EQ(stale.header("ETag"), second);
    EXPECT_EQ(call(alice, "GET", "/api/v1/tasks/" + id).json()["data"]["title"], "Launch v2") << "a refused write changes nothing";

    const HttpResult unconditional = call(alice, "PUT", "/api/v1/tasks/" + id, Json{{"title", "Mine"}, {"created_by", "x"}});
    ASSERT_EQ(unconditional.status, 200);
    EXPECT_EQ(unconditional.json()["data"]["created_by"], alice.userId.toStdString()) << "the creator is the server's";
}

TEST_F(TaskRoutesTest, ARepeatedIdempotencyKeyAnswersTheFirstResult)
{
    const Json body = Json{{"id", "t-keyed"}, {"title", "Once"}, {"team_id", team.toStdString()}};
    const HttpResult first = call(alice, "POST", "/api/v1/tasks/", body, {{"Idempotency-Key", "k1"}});
    ASSERT_EQ(first.status, 200);
    const HttpResult again = call(alice, "POST", "/api/v1/tasks/", body, {{"Idempotency-Key", "k1"}});
    EXPECT_EQ(again.status, 200) << "not a 409 for the task the first send made";
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.header("ETag"), first.header("ETag"));
    EXPECT_EQ(call(alice, "POST", "/api/v1/tasks/", body).status, 409) << "without the key it is a second create";

    const HttpResult put = call(alice, "PUT", "/api/v1/tasks/t-keyed", Json{{"title", "Two"}}, {{"Idempotency-Key", "k2"}});
    ASSERT_EQ(put.status, 200);
    ASSERT_EQ(call(bob, "PUT", "/api/v1/tasks/t-keyed", Json{{"title", "Bob's"}}).status, 200);
    const HttpResult replay = call(alice, "PUT", "/api/v1/tasks/t-keyed", Json{{"title", "Two"}}, {{"Idempotency-Key", "k2"}});
    EXPECT_EQ(replay.body, put.body);
    EXPECT_EQ(call(alice, "GET", "/api/v1/tasks/t-keyed").json()["data"]["title"], "Bob's")
        << "the repeat does not write again over a later change";
    EXPECT_EQ(call(alice, "DELETE", "/api/v1/tasks/t-keyed", Json(), {{"Idempotency-Key", "k2"}}).status, 422)
        << "a key belongs to one request";
}

TEST_F(TaskRoutesTest, AWriteWhoseAnswerWasLostIsHeldOnceWhenItsKeyComesAgain)
{
    const QString id = create(QStringLiteral("Draft"));
    const QByteArray before = call(alice, "GET", "/api/v1/tasks/" + id).header("ETag");
    devbackend::ScriptedAnswer lost;
    lost.handleThenDrop = true;
    lost.times = 0; // the HTTP client may try a dropped PUT again by itself
    server->overrideRoute("PUT", "/api/v1/tasks/" + id, lost);
    const HttpResult cut =
        call(alice, "PUT", "/api/v1/tasks/" + id, Json{{"title", "Final"}}, {{"Idempotency-Key", "k-lost"}, {"If-Match", before}});
    EXPECT_NE(cut.error, QNetworkReply::NoError) << "no answer came";
    const QString landed = devbackend::standInTaskEtag(server->store(), id);
    EXPECT_NE(landed.toUtf8(), before) << "the write itself landed";
    EXPECT_EQ(devbackend::standInTaskRow(server->store(), id).value()["title"], "Final");
    server->clearOverrides();

    // The same key again, still made against the old ETag: the first answer, and no second write.
    const HttpResult again =
        call(alice, "PUT", "/api/v1/tasks/" + id, Json{{"title", "Final"}}, {{"Idempotency-Key", "k-lost"}, {"If-Match", before}});
    EXPECT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(again.header("ETag"), landed.toUtf8());
    EXPECT_EQ(devbackend::standInTaskEtag(server->store(), id), landed);
}

TEST_F(TaskRoutesTest, ListPagesFollowTheirCursorsAndCarryCountsAndAncestors)
{
    const QString goal = create(QStringLiteral("Goal"));
    const QString a = create(QStringLiteral("A"), Json{{"parent_ids", {goal.toStdString()}}});
    const QString b = create(QStringLiteral("B"), Json{{"parent_ids", {goal.toStdString()}}, {"status", "done"}});
    const QString c = create(QStringLiteral("C"), Json{{"parent_ids", {a.toStdString()}}});
    create(QStringLiteral("Personal"), Json{{"team_id", nullptr}});

    const QString query = "/api/v1/tasks/?scope=workspace&team_id=" + team
                          + "&order=created_at&limit=2&include_subtask_counts=true&include_parent_links=true";
    QStringList seen;
    QString cursor;
    int pages = 0;
    do {
        const HttpResult page = call(bob, "GET", query + (cursor.isEmpty() ? QString() : "&cursor=" + cursor));
        ASSERT_EQ(page.status, 200) << page.body.toStdString();
        const Json body = page.json();
        seen << idsOf(body["data"]);
        ASSERT_TRUE(body["as_of"].is_string());
        cursor = body["next_cursor"].is_string() ? QString::fromStdString(body["next_cursor"].get<std::string>()) : QString();
        if (pages == 0) {
            EXPECT_EQ(body["subtask_counts"][goal.toStdString()], Json::array({2, 1}));
            EXPECT_EQ(body["data"][1]["parent_link_ids"], Json::array({goal.toStdString()}));
        }
        ++pages;
    } while (!cursor.isEmpty() && pages < 10);
    EXPECT_EQ(seen, (QStringList{goal, a, b, c})) << "the workspace's tasks once each, oldest first";
    EXPECT_EQ(pages, 2);

    const HttpResult idsOnly = call(bob, "GET", "/api/v1/tasks/?scope=workspace&team_id=" + team + "&parent_id=" + a
                                                    + "&ids_only=true&include_ancestors=true");
    ASSERT_EQ(idsOnly.status, 200);
    EXPECT_EQ(idsOnly.json()["data"], Json::array()) << "an ids-only page still has its data list";
    EXPECT_EQ(idsOnly.json()["ids"], Json::array({c.toStdString()}));
    EXPECT_EQ(idsOnly.json()["ancestor_ids"], Json::array({a.toStdString(), goal.toStdString()}));

    const HttpResult personal = call(alice, "GET", "/api/v1/tasks/?scope=personal&search=pers");
    EXPECT_EQ(idsOf(personal.json()["data"]).size(), 1);
    EXPECT_EQ(call(carol, "GET", "/api/v1/tasks/?scope=workspace&team_id=" + team).status, 403);
    EXPECT_EQ(call(carol, "GET", "/api/v1/tasks/" + goal).status, 403);
    EXPECT_EQ(call(bob, "GET", "/api/v1/tasks/?cursor=nonsense").status, 422);
}

TEST_F(TaskRoutesTest, ASwitchRefusesWritesToMirroredTasksOnly)
{
    const QString mirrored = create(QStringLiteral("From Linear"), Json{{"source", {{"vendor", "linear"}}}});
    const QString plain = create(QStringLiteral("Ours"));
    struct Case
    {
        StandInMirrorRefusal refusal;
        int status;
        const char* code;
    };
    for (const Case& c : {Case{StandInMirrorRefusal::forbidden, 403, "forbidden"},
                          Case{StandInMirrorRefusal::mirrored, 409, "task_mirrored"},
                          Case{StandInMirrorRefusal::unavailable, 503, "task_mirror_unavailable"}}) {
        SCOPED_TRACE(c.code);
        devbackend::standInRefuseMirroredTaskWrites(server->store(), c.refusal);
        for (const auto& [method, path] : QList<QPair<QByteArray, QString>>{
                 {"PUT", "/api/v1/tasks/" + mirrored}, {"DELETE", "/api/v1/tasks/" + mirrored},
                 {"POST", "/api/v1/tasks/" + mirrored + "/restore"}}) {
            const HttpResult refused = call(alice, method, path, Json{{"title", "x"}});
            EXPECT_EQ(refused.status, c.status) << method.toStdString();
            EXPECT_EQ(refused.json()["error"]["code"], c.code);
            EXPECT_TRUE(refused.json()["error"]["message"].is_string());
        }
        EXPECT_EQ(call(alice, "PUT", "/api/v1/tasks/" + plain, Json{{"title", "y"}}).status, 200);
        EXPECT_EQ(call(alice, "GET", "/api/v1/tasks/" + mirrored).status, 200) << "reads are never refused";
    }
    devbackend::standInRefuseMirroredTaskWrites(server->store(), StandInMirrorRefusal::none);
    EXPECT_EQ(call(alice, "PUT", "/api/v1/tasks/" + mirrored, Json{{"title", "z"}}).status, 200);
}

TEST_F(TaskRoutesTest, ScriptedWriteEffectsRideOnTheTasksPutAnswers)
{
    const QString id = create(QStringLiteral("Shared"));
    const Json shares = Json::array({Json{{"group_id", "g1"}, {"group_name", "Design"}}});
    const Json moves = Json::array({Json{{"task_id", id.toStdString()}, {"stage", "review"}}});
    devbackend::standInScriptTaskWriteEffects(server->store(), id, shares, moves);
    const Json answer = call(alice, "PUT", "/api/v1/tasks/" + id, Json{{"status", "done"}}).json();
    EXPECT_EQ(answer["group_shares"], shares);
    EXPECT_EQ(answer["stage_moves"], moves);
    EXPECT_EQ(answer["data"]["status"], "done");
}

TEST_F(TaskRoutesTest, TrashBatchHierarchyAndChatLinksKeepTheirTasksConsistent)
{
    const QString goal = create(QStringLiteral("Goal"));
    const QString a = create(QStringLiteral("A"), Json{{"parent_ids", {goal.toStdString()}}});
    const QString hidden = [&] {
        const HttpResult made = call(carol, "POST", "/api/v1/tasks/", Json{{"title", "Carol's"}});
        return QString::fromStdString(made.json()["data"]["id"].get<std::string>());
    }();

    const HttpResult batch = call(bob, "GET", "/api/v1/tasks/batch?task_ids=" + a + "&task_ids=" + hidden
                                                  + "&task_ids=" + goal + "&task_ids=" + a);
    ASSERT_EQ(batch.status, 200);
    EXPECT_EQ(idsOf(batch.json()["items"]), (QStringList{a, goal})) << "each visible task once, in asked order";

    EXPECT_EQ(call(alice, "PATCH", "/api/v1/tasks/" + goal + "/hierarchy",
                   Json{{"source_parent_id", nullptr}, {"target_parent_id", a.toStdString()}, {"mode", "add"},
                        {"before_task_id", nullptr}}).status, 422) << "a task never goes under its own child";
    const HttpResult moved = call(alice, "PATCH", "/api/v1/tasks/" + a + "/hierarchy",
                                  Json{{"source_parent_id", goal.toStdString()}, {"target_parent_id", nullptr},
                                       {"mode", "remove"}, {"before_task_id", nullptr}});
    ASSERT_EQ(moved.status, 200);
    EXPECT_EQ(moved.json()["data"]["parent_link_ids"], Json::array());

    ASSERT_EQ(call(alice, "DELETE", "/api/v1/tasks/" + a).status, 200);
    EXPECT_EQ(call(alice, "GET", "/api/v1/tasks/" + a).status, 410);
    const Json trash = call(alice, "GET", "/api/v1/tasks/?trashed=true&mine=true&order=deleted_at").json();
    EXPECT_EQ(idsOf(trash["data"]), (QStringList{a}));
    EXPECT_TRUE(trash["data"][0]["deleted_at"].is_string());
    ASSERT_EQ(call(alice, "POST", "/api/v1/tasks/" + a + "/restore").status, 200);
    EXPECT_EQ(call(alice, "GET", "/api/v1/tasks/" + a).status, 200);

    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), team, alice.userId,
                                            {alice.userId, bob.userId});
    const HttpResult link = call(alice, "POST", "/api/v1/tasks/" + a + "/chat-links",
                                 Json{{"chat_room_id", room.toStdString()}});
    ASSERT_EQ(link.status, 200);
    EXPECT_EQ(link.json()["task_id"], a.toStdString());
    EXPECT_EQ(call(carol, "POST", "/api/v1/tasks/" + hidden + "/chat-links", Json{{"chat_room_id", room.toStdString()}}).status,
              403) << "only the room's members link it";
    const Json roomTasks = call(bob, "GET", "/api/v1/tasks/?chat_room_id=" + room + "&include_subtask_counts=true").json();
    EXPECT_EQ(idsOf(roomTasks["data"]), (QStringList{a}));
    EXPECT_EQ(roomTasks["data"][0]["subtask_count"], 0);
    EXPECT_EQ(call(bob, "GET", "/api/v1/tasks/chat-links?task_ids=" + a).json()["data"].size(), 1u);
    // Moving the room away from a task the mover cannot see is refused and leaves that task's link.
    server->store().putTaskChatLink(Json{{"task_id", hidden.toStdString()}, {"chat_room_id", room.toStdString()}});
    EXPECT_EQ(call(alice, "POST", "/api/v1/tasks/" + a + "/chat-links",
                   Json{{"chat_room_id", room.toStdString()}, {"from_task_id", hidden.toStdString()}}).status, 403);
    EXPECT_EQ(server->store().taskChatLinks(hidden).size(), 1u);
    EXPECT_EQ(call(alice, "DELETE", "/api/v1/tasks/" + a + "/chat-links/" + room).status, 204);
    EXPECT_EQ(call(alice, "DELETE", "/api/v1/tasks/" + a + "/chat-links/" + room).status, 404);
}

} // namespace tolvik::test
