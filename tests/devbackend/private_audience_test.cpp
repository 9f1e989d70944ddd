#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "api_context.h"
#include "documents/document_records.h"
#include "store.h"
#include "tasks/stage_routes.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDateTime>

#include <functional>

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

TEST_F(PrivateAudienceTest, APrivateMessageAlertsOnlyItsAudienceWhateverItMentions)
{
    const QString id = send(QStringLiteral("m-everyone"), "@[everyone:all] the surprise is on friday",
                            Json{{"audience", "private"}, {"private_to", {alice.userId.toStdString(), bob.userId.toStdString()}}});
    const auto alerted = [this, &id](const DevBackendAccount& who) {
        int count = 0;
        for (const auto& entry : server->store().inboxAfter(who.userId, 0, 0, 1000))
            count += entry.second.value("type", "") == "notify.alert" && entry.second["data"].value("message_id", "") == id.toStdString();
        return count;
    };
    EXPECT_EQ(alerted(bob), 1) << "its audience is alerted of the mention";
    EXPECT_EQ(alerted(carol), 0);
    EXPECT_EQ(inbox(carol).find("surprise"), std::string::npos);
}

// Another member's private page, and a private task, named by the records that point at them.
TEST_F(PrivateAudienceTest, AnotherMembersPrivatePageOrTaskIsNamedByNoRecordThatPointsAtIt)
{
    devbackend::Store& store = server->store();
    const auto page = [&](const char* id, const char* title, Json extra) {
        Json document{{"id", id}, {"title", title}, {"team_id", team.toStdString()}, {"created_by", alice.userId.toStdString()},
                      {"source_room_id", room.toStdString()}, {"updated_at", "2026-01-01T00:00:00Z"}};
        document.update(extra);
        devbackend::documentRoutesWrite(store, document);
        devbackend::documentRoutesIndex(store, team, QString::fromLatin1(id));
    };
    page("doc-open", "Handbook", Json::object());
    page("doc-private", "Salary review", Json{{"visibility", "private"}});
    page("doc-child", "Secret appendix", Json{{"visibility", "private"}, {"parent_id", "doc-open"}, {"source_room_id", ""}});
    devbackend::standInPutTask(store, Json{{"id", "task-private"}, {"title", "Hidden task"}, {"team_id", team.toStdString()},
                                           {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    // The page's room holds a team goal whose one child is a private task.
    store.setMeta(QStringLiteral("document_room:doc-open"), room);
    devbackend::standInPutTask(store, Json{{"id", "goal-room"}, {"title", "Room goal"}, {"team_id", team.toStdString()},
                                           {"visibility", "team"}, {"planning_role", "goal"}, {"chat_room_id", room.toStdString()},
                                           {"created_by", alice.userId.toStdString()}});
    devbackend::standInPutTask(store, Json{{"id", "task-under"}, {"title", "Quiet step"}, {"team_id", team.toStdString()},
                                           {"visibility", "private"}, {"created_by", alice.userId.toStdString()},
                                           {"status", "done"}, {"parent_ids", {"goal-room"}}});
    store.setMeta(QStringLiteral("shared_item:document:doc-private"),
                  QStringLiteral(R"({"type": "document", "id": "doc-private", "title": "Salary review"})"));
    store.setMeta(QStringLiteral("shared_item:task:task-private"),
                  QStringLiteral(R"({"type": "task", "id": "task-private", "title": "Hidden task"})"));

    struct Read
    {
        const char* method;
        QString path;
        Json body;
        const char* secret;
    };
    const Read reads[] = {
        {"GET", QStringLiteral("/api/v1/documents/doc-private"), Json(), "Salary review"},
        {"POST", QStringLiteral("/api/v1/documents/by-ids"), Json{{"document_ids", {"doc-private", "doc-open"}}}, "Salary review"},
        {"GET", QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/linked-work?kind=document"), Json(), "Salary review"},
        {"GET", QStringLiteral("/api/v1/documents/doc-open/linked-work"), Json(), "Secret appendix"},
        {"GET", QStringLiteral("/api/v1/documents/doc-open/linked-work"), Json(), "\"total\":1"},
        {"GET", QStringLiteral("/api/v1/internal-link-preview/items?ref=document:doc-private&ref=task:task-private"), Json(),
         "Salary review"},
        {"GET", QStringLiteral("/api/v1/internal-link-preview/items?ref=task:task-private"), Json(), "Hidden task"},
        {"PATCH", QStringLiteral("/api/v1/documents/doc-private"), Json{{"title", "Salary review, taken"}}, "Salary review"},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.method + (" " + read.path.toStdString()));
        const HttpResult theirs = call(bob, read.method, read.path, read.body);
        EXPECT_TRUE(theirs.status == 200 || theirs.status == 204 || theirs.status == 404) << theirs.status;
        EXPECT_FALSE(theirs.body.contains(read.secret)) << theirs.body.toStdString();
        if (std::string(read.method) == "GET") {
            const HttpResult owners = call(alice, read.method, read.path, read.body);
            EXPECT_TRUE(owners.body.contains(read.secret)) << owners.body.toStdString();
        }
    }
    EXPECT_EQ(call(bob, "GET", QStringLiteral("/api/v1/documents/doc-private")).status, 404) << "as for a missing page";
    EXPECT_EQ(devbackend::documentRoutesRead(store, QStringLiteral("doc-private")).value_or(Json())["title"], "Salary review")
        << "nor written by him";
    EXPECT_TRUE(call(bob, "POST", QStringLiteral("/api/v1/documents/by-ids"), Json{{"document_ids", {"doc-open"}}})
                    .body.contains("Handbook"))
        << "the team's own page still reads";
}

// A shared task's card counts only the children its reader may read.
TEST_F(PrivateAudienceTest, ATaskCardCountsOnlyTheSubTasksItsReaderMayRead)
{
    devbackend::Store& store = server->store();
    const auto task = [&](const char* id, const char* visibility, const char* status, Json parents) {
        devbackend::standInPutTask(store, Json{{"id", id}, {"title", id}, {"team_id", team.toStdString()},
                                               {"visibility", visibility}, {"status", status},
                                               {"created_by", alice.userId.toStdString()}, {"parent_ids", parents}});
    };
    task("task-parent", "team", "todo", Json::array());
    task("task-step", "team", "todo", {"task-parent"});
    task("task-quiet", "private", "done", {"task-parent"});
    store.setMeta(QStringLiteral("shared_item:task:task-parent"),
                  QStringLiteral(R"({"type": "task", "id": "task-parent", "title": "Parent"})"));
    const auto card = [&](const DevBackendAccount& who) {
        const HttpResult read = call(who, "GET", QStringLiteral("/api/v1/internal-link-preview/items?ref=task:task-parent"));
        EXPECT_EQ(read.status, 200);
        const Json items = read.json()["items"];
        return items.empty() ? Json() : items[0];
    };
    EXPECT_EQ(card(alice)["subtasks_total"], 2);
    EXPECT_EQ(card(alice)["subtasks_done"], 1);
    EXPECT_EQ(card(bob)["subtasks_total"], 1) << "her private step is not counted for him";
    EXPECT_EQ(card(bob)["subtasks_done"], 0);
}

// What happens to a private message afterwards: a reply, an edit, a reaction and a pin, a receipt, a
// poll and a move. Carol, outside its audience, hears of none of it; Bob, inside, does.
TEST_F(PrivateAudienceTest, APrivateMessagesLaterLifeReachesOnlyItsAudience)
{
    const Json toBob{{"audience", "private"}, {"private_to", {alice.userId.toStdString(), bob.userId.toStdString()}}};
    send(QStringLiteral("m-private"), "the surprise party is on friday", toBob);
    send(QStringLiteral("m-open"), "lunch at noon, everyone", Json::object());
    const auto reads = [this](const DevBackendAccount& who) {
        return call(who, "GET", QStringLiteral("/api/v1/chat/messages?room_id=") + room).body.toStdString();
    };
    const HttpResult retried = call(carol, "POST", QStringLiteral("/api/v1/chat/messages/m-private/video-analysis/retry"));
    EXPECT_EQ(retried.status, 404) << "a retry answers no row of it to her";
    EXPECT_FALSE(retried.body.contains("surprise party"));

    struct Act
    {
        const char* what;
        std::function<void()> run;
        std::string trace; // a text only the audience may meet
        bool bobHears = true;
    };
    const Act acts[] = {
        {"a reply that chose no audience",
         [&] {
             const HttpResult sent = call(bob, "POST", QStringLiteral("/api/v1/chat/send"),
                                          Json{{"id", "m-reply"}, {"room_id", room.toStdString()}, {"content", "count me in for the cake"},
                                               {"reply_to_message_id", "m-private"}});
             ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
             EXPECT_EQ(sent.json()["audience"], "private");
         },
         "count me in for the cake"},
        {"an edit",
         [&] {
             ASSERT_EQ(call(alice, "PATCH", QStringLiteral("/api/v1/chat/messages/m-private"),
                            Json{{"content", "the surprise party moved to saturday"}}).status,
                       200);
         },
         "moved to saturday"},
        {"a reaction and a pin",
         [&] {
             ASSERT_EQ(call(bob, "POST", QStringLiteral("/api/v1/chat/messages/m-private/reactions"), Json{{"emoji", "🎉"}}).status,
                       200);
             ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/chat/messages/m-private/pin")).status, 204);
             EXPECT_FALSE(call(carol, "GET", QStringLiteral("/api/v1/chat/rooms/") + room + "/pinned").body.contains("m-private"));
         },
         "🎉"},
        {"a read receipt",
         [&] { ASSERT_EQ(call(bob, "POST", QStringLiteral("/api/v1/chat/rooms/") + room + "/read", Json::object()).status, 200); },
         "m-private", false},
        {"a private poll",
         [&] {
             const HttpResult made = call(alice, "POST", QStringLiteral("/api/v1/polls"),
                                          Json{{"room_id", room.toStdString()}, {"question", "Which cake for the party?"},
                                               {"options", {"Lemon", "Chocolate"}}, {"option_ids", {"o-1", "o-2"}},
                                               {"allow_multiple", false}, {"message_id", "m-poll"}, {"poll_id", "p-private"},
                                               {"audience", "private"}, {"private_to", toBob["private_to"]}});
             ASSERT_EQ(made.status, 200) << made.body.toStdString();
             EXPECT_EQ(call(carol, "GET", QStringLiteral("/api/v1/polls/p-private")).status, 404);
             EXPECT_EQ(call(carol, "POST", QStringLiteral("/api/v1/polls/p-private/vote"),
                            Json{{"option_id", "o-1"}, {"selected", true}}).status,
                       404);
             EXPECT_EQ(call(bob, "POST", QStringLiteral("/api/v1/polls/p-private/vote"),
                            Json{{"option_id", "o-2"}, {"selected", true}}).status,
                       200);
         },
         "p-private"},
        {"a move into a new thread",
         [&] {
             const HttpResult moved = call(alice, "POST", QStringLiteral("/api/v1/chat/messages/move"),
                                           Json{{"message_ids", {"m-private"}}, {"new_thread", Json{{"title", "Plans"}}},
                                                {"mode", "move"}, {"request_id", "move-1"}, {"confirm_disclosure", true}});
             ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
         },
         "surprise party"},
    };
    for (const Act& act : acts) {
        SCOPED_TRACE(act.what);
        act.run();
        EXPECT_EQ(inbox(carol).find(act.trace), std::string::npos) << "nothing of it reaches Carol";
        EXPECT_EQ(reads(carol).find(act.trace), std::string::npos);
        if (act.bobHears)
            EXPECT_NE(inbox(bob).find(act.trace), std::string::npos) << "Bob hears of it live";
    }
    EXPECT_NE(reads(bob).find("Which cake"), std::string::npos) << "the poll's message is in the room for Bob";
}

// A shared poll is a message of the room for everyone in it.
TEST_F(PrivateAudienceTest, ASharedPollReachesTheWholeRoom)
{
    const HttpResult made = call(alice, "POST", QStringLiteral("/api/v1/polls"),
                                 Json{{"room_id", room.toStdString()}, {"question", "Lunch spot?"}, {"options", {"Pho", "Tacos"}},
                                      {"option_ids", {"o-1", "o-2"}}, {"message_id", "m-poll"}, {"poll_id", "p-open"}});
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    EXPECT_EQ(made.json()["poll"]["message_id"], "m-poll");
    const HttpResult page = call(carol, "GET", QStringLiteral("/api/v1/chat/messages?room_id=") + room);
    ASSERT_EQ(page.json()["messages"].size(), 1u) << page.body.toStdString();
    const Json row = page.json()["messages"][0];
    EXPECT_EQ(row["id"], "m-poll");
    EXPECT_EQ(row["message_type"], "poll");
    EXPECT_EQ(row["metadata"]["poll_id"], "p-open");
    EXPECT_NE(inbox(carol).find("Lunch spot?"), std::string::npos) << "told live";
    ASSERT_EQ(call(carol, "POST", QStringLiteral("/api/v1/polls/p-open/vote"), Json{{"option_id", "o-1"}, {"selected", true}}).status,
              200);
    EXPECT_NE(inbox(bob).find("p-open"), std::string::npos) << "her vote is told to the room";
}

// A thread under a private message would seat the whole room: its people are refused, others
// know of no such message; a private thread of its own people stays possible.
TEST_F(PrivateAudienceTest, NoSharedThreadGrowsUnderAPrivateMessage)
{
    send(QStringLiteral("m-private"), "between us",
         Json{{"audience", "private"}, {"private_to", {alice.userId.toStdString(), bob.userId.toStdString()}}});
    const Json start{{"source_message_id", "m-private"}, {"id", "t-first"}, {"content", "more on this"}};
    EXPECT_EQ(call(alice, "POST", QStringLiteral("/api/v1/chat/threads"), start).status, 422);
    EXPECT_EQ(call(carol, "POST", QStringLiteral("/api/v1/chat/threads"), start).status, 404);
    EXPECT_EQ(call(alice, "POST", QStringLiteral("/api/v1/chat/threads/standalone"),
                   Json{{"source_message_id", "m-private"}, {"name", "Plans"}}).status,
              422);
    EXPECT_EQ(inbox(carol).find("more on this"), std::string::npos);
    const HttpResult own = call(alice, "POST", QStringLiteral("/api/v1/chat/threads/standalone"),
                                Json{{"source_message_id", "m-private"}, {"name", "Plans"}, {"private", true},
                                     {"seat_actor_ids", {bob.userId.toStdString()}}});
    EXPECT_EQ(own.status, 200) << own.body.toStdString();
    send(QStringLiteral("m-open"), "shared news", Json::object());
    EXPECT_EQ(call(alice, "POST", QStringLiteral("/api/v1/chat/threads"),
                   Json{{"source_message_id", "m-open"}, {"id", "t-open"}, {"content", "on the news"}}).status,
              200)
        << "a shared message still starts one";
}

// Carol taken out of the room is out of the threads that follow its members too: no later message
// of either reaches her, by event, list, page or search, and each leaves her list on her clients.
// A thread she was seated in by name keeps her; added back, she is in the following threads again.
TEST_F(PrivateAudienceTest, AMemberTakenOutOfARoomHearsNothingMoreOfItOrItsThreads)
{
    send(QStringLiteral("m-open"), "plans for the offsite", Json::object());
    const HttpResult started = call(alice, "POST", QStringLiteral("/api/v1/chat/threads"),
                                    Json{{"source_message_id", "m-open"}, {"id", "t-first"}, {"content", "first thoughts"}});
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    const QString thread = QString::fromStdString(started.json()["thread"]["id"].get<std::string>());
    const HttpResult seated = call(alice, "POST", QStringLiteral("/api/v1/chat/threads/standalone"),
                                   Json{{"parent_room_id", room.toStdString()}, {"name", "Carol's own"}, {"private", true},
                                        {"seat_actor_ids", {carol.userId.toStdString()}}});
    ASSERT_EQ(seated.status, 200) << seated.body.toStdString();
    const QString own = QString::fromStdString(seated.json()["thread"]["id"].get<std::string>());
    ASSERT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/chats/") + room + "/participants/" + carol.userId).status, 200);

    const auto removals = [this](const QString& roomId) {
        int count = 0;
        for (const auto& entry : server->store().inboxAfter(carol.userId, 0, 0, 1000))
            count += entry.second.value("type", "") == "chat.room" && entry.second["data"]["chat_id"] == roomId.toStdString();
        return count;
    };
    EXPECT_EQ(removals(room), 1) << "her clients drop the room";
    EXPECT_EQ(removals(thread), 1) << "and its thread";
    EXPECT_EQ(removals(own), 0);

    for (const QString& where : {room, thread}) {
        const HttpResult posted = call(alice, "POST", QStringLiteral("/api/v1/chat/send"),
                                       Json{{"id", "after-" + where.toStdString()}, {"room_id", where.toStdString()},
                                            {"content", "the offsite moved to march"}});
        ASSERT_EQ(posted.status, 200) << posted.body.toStdString();
    }
    EXPECT_EQ(inbox(carol).find("moved to march"), std::string::npos);
    EXPECT_NE(inbox(bob).find("moved to march"), std::string::npos);
    const std::string rooms = call(carol, "GET", QStringLiteral("/api/v1/chat/rooms")).body.toStdString();
    EXPECT_EQ(rooms.find(room.toStdString()), std::string::npos);
    EXPECT_EQ(rooms.find(thread.toStdString()), std::string::npos);
    EXPECT_NE(rooms.find(own.toStdString()), std::string::npos) << "seated by name, she stays";
    EXPECT_EQ(call(carol, "GET", QStringLiteral("/api/v1/chat/messages?room_id=") + thread).status, 403);
    EXPECT_EQ(call(carol, "GET", QStringLiteral("/api/v1/search?q=march&types=chat")).body.toStdString().find("march"),
              std::string::npos);

    // Added back, she is in the thread again as one of the room's, and hears what is said there.
    ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/chats/") + room + "/participants",
                   Json{{"actor_ids", {carol.userId.toStdString()}}}).status,
              200);
    const auto additions = [this](const QString& roomId) {
        int count = 0;
        for (const auto& entry : server->store().inboxAfter(carol.userId, 0, 0, 1000))
            count += entry.second.value("type", "") == "chat.room" && entry.second["data"]["chat_id"] == roomId.toStdString()
                     && entry.second["data"].value("added", false);
        return count;
    };
    EXPECT_EQ(additions(room), 1);
    EXPECT_EQ(additions(thread), 1);
    ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/chat/send"),
                   Json{{"id", "back-in-thread"}, {"room_id", thread.toStdString()}, {"content", "welcome back to planning"}})
                  .status,
              200);
    EXPECT_NE(inbox(carol).find("welcome back to planning"), std::string::npos);
}

// A task made shared opens to the team and tells it; made private again it closes, and those who
// lost it are told so their lists let go of it.
TEST_F(PrivateAudienceTest, ATaskThatChangesVisibilityOpensAndClosesForTheTeamAndTellsThem)
{
    const HttpResult made = call(alice, "POST", QStringLiteral("/api/v1/tasks/"),
                                 Json{{"title", "Offsite plan"}, {"team_id", team.toStdString()}, {"visibility", "private"}});
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    const std::string id = made.json()["data"]["id"];
    const QString path = QStringLiteral("/api/v1/tasks/") + QString::fromStdString(id);
    const QString list = QStringLiteral("/api/v1/tasks/?scope=workspace&team_id=") + team;
    ASSERT_EQ(taskEvents(bob, id), 0);
    for (const auto& [visibility, open] : {std::pair{"team", true}, std::pair{"private", false}}) {
        SCOPED_TRACE(visibility);
        const int before = taskEvents(bob, id);
        ASSERT_EQ(call(alice, "PUT", path, Json{{"visibility", visibility}}).status, 200);
        EXPECT_EQ(taskEvents(bob, id), before + 1) << "Bob's client reads it again";
        EXPECT_EQ(call(bob, "GET", path).status, open ? 200 : 404);
        EXPECT_EQ(call(bob, "GET", list).body.contains(id.c_str()), open);
    }
}

// A task's discussion is for whoever may read the task: a teammate is seated when opening it and
// hears its comments; once the task is made private they leave it (their clients told), hear none
// of what is said there after, and cannot open it again; one outside the workspace never could.
TEST_F(PrivateAudienceTest, ATasksDiscussionIsForWhoeverMayReadTheTask)
{
    const HttpResult made = call(alice, "POST", QStringLiteral("/api/v1/tasks/"),
                                 Json{{"title", "Offsite plan"}, {"team_id", team.toStdString()}, {"visibility", "team"}});
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    const std::string id = made.json()["data"]["id"];
    const QString roomPath = QStringLiteral("/api/v1/chat/task-room");
    const HttpResult opened = call(alice, "POST", roomPath, Json{{"task_id", id}});
    ASSERT_EQ(opened.status, 200) << opened.body.toStdString();
    const std::string taskRoom = opened.json()["room_id"];
    const auto comment = [&](const std::string& messageId, const std::string& text) {
        const HttpResult sent = call(alice, "POST", QStringLiteral("/api/v1/chat/send"),
                                     Json{{"id", messageId}, {"room_id", taskRoom}, {"content", text}});
        EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
    };

    const HttpResult joined = call(bob, "POST", roomPath, Json{{"task_id", id}});
    ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
    EXPECT_EQ(joined.json()["room_id"], taskRoom) << "one discussion per task";
    comment("c-open", "The venue holds forty");
    EXPECT_NE(inbox(bob).find("The venue holds forty"), std::string::npos);
    // Sent again, as a client does at reconnecting when the first answer was lost: still one comment.
    comment("c-open", "The venue holds forty");
    const std::string roomMessages =
        call(bob, "GET", QStringLiteral("/api/v1/chat/messages?room_id=") + QString::fromStdString(taskRoom)).body.toStdString();
    const std::size_t first = roomMessages.find("The venue holds forty");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(roomMessages.find("The venue holds forty", first + 1), std::string::npos) << "stored once";
    // Edited and deleted: both reach him as they happen.
    ASSERT_EQ(call(alice, "PATCH", QStringLiteral("/api/v1/chat/messages/c-open"), Json{{"content", "The venue holds fifty"}}).status,
              200);
    EXPECT_NE(inbox(bob).find("The venue holds fifty"), std::string::npos);
    const std::size_t beforeDelete = inbox(bob).size();
    ASSERT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/chat/messages/c-open")).status, 200);
    EXPECT_NE(inbox(bob).find("c-open", beforeDelete), std::string::npos) << "the delete is told";

    ASSERT_EQ(call(alice, "PUT", QStringLiteral("/api/v1/tasks/") + QString::fromStdString(id), Json{{"visibility", "private"}}).status,
              200);
    EXPECT_FALSE(server->store().isParticipant(QString::fromStdString(taskRoom), bob.userId));
    EXPECT_NE(inbox(bob).find("\"removed\":true"), std::string::npos) << "his clients drop the room";
    comment("c-hidden", "The budget is the CEO's call");
    EXPECT_EQ(inbox(bob).find("the CEO's call"), std::string::npos);
    EXPECT_EQ(call(bob, "POST", roomPath, Json{{"task_id", id}}).status, 404) << "as for a task that is not there";
    EXPECT_FALSE(call(bob, "GET", QStringLiteral("/api/v1/chat/messages?room_id=") + QString::fromStdString(taskRoom))
                     .body.contains("CEO"));
    EXPECT_TRUE(server->store().isParticipant(QString::fromStdString(taskRoom), alice.userId));

    const DevBackendAccount dan = server.createAccount(QStringLiteral("dan@example.com"), QStringLiteral("Dan"));
    ASSERT_EQ(call(alice, "PUT", QStringLiteral("/api/v1/tasks/") + QString::fromStdString(id), Json{{"visibility", "team"}}).status,
              200);
    EXPECT_EQ(call(dan, "POST", roomPath, Json{{"task_id", id}}).status, 403);
    EXPECT_FALSE(server->store().isParticipant(QString::fromStdString(taskRoom), dan.userId));
}

// A terminal session started on another member's private task is refused as for a missing task,
// so its run names nothing of it; its own people start one on it.
TEST_F(PrivateAudienceTest, ATerminalSessionOnAnotherMembersPrivateTaskIsRefused)
{
    devbackend::standInPutTask(server->store(), Json{{"id", "task-draft"}, {"title", "Secret merger"}, {"team_id", team.toStdString()},
                                                     {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    for (const DevBackendAccount* who : {&alice, &bob})
        devbackend::standInPutComputer(server->store(), who->userId,
                                       Json{{"id", "desk"}, {"location", "desk"}, {"shell_enabled", true}});
    const QString path = QStringLiteral("/api/v1/computers/desk/terminal-sessions");
    const Json body{{"team_id", team.toStdString()}, {"owning_task_id", "task-draft"}};
    EXPECT_EQ(call(bob, "POST", path, body).status, 404);
    EXPECT_FALSE(call(bob, "GET", QStringLiteral("/api/v1/runs?kind=terminal")).body.contains("Secret merger"));
    EXPECT_EQ(call(alice, "POST", path, body).status, 201);
    EXPECT_TRUE(call(alice, "GET", QStringLiteral("/api/v1/runs?kind=terminal")).body.contains("Secret merger"));
}

// Buttons of an approval carried by a private agent reply that waits on it: only its audience hears
// them go and who answered, and one outside it can neither answer it nor learn who did.
TEST_F(PrivateAudienceTest, AnApprovalOnAPrivateReplyIsItsAudiencesAlone)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    server->store().insertMessage(
        room,
        Json{{"id", "m-carrier"}, {"room_id", room.toStdString()}, {"sender_id", alice.userId.toStdString()},
             {"content", "May I send the party invite?"}, {"message_type", "aiResponse"}, {"audience", "private"},
             {"private_to", {alice.userId.toStdString(), bob.userId.toStdString()}},
             {"actions", {Json{{"approval_id", "apr-private"}, {"verb", "approve"}, {"label", "Send it"}}}},
             {"generation_status", "needs_input"}, {"created_at", "2030-01-01T00:00:00Z"}},
        alice.userId, QStringLiteral("m-carrier"), now);
    EXPECT_EQ(call(carol, "POST", QStringLiteral("/api/v1/approvals/apr-private/approve"), Json{{"execute", false}}).status, 404);
    ASSERT_EQ(call(bob, "POST", QStringLiteral("/api/v1/approvals/apr-private/approve"), Json{{"execute", false}}).status, 200);
    EXPECT_NE(inbox(alice).find("party invite"), std::string::npos) << "its people hear the buttons go";
    EXPECT_NE(inbox(alice).find("approved: Send it"), std::string::npos) << "and who answered";
    EXPECT_EQ(inbox(carol).find("party invite"), std::string::npos);
    EXPECT_EQ(inbox(carol).find("apr-private"), std::string::npos) << "nor does the answer's line reach her";
    EXPECT_EQ(call(carol, "GET", QStringLiteral("/api/v1/chat/messages?room_id=") + room).body.contains("approved"), false);
}


// Who hears of share grants, team invites and a team's server, and call routes given either form
// of a call's id.
// Alice owns the team; Bob is its admin, Carol a member; Dan is outside it.
class ShareTellsTest : public ::testing::Test
{
protected:
    ShareTellsTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        dan = server.createAccount(QStringLiteral("dan@example.com"), QStringLiteral("Dan"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->store().setTeamMember(team, bob.userId, QStringLiteral("admin"), 0);
        server->store().setTeamMember(team, carol.userId, QStringLiteral("member"), 0);
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = Json())
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", ("Bearer " + who.accessToken).toUtf8()}, {"Content-Type", "application/json"}});
    }
    // The data of each event of `type` in the person's durable inbox.
    QList<Json> events(const DevBackendAccount& who, const std::string& type)
    {
        QList<Json> found;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry.value("type", "") == type)
                found.append(entry["data"]);
        }
        return found;
    }
    // How many "access_changed" events of the item's kind name it in the person's inbox.
    int accessTold(const DevBackendAccount& who, const std::string& type, const std::string& key, const std::string& id)
    {
        int count = 0;
        for (const Json& data : events(who, type))
            count += data.value(key, "") == id && data.value("action", "") == "access_changed";
        return count;
    }
    const devbackend::ContractRequest& lastRequest() { return server->contract().requests().constLast(); }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice, bob, carol, dan;
    QString team;
};

TEST_F(ShareTellsTest, AGrantItsChangeAndItsRevokeTellOnlyTheOwnerAndTheGrantee)
{
    // A private task of the team (Carol may not see it) and a page of Alice's own.
    devbackend::standInPutTask(server->store(), Json{{"id", "task-secret"}, {"title", "Secret"}, {"team_id", team.toStdString()},
                                                     {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    devbackend::documentRoutesWrite(server->store(), Json{{"id", "doc-plan"}, {"title", "Plan"}, {"content", ""},
                                                          {"user_id", alice.userId.toStdString()}, {"team_id", nullptr},
                                                          {"updated_at", "2030-01-01T00:00:00Z"}});
    struct Kind
    {
        const char* resourceType;
        const char* id;
        const char* event;
        const char* idKey;
    };
    for (const Kind& kind : {Kind{"task", "task-secret", "tasks.changed", "task_id"},
                             Kind{"document", "doc-plan", "documents.changed", "document_id"}}) {
        SCOPED_TRACE(kind.resourceType);
        const auto told = [&](const DevBackendAccount& who) { return accessTold(who, kind.event, kind.idKey, kind.id); };
        const HttpResult granted = call(alice, "POST", QStringLiteral("/api/v1/shares"),
                                        Json{{"resource_type", kind.resourceType}, {"resource_id", kind.id},
                                             {"target_type", "user"}, {"target_id", dan.userId.toStdString()},
                                             {"permission", "view"}});
        ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
        EXPECT_FALSE(lastRequest().untoldWrite());
        EXPECT_EQ(told(dan), 1) << "the grantee's clients read again";
        EXPECT_EQ(told(alice), 1) << "and the owner's other clients";
        const QString grant = QString::fromStdString(granted.json().value("id", std::string()));

        ASSERT_EQ(call(alice, "PATCH", QStringLiteral("/api/v1/shares/") + grant, Json{{"permission", "edit"}}).status, 200);
        EXPECT_EQ(told(dan), 2);
        ASSERT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/shares/") + grant).status, 204);
        EXPECT_FALSE(lastRequest().untoldWrite());
        EXPECT_EQ(told(dan), 3) << "the one who lost it learns so";
        EXPECT_EQ(told(alice), 3);

        EXPECT_EQ(told(carol), 0) << "a teammate outside the share hears nothing of it";
        EXPECT_EQ(told(bob), 0);
    }
}

// One let into a private task by a share sits in its discussion while the share lives; a revoke
// (one grant or all of them) takes them out of it, tells their clients, and nothing said there
// after reaches them.
TEST_F(ShareTellsTest, ARevokedShareTakesItsPeopleOutOfTheTasksDiscussion)
{
    devbackend::standInPutTask(server->store(), Json{{"id", "task-secret"}, {"title", "Secret"}, {"team_id", team.toStdString()},
                                                     {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    const QString roomPath = QStringLiteral("/api/v1/chat/task-room");
    const auto inbox = [&](const DevBackendAccount& who) {
        std::string text;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000))
            text += entry.dump();
        return text;
    };
    const auto grantTo = [&](const DevBackendAccount& who) {
        const HttpResult granted = call(alice, "POST", QStringLiteral("/api/v1/shares"),
                                        Json{{"resource_type", "task"}, {"resource_id", "task-secret"}, {"target_type", "user"},
                                             {"target_id", who.userId.toStdString()}, {"permission", "view"}});
        EXPECT_EQ(granted.status, 200) << granted.body.toStdString();
        return QString::fromStdString(granted.json().value("id", std::string()));
    };
    const HttpResult opened = call(alice, "POST", roomPath, Json{{"task_id", "task-secret"}});
    ASSERT_EQ(opened.status, 200) << opened.body.toStdString();
    const QString taskRoom = QString::fromStdString(opened.json()["room_id"].get<std::string>());
    const auto comment = [&](const std::string& messageId, const std::string& text) {
        EXPECT_EQ(call(alice, "POST", QStringLiteral("/api/v1/chat/send"),
                       Json{{"id", messageId}, {"room_id", taskRoom.toStdString()}, {"content", text}})
                      .status,
                  200);
    };
    // Carol is a teammate the draft is hidden from, Dan is outside the workspace.
    const QString carolGrant = grantTo(carol);
    grantTo(dan);
    for (const DevBackendAccount* who : {&carol, &dan})
        ASSERT_EQ(call(*who, "POST", roomPath, Json{{"task_id", "task-secret"}}).status, 200);
    comment("c-shared", "Draft numbers are in");
    EXPECT_NE(inbox(carol).find("Draft numbers are in"), std::string::npos);
    EXPECT_NE(inbox(dan).find("Draft numbers are in"), std::string::npos);

    ASSERT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/shares/") + carolGrant).status, 204);
    EXPECT_FALSE(server->store().isParticipant(taskRoom, carol.userId));
    EXPECT_TRUE(server->store().isParticipant(taskRoom, dan.userId)) << "his share still lives";
    EXPECT_NE(inbox(carol).find("\"removed\":true"), std::string::npos) << "her clients drop the room";
    ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/shares/clear"), Json{{"resource_type", "task"}, {"resource_id", "task-secret"}})
                  .status,
              200);
    EXPECT_FALSE(server->store().isParticipant(taskRoom, dan.userId));
    EXPECT_NE(inbox(dan).find("\"removed\":true"), std::string::npos);
    EXPECT_TRUE(server->store().isParticipant(taskRoom, alice.userId)) << "its owner stays";

    comment("c-after", "Numbers revised after the revoke");
    for (const DevBackendAccount* who : {&carol, &dan}) {
        EXPECT_EQ(inbox(*who).find("after the revoke"), std::string::npos);
        EXPECT_EQ(call(*who, "POST", roomPath, Json{{"task_id", "task-secret"}}).status, 404);
    }
}

// A draft shared with Carol opens to her by every read, with the grant's edit right, and to no
// other teammate; she hears of its changes while she has it, and it closes again on revoke.
TEST_F(ShareTellsTest, ADraftSharedWithATeammateReadsForHerAloneWhileTheGrantLives)
{
    devbackend::standInPutTask(server->store(), Json{{"id", "task-draft"}, {"title", "Draft plan"}, {"team_id", team.toStdString()},
                                                     {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    const QString path = QStringLiteral("/api/v1/tasks/task-draft");
    const QStringList lists = {QStringLiteral("/api/v1/tasks/?scope=workspace&team_id=") + team,
                               QStringLiteral("/api/v1/tasks/search/draft"),
                               QStringLiteral("/api/v1/tasks/batch?task_ids=task-draft")};
    const auto listedFor = [&](const DevBackendAccount& who) {
        int listed = 0;
        for (const QString& list : lists) {
            const HttpResult read = call(who, "GET", list);
            EXPECT_EQ(read.status, 200) << list.toStdString();
            listed += read.body.contains("task-draft");
        }
        return listed;
    };
    const auto updates = [&](const DevBackendAccount& who) {
        int count = 0;
        for (const Json& data : events(who, "tasks.changed"))
            count += data.value("task_id", "") == "task-draft" && data.value("action", "") == "updated";
        return count;
    };
    ASSERT_EQ(call(carol, "GET", path).status, 404) << "not shared yet";

    const HttpResult granted = call(alice, "POST", QStringLiteral("/api/v1/shares"),
                                    Json{{"resource_type", "task"}, {"resource_id", "task-draft"}, {"target_type", "user"},
                                         {"target_id", carol.userId.toStdString()}, {"permission", "view"}});
    ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
    const QString grant = QString::fromStdString(granted.json().value("id", std::string()));

    const HttpResult viewed = call(carol, "GET", path);
    ASSERT_EQ(viewed.status, 200) << viewed.body.toStdString();
    EXPECT_EQ(viewed.json()["data"]["can_edit"], false) << "a view grant reads only";
    EXPECT_EQ(listedFor(carol), lists.size());
    EXPECT_EQ(call(carol, "PUT", path, Json{{"title", "Taken"}}).status, 403) << "nor may she write it";
    EXPECT_EQ(call(bob, "GET", path).status, 404) << "a teammate outside the share";
    EXPECT_EQ(listedFor(bob), 0);
    const HttpResult owners = call(alice, "GET", path);
    ASSERT_EQ(owners.status, 200);
    EXPECT_FALSE(owners.json()["data"].contains("can_edit")) << "its own people's rows stay as they were";

    ASSERT_EQ(call(alice, "PATCH", QStringLiteral("/api/v1/shares/") + grant, Json{{"permission", "edit"}}).status, 200);
    EXPECT_EQ(call(carol, "GET", path).json()["data"]["can_edit"], true);
    ASSERT_EQ(call(carol, "PUT", path, Json{{"title", "Draft plan, edited"}}).status, 200);
    ASSERT_EQ(call(alice, "PUT", path, Json{{"title", "Draft plan, again"}}).status, 200);
    EXPECT_EQ(updates(carol), 2) << "she hears of its changes";
    EXPECT_EQ(updates(bob), 0);

    ASSERT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/shares/") + grant).status, 204);
    EXPECT_EQ(call(carol, "GET", path).status, 404) << "a revoke closes it again";
    EXPECT_EQ(listedFor(carol), 0);
    ASSERT_EQ(call(alice, "PUT", path, Json{{"title", "Draft plan, mine"}}).status, 200);
    EXPECT_EQ(updates(carol), 2) << "nor does she hear of it after";
}

// A draft under a team goal, in a pipeline's stage, in a cycle and in Alice's week, shared with Carol:
// every record that names it names it for her while the grant lives, and never for Bob, who is of
// the same team.
TEST_F(ShareTellsTest, ASharedDraftShowsUnderItsGoalStageCycleAndTimeForItsGranteeAlone)
{
    devbackend::Store& store = server->store();
    const std::string teamId = team.toStdString();
    devbackend::standInPutTask(store, Json{{"id", "goal-launch"}, {"title", "Launch"}, {"team_id", teamId},
                                           {"visibility", "team"}, {"planning_role", "goal"}, {"draft", false},
                                           {"created_by", alice.userId.toStdString()}});
    devbackend::standInPutTask(store, Json{{"id", "task-draft"}, {"title", "Draft plan"}, {"team_id", teamId},
                                           {"visibility", "private"}, {"created_by", alice.userId.toStdString()},
                                           {"parent_ids", {"goal-launch"}}, {"cycle_id", "cycle-now"}});
    devbackend::standInSeedStagePipelines(store, team);
    devbackend::standInPlaceTaskStage(store, QStringLiteral("task-draft"), team, QStringLiteral("release"),
                                      QStringLiteral("review"));
    devbackend::standInPutCycle(store, Json{{"id", "cycle-now"}, {"team_id", teamId}, {"status", "active"}});
    ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/time-entries/"),
                   Json{{"started_at", "2030-01-07T09:00:00.000Z"}, {"ended_at", "2030-01-07T10:00:00.000Z"},
                        {"task_ids", {"task-draft"}}, {"note", nullptr}, {"team_id", teamId}, {"idempotency_key", "k1"}})
                  .status,
              200);

    // What each read tells the person of the draft: whether it names it at all.
    const auto reads = [&](const DevBackendAccount& who) {
        QStringList named;
        const HttpResult goal = call(who, "GET", QStringLiteral("/api/v1/goals/goal-launch"));
        EXPECT_EQ(goal.status, 200) << goal.body.toStdString();
        if (goal.body.contains("task-draft") && goal.json()["goal"]["progress"]["total"] == 1)
            named << QStringLiteral("goal");
        if (call(who, "GET", QStringLiteral("/api/v1/stages/task/task-draft")).status == 200)
            named << QStringLiteral("stages");
        if (call(who, "GET", QStringLiteral("/api/v1/release/card?task_id=task-draft")).status == 200)
            named << QStringLiteral("card");
        const HttpResult board = call(who, "GET", QStringLiteral("/api/v1/stage-groups/release/board?stage=review&team_id=") + team);
        EXPECT_EQ(board.status, 200) << board.body.toStdString();
        if (board.body.contains("task-draft"))
            named << QStringLiteral("board");
        const HttpResult cycle = call(who, "GET", QStringLiteral("/api/v1/cycles/cycle-now/progress"));
        EXPECT_EQ(cycle.status, 200) << cycle.body.toStdString();
        if (cycle.json()["data"]["cycle"]["task_count"] == 1)
            named << QStringLiteral("cycle");
        const HttpResult match = call(who, "POST", QStringLiteral("/api/v1/time-entries/match"),
                                      Json{{"focused_task_id", "task-draft"}});
        EXPECT_EQ(match.status, 200) << match.body.toStdString();
        if (match.json()["data"]["task_id"] == "task-draft")
            named << QStringLiteral("time");
        const HttpResult week = call(who, "GET", QStringLiteral("/api/v1/time-entries/week?week_start=2030-01-07&tz=UTC&team_id=")
                                                     + team + QStringLiteral("&user_id=") + alice.userId);
        EXPECT_EQ(week.status, 200) << week.body.toStdString();
        if (week.body.contains("task-draft") && week.json()["data"]["totals"]["minutes"] == 60)
            named << QStringLiteral("week");
        return named;
    };
    const QStringList everywhere = {QStringLiteral("goal"),  QStringLiteral("stages"), QStringLiteral("card"),
                                    QStringLiteral("board"), QStringLiteral("cycle"),  QStringLiteral("time"),
                                    QStringLiteral("week")};
    EXPECT_EQ(reads(alice), everywhere) << "its owner reads it everywhere";
    EXPECT_TRUE(reads(carol).isEmpty()) << "not shared yet";

    const HttpResult granted = call(alice, "POST", QStringLiteral("/api/v1/shares"),
                                    Json{{"resource_type", "task"}, {"resource_id", "task-draft"}, {"target_type", "user"},
                                         {"target_id", carol.userId.toStdString()}, {"permission", "view"}});
    ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
    const QString grant = QString::fromStdString(granted.json().value("id", std::string()));
    EXPECT_EQ(reads(carol), everywhere);
    EXPECT_TRUE(reads(bob).isEmpty()) << "a teammate outside the share";

    // A view grant reads only: her stage moves and blockers are refused; Bob's are as for a missing task.
    const Json move{{"subject_type", "task"}, {"subject_id", "task-draft"}, {"group", "release"}, {"stage", "draft"}};
    const QString blockers = QStringLiteral("/api/v1/tasks/task-draft/blockers");
    EXPECT_EQ(call(carol, "POST", QStringLiteral("/api/v1/stages"), move).status, 403);
    EXPECT_EQ(call(carol, "POST", blockers, Json{{"reason", "mine"}}).status, 403);
    EXPECT_EQ(call(bob, "POST", QStringLiteral("/api/v1/stages"), move).status, 404);
    EXPECT_EQ(call(bob, "POST", blockers, Json{{"reason", "mine"}}).status, 404);
    ASSERT_EQ(call(alice, "POST", blockers, Json{{"reason", "Waiting on legal"}}).status, 201);
    EXPECT_EQ(call(carol, "GET", QStringLiteral("/api/v1/tasks/task-draft")).json()["data"]["is_blocked"], true);

    ASSERT_EQ(call(alice, "PATCH", QStringLiteral("/api/v1/shares/") + grant, Json{{"permission", "edit"}}).status, 200);
    EXPECT_EQ(call(carol, "POST", QStringLiteral("/api/v1/stages"), move).status, 200) << "an edit grant moves it";
    EXPECT_EQ(call(carol, "POST", blockers, Json{{"reason", "Mine too"}}).status, 201);

    ASSERT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/shares/") + grant).status, 204);
    devbackend::standInPlaceTaskStage(store, QStringLiteral("task-draft"), team, QStringLiteral("release"),
                                      QStringLiteral("review"));
    EXPECT_TRUE(reads(carol).isEmpty()) << "a revoke closes every one again";
    EXPECT_EQ(call(carol, "POST", blockers, Json{{"reason", "Again"}}).status, 404);
}

// Records of the team's work that name a private task of Alice's (a blocker waiting on it, a goal's
// counts, a draft goal above a strategy) tell Bob nothing of it.
TEST_F(ShareTellsTest, RecordsNamingAPrivateTaskTellOthersNothingOfIt)
{
    devbackend::Store& store = server->store();
    const std::string teamId = team.toStdString();
    const std::string owner = alice.userId.toStdString();
    devbackend::standInPutTask(store, Json{{"id", "goal-open"}, {"title", "Open goal"}, {"team_id", teamId},
                                           {"visibility", "team"}, {"planning_role", "goal"}, {"created_by", owner}});
    devbackend::standInPutTask(store, Json{{"id", "goal-hidden"}, {"title", "Hidden aim"}, {"team_id", teamId},
                                           {"visibility", "team"}, {"planning_role", "goal"}, {"draft", true},
                                           {"created_by", owner}});
    devbackend::standInPutTask(store, Json{{"id", "strategy-open"}, {"title", "Open strategy"}, {"team_id", teamId},
                                           {"visibility", "team"}, {"planning_role", "strategy"}, {"created_by", owner},
                                           {"parent_ids", {"goal-hidden"}}});
    devbackend::standInPutTask(store, Json{{"id", "task-secret"}, {"title", "Secret merger"}, {"team_id", teamId},
                                           {"visibility", "private"}, {"created_by", owner}, {"status", "done"},
                                           {"is_blocked", true}, {"parent_ids", {"goal-open"}}});
    devbackend::standInPutTask(store, Json{{"id", "task-open"}, {"title", "Open work"}, {"team_id", teamId},
                                           {"visibility", "team"}, {"created_by", owner}});
    ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/tasks/task-open/blockers"),
                   Json{{"reason", "Waiting"}, {"waits_on_task_id", "task-secret"}}).status,
              201);

    struct Read
    {
        const char* path;
        const char* secret; // what Alice reads and Bob must not
    };
    for (const Read& read : {Read{"/api/v1/tasks/task-open", "Secret merger"},
                             Read{"/api/v1/goals/strategy-open", "Hidden aim"},
                             Read{"/api/v1/goals/goal-open", "\"blocked_count\":1"},
                             Read{"/api/v1/goals/goal-open", "\"done\":1"}}) {
        SCOPED_TRACE(read.path);
        const HttpResult owners = call(alice, "GET", QString::fromLatin1(read.path));
        ASSERT_EQ(owners.status, 200) << owners.body.toStdString();
        EXPECT_TRUE(owners.body.contains(read.secret)) << owners.body.toStdString();
        const HttpResult theirs = call(bob, "GET", QString::fromLatin1(read.path));
        ASSERT_EQ(theirs.status, 200) << theirs.body.toStdString();
        EXPECT_FALSE(theirs.body.contains(read.secret)) << theirs.body.toStdString();
        EXPECT_FALSE(theirs.body.contains("task-secret")) << theirs.body.toStdString();
    }
    EXPECT_EQ(call(bob, "GET", QStringLiteral("/api/v1/tasks/task-open")).json()["data"]["is_blocked"], true)
        << "he still learns the work waits";
}

// Asking for access to an item names the people asked only to one who may know of them.
// Alice's private page shared with Carol, by a grant to her, to her address or to a room she sits
// in: it reads for her by every read and she hears of its changes while the grant lives; Bob, of
// the same team, neither reads nor hears of it; a revoke closes it to Carol again.
TEST_F(ShareTellsTest, APrivatePageSharedWithATeammateReadsForHerAloneWhileTheGrantLives)
{
    devbackend::Store& store = server->store();
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("Alice and Carol"), team, alice.userId,
                                            {alice.userId, carol.userId});
    devbackend::documentRoutesWrite(store, Json{{"id", "doc-salary"}, {"title", "Salary review"}, {"content", "numbers"},
                                                {"team_id", team.toStdString()}, {"visibility", "private"},
                                                {"created_by", alice.userId.toStdString()},
                                                {"user_id", alice.userId.toStdString()}, {"updated_at", "2030-01-01T00:00:00Z"}});
    devbackend::documentRoutesIndex(store, team, QStringLiteral("doc-salary"));
    store.putShareResource({QStringLiteral("document"), QStringLiteral("doc-salary"), alice.userId, team,
                            QStringLiteral("Salary review"), {}, {}, {}, {}, false});
    const QString path = QStringLiteral("/api/v1/documents/doc-salary");
    const auto reads = [&](const DevBackendAccount& who) {
        int open = 0;
        open += call(who, "GET", path).status == 200;
        open += call(who, "POST", QStringLiteral("/api/v1/documents/by-ids"), Json{{"document_ids", {"doc-salary"}}})
                    .body.contains("Salary review");
        open += call(who, "GET", path + QStringLiteral("/comments")).status == 200;
        open += call(who, "GET", path + QStringLiteral("/access")).status == 200;
        return open;
    };
    const auto updates = [&](const DevBackendAccount& who) {
        int count = 0;
        for (const Json& data : events(who, "documents.changed"))
            count += data.value("document_id", "") == "doc-salary" && data.value("action", "") == "updated";
        return count;
    };
    const auto rename = [&](const DevBackendAccount& who, const std::string& title) {
        return call(who, "PATCH", path, Json{{"title", title}}).status;
    };
    ASSERT_EQ(reads(carol), 0) << "not shared yet";
    EXPECT_EQ(call(carol, "GET", path + QStringLiteral("/access")).status, 403);
    EXPECT_EQ(call(bob, "GET", QStringLiteral("/api/v1/shares?resource_type=document&resource_id=doc-salary")).status, 403)
        << "nor does its share sheet open to a teammate";
    ASSERT_EQ(rename(alice, "Salary review"), 200);
    EXPECT_EQ(updates(carol) + updates(bob), 0) << "a private page's changes are its people's alone";

    struct Target
    {
        const char* type;
        std::string id;
    };
    int heard = 0;
    for (const Target& target : {Target{"user", carol.userId.toStdString()}, Target{"email", "carol@example.com"},
                                 Target{"room", room.toStdString()}}) {
        SCOPED_TRACE(target.type);
        const HttpResult granted = call(alice, "POST", QStringLiteral("/api/v1/shares"),
                                        Json{{"resource_type", "document"}, {"resource_id", "doc-salary"},
                                             {"target_type", target.type}, {"target_id", target.id}, {"permission", "view"}});
        ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
        const QString grant = QString::fromStdString(granted.json().value("id", std::string()));

        EXPECT_EQ(reads(carol), 4) << "every read opens to the grantee";
        const Json access = call(carol, "GET", path + QStringLiteral("/access")).json()["data"];
        EXPECT_EQ(access, (Json{{"can_read", true}, {"can_edit", false}, {"can_manage", false}}));
        EXPECT_EQ(rename(carol, "Taken"), 403) << "a view grant reads only";
        EXPECT_EQ(call(carol, "POST", path + QStringLiteral("/comments"), Json{{"anchor", Json::object()}, {"body", "hi"}}).status,
                  403);
        EXPECT_EQ(reads(bob), 0) << "a teammate outside the share";
        ASSERT_EQ(rename(alice, "Salary review, " + std::string(target.type)), 200);
        EXPECT_EQ(updates(carol), ++heard) << "she hears of its changes";

        ASSERT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/shares/") + grant).status, 204);
        EXPECT_EQ(reads(carol), 0) << "a revoke closes it again";
        EXPECT_EQ(call(carol, "GET", path).status, 404);
        EXPECT_EQ(rename(carol, "Taken"), 404);
        ASSERT_EQ(rename(alice, "Salary review"), 200);
        EXPECT_EQ(updates(carol), heard) << "nor does she hear of it after";
    }
    EXPECT_EQ(updates(bob), 0);

    // An edit grant lets her change it, and Alice alone still manages it.
    const HttpResult granted = call(alice, "POST", QStringLiteral("/api/v1/shares"),
                                    Json{{"resource_type", "document"}, {"resource_id", "doc-salary"}, {"target_type", "user"},
                                         {"target_id", carol.userId.toStdString()}, {"permission", "edit"}});
    ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
    EXPECT_EQ(call(carol, "GET", path + QStringLiteral("/access")).json()["data"],
              (Json{{"can_read", true}, {"can_edit", true}, {"can_manage", false}}));
    EXPECT_EQ(rename(carol, "Salary review, edited"), 200);
    EXPECT_EQ(devbackend::documentRoutesRead(store, QStringLiteral("doc-salary")).value_or(Json())["title"],
              "Salary review, edited");
    EXPECT_EQ(call(alice, "GET", path + QStringLiteral("/access")).json()["data"]["can_manage"], true);
    EXPECT_EQ(updates(bob), 0);
}

// A teammate's week shows only the hours on work the caller may see; the rate and worth go to the
// team's owners and the person themself (not an admin); a stranger's week is nobody's to read.
TEST_F(ShareTellsTest, AnotherMembersWeekShowsOnlyTheWorkAndMoneyTheCallerMaySee)
{
    devbackend::Store& store = server->store();
    devbackend::standInPutTask(store, Json{{"id", "task-open"}, {"title", "Open work"}, {"team_id", team.toStdString()},
                                           {"visibility", "team"}, {"created_by", alice.userId.toStdString()}});
    devbackend::standInPutTask(store, Json{{"id", "task-secret"}, {"title", "Secret"}, {"team_id", team.toStdString()},
                                           {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    const auto log = [&](const char* task, const char* start, const char* end, const char* key) {
        const HttpResult logged = call(alice, "POST", QStringLiteral("/api/v1/time-entries/"),
                                       Json{{"started_at", start}, {"ended_at", end}, {"task_ids", {task}},
                                            {"note", nullptr}, {"team_id", team.toStdString()}, {"idempotency_key", key}});
        ASSERT_EQ(logged.status, 200) << logged.body.toStdString();
    };
    log("task-open", "2030-01-07T09:00:00.000Z", "2030-01-07T10:00:00.000Z", "k1");
    log("task-secret", "2030-01-08T09:00:00.000Z", "2030-01-08T09:30:00.000Z", "k2");
    ASSERT_EQ(call(alice, "PUT", QStringLiteral("/api/v1/time-entries/rates/") + alice.userId,
                   Json{{"team_id", team.toStdString()}, {"hourly_rate", 40.0}})
                  .status / 100,
              2);
    const auto week = [&](const DevBackendAccount& who, const QString& of) {
        return call(who, "GET", QStringLiteral("/api/v1/time-entries/week?team_id=") + team
                                    + QStringLiteral("&week_start=2030-01-07&tz=UTC&user_id=") + of);
    };
    struct Viewer
    {
        const DevBackendAccount* who;
        int minutes;
        bool secret;
        bool money;
    };
    for (const Viewer& viewer : {Viewer{&alice, 90, true, true}, Viewer{&bob, 60, false, false}, Viewer{&carol, 60, false, false}}) {
        const HttpResult read = week(*viewer.who, alice.userId);
        SCOPED_TRACE(read.body.toStdString());
        ASSERT_EQ(read.status, 200);
        const Json person = read.json()["data"]["people"][0];
        EXPECT_EQ(person["user_id"], alice.userId.toStdString());
        EXPECT_EQ(person["minutes"], viewer.minutes);
        EXPECT_EQ(read.json()["data"]["totals"]["minutes"], viewer.minutes);
        EXPECT_EQ(read.body.contains("task-secret"), viewer.secret);
        EXPECT_TRUE(read.body.contains("task-open"));
        EXPECT_EQ(person["money_visible"], viewer.money);
        EXPECT_EQ(person["hourly_rate"].is_number(), viewer.money);
        EXPECT_EQ(read.json()["data"]["totals"]["value_credits"].is_number(), viewer.money);
    }
    EXPECT_EQ(week(dan, alice.userId).status, 403) << "a stranger to the team";
    EXPECT_EQ(week(carol, dan.userId).status, 403) << "nor is a stranger's week read through the team";
}

TEST_F(ShareTellsTest, AskingForAccessNamesThePeopleAskedOnlyToThoseWhoKnowThem)
{
    devbackend::standInPutTask(server->store(), Json{{"id", "task-secret"}, {"title", "Secret"}, {"team_id", team.toStdString()},
                                                     {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    const auto ask = [&](const DevBackendAccount& who) {
        const HttpResult asked = call(who, "POST", QStringLiteral("/api/v1/access/suggestions"),
                                      Json{{"resource_type", "task"}, {"resource_id", "task-secret"}});
        EXPECT_EQ(asked.status, 200) << asked.body.toStdString();
        return asked;
    };
    const HttpResult stranger = ask(dan);
    EXPECT_EQ(stranger.json()["status"], "asked");
    EXPECT_EQ(stranger.json()["asked"], Json::array()) << "Dan shares no team or room with its owner";
    EXPECT_FALSE(stranger.body.contains("Alice"));
    EXPECT_EQ(ask(carol).json()["asked"], Json::array({"Alice"})) << "a teammate knows its owner";

    // Once Dan sits in a room with Alice, she is one he knows.
    server->createRoom(QStringLiteral("direct"), QString(), QString(), alice.userId, {alice.userId, dan.userId});
    const HttpResult again = ask(dan);
    EXPECT_EQ(again.json()["status"], "already_asked");
    EXPECT_EQ(again.json()["asked"], Json::array({"Alice"}));
    EXPECT_EQ(ask(alice).json()["status"], "already_open");
}

// Asking from a room also asks its people who may share the item, named as the asker sits with
// them; a room the asker is not in tells nothing of its people.
TEST_F(ShareTellsTest, AskingFromARoomAsksItsPeopleWhoMayShareTheItemAndNoOtherRoomsPeople)
{
    devbackend::standInPutTask(server->store(), Json{{"id", "task-secret"}, {"title", "Secret"}, {"team_id", team.toStdString()},
                                                     {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/shares"),
                   Json{{"resource_type", "task"}, {"resource_id", "task-secret"}, {"target_type", "user"},
                        {"target_id", bob.userId.toStdString()}, {"permission", "edit"}})
                  .status,
              200);
    // Dan shares no workspace with Alice. He sits with Bob (who may share the task) and Carol (who
    // may not open it); Alice and Carol have a room of their own.
    const QString withDan = server->createRoom(QStringLiteral("group"), QStringLiteral("Outside"), QString(), bob.userId,
                                               {bob.userId, carol.userId, dan.userId});
    const QString theirs = server->createRoom(QStringLiteral("group"), QStringLiteral("Alice and Carol"), team, alice.userId,
                                              {alice.userId, carol.userId});
    struct Ask
    {
        const char* what;
        Json body;
        int status;
        Json asked;
    };
    const Json task{{"resource_type", "task"}, {"resource_id", "task-secret"}};
    const auto from = [&](Json room) {
        Json body = task;
        body["room_id"] = std::move(room);
        return body;
    };
    const Ask asks[] = {
        {"no room: the owner is asked, unnamed to a stranger", task, 200, Json::array()},
        {"a room he sits in", from(withDan.toStdString()), 200, Json::array({"Bob"})},
        {"a private room of others", from(theirs.toStdString()), 200, Json::array()},
        {"a room that is not there", from("room-none"), 200, Json::array()},
        {"a room id that is not text", from(42), 422, Json()},
        {"no item named", Json{{"resource_type", "task"}}, 422, Json()},
        {"an item id that is not text", Json{{"resource_type", "task"}, {"resource_id", 7}}, 422, Json()},
    };
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.what);
        const HttpResult answer = call(dan, "POST", QStringLiteral("/api/v1/access/suggestions"), ask.body);
        EXPECT_EQ(answer.status, ask.status) << answer.body.toStdString();
        EXPECT_FALSE(answer.body.contains("Alice")) << answer.body.toStdString();
        EXPECT_FALSE(answer.body.contains("Carol")) << answer.body.toStdString();
        if (ask.status == 200)
            EXPECT_EQ(answer.json()["asked"], ask.asked);
    }
    // Asking again changes nothing, so it has nothing to tell.
    const HttpResult again = call(dan, "POST", QStringLiteral("/api/v1/access/suggestions"), from(withDan.toStdString()));
    EXPECT_EQ(again.json()["status"], "already_asked");
    EXPECT_FALSE(lastRequest().untoldWrite());
}

TEST_F(ShareTellsTest, ATeamGrantTellsThePeopleItsScopeReachesAndAClearTellsThoseWhoHadIt)
{
    devbackend::standInPutTask(server->store(), Json{{"id", "task-own"}, {"title", "Own"}, {"visibility", "private"},
                                                     {"created_by", dan.userId.toStdString()}});
    const auto told = [&](const DevBackendAccount& who) { return accessTold(who, "tasks.changed", "task_id", "task-own"); };
    ASSERT_EQ(call(dan, "POST", QStringLiteral("/api/v1/shares"),
                   Json{{"resource_type", "task"}, {"resource_id", "task-own"}, {"target_type", "team"},
                        {"target_id", team.toStdString()}, {"target_scope", "admins"}, {"permission", "view"}})
                  .status,
              200);
    EXPECT_EQ(told(alice), 1);
    EXPECT_EQ(told(bob), 1);
    EXPECT_EQ(told(carol), 0) << "a member is not among the team's admins";

    ASSERT_EQ(call(dan, "POST", QStringLiteral("/api/v1/shares/clear"),
                   Json{{"resource_type", "task"}, {"resource_id", "task-own"}}).status,
              200);
    EXPECT_EQ(told(bob), 2);
    EXPECT_EQ(told(carol), 0);
    // Nothing left to clear: nothing changed, and nobody is told.
    ASSERT_EQ(call(dan, "POST", QStringLiteral("/api/v1/shares/clear"),
                   Json{{"resource_type", "task"}, {"resource_id", "task-own"}}).status,
              200);
    EXPECT_EQ(told(bob), 2);
    EXPECT_FALSE(lastRequest().untoldWrite());
}

TEST_F(ShareTellsTest, AnInviteToAnAddressWithoutAnAccountTellsTheTeamsAdminsWhenMadeAndCancelled)
{
    const auto invitesTold = [&](const DevBackendAccount& who) {
        int count = 0;
        for (const Json& data : events(who, "team.invite"))
            count += data.value("team_id", "") == team.toStdString();
        return count;
    };
    const HttpResult made = call(bob, "POST", QStringLiteral("/api/v1/teams/") + team + QStringLiteral("/invites"),
                                 Json{{"email_or_username", "nobody@example.org"}});
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    EXPECT_EQ(invitesTold(bob), 1) << "the inviter's other clients list it";
    EXPECT_EQ(invitesTold(alice), 1) << "so does the owner's";
    const QString invite = QString::fromStdString(made.json().value("id", std::string()));
    ASSERT_FALSE(invite.isEmpty()) << made.body.toStdString();

    ASSERT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/teams/") + team + QStringLiteral("/invites/") + invite).status,
              200);
    EXPECT_FALSE(lastRequest().untoldWrite());
    EXPECT_EQ(invitesTold(bob), 2);
    EXPECT_EQ(invitesTold(alice), 2);
    EXPECT_EQ(invitesTold(carol), 0) << "a member keeps no invite list";
    EXPECT_EQ(invitesTold(dan), 0);
}

TEST_F(ShareTellsTest, EveryChangeOfTheTeamsServerTellsItsMembersTheTeamChanged)
{
    const QString base = QStringLiteral("/api/v1/teams/") + team + QStringLiteral("/server");
    const struct
    {
        const char* method;
        QString path;
        Json body;
    } writes[] = {{"POST", base + QStringLiteral("/provision"), Json::object()},
                  {"PUT", base, Json{{"ai_model_name", "small"}}},
                  {"POST", base + QStringLiteral("/stop"), Json::object()},
                  {"POST", base + QStringLiteral("/start"), Json::object()},
                  {"DELETE", base, Json()}};
    int expected = 0;
    for (const auto& write : writes) {
        SCOPED_TRACE(write.method + (" " + write.path.toStdString()));
        const HttpResult answer = call(alice, write.method, write.path, write.body);
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        EXPECT_FALSE(lastRequest().untoldWrite());
        ++expected;
        for (const DevBackendAccount* member : {&alice, &bob, &carol}) {
            int told = 0;
            for (const Json& data : events(*member, "team.member"))
                told += data.value("team_id", "") == team.toStdString();
            EXPECT_EQ(told, expected) << "the team record each member reads carries the server";
        }
        EXPECT_TRUE(events(dan, "team.member").isEmpty());
    }
}

// Calls are kept under the lower-case id without "call_"; a route given the other form finds the
// same call.
TEST_F(ShareTellsTest, CallRoutesGivenTheOtherFormOfACallsIdReachTheSameCall)
{
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), team, alice.userId,
                                            {alice.userId, bob.userId});
    server->setMediaUrl(QStringLiteral("http://127.0.0.1:7"));
    const HttpResult made = call(alice, "PUT", QStringLiteral("/api/v1/calls/call_AB12"),
                                 Json{{"chat_id", room.toStdString()}, {"callee_ids", {bob.userId.toStdString()}},
                                      {"media", "voice"}});
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    const QString other = QStringLiteral("CALL_ab12");

    // Listening turned on through the other form shows in the call's state.
    ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/calls/") + other + QStringLiteral("/live"),
                   Json{{"listening", true}}).status,
              200);
    const HttpResult state = call(alice, "GET", QStringLiteral("/api/v1/calls/call-state?session=ab12"));
    ASSERT_EQ(state.status, 200) << state.body.toStdString();
    EXPECT_EQ(state.json()["live"].value("state", ""), "on") << state.body.toStdString();

    // A knock through the other form reaches the host's list of join requests.
    ASSERT_EQ(call(dan, "POST", QStringLiteral("/api/v1/call-invites/sessions/") + other + QStringLiteral("/knock"),
                   Json{{"user_name", "Dan"}}).status,
              200);
    const HttpResult knocks = call(alice, "GET", QStringLiteral("/api/v1/call-invites/sessions/ab12/join-requests"));
    ASSERT_EQ(knocks.status, 200) << knocks.body.toStdString();
    ASSERT_EQ(knocks.json().size(), 1u) << knocks.body.toStdString();
    EXPECT_EQ(knocks.json()[0].value("session_id", ""), "ab12");

    // The call's entry in the history, hidden and brought back through the other form of its key.
    ASSERT_EQ(call(alice, "POST", QStringLiteral("/api/v1/calls/ab12/end")).status, 200);
    const std::string pk = made.json().value("pk", std::string());
    ASSERT_FALSE(pk.empty()) << made.body.toStdString();
    const QString upperPk = QStringLiteral("call_") + QString::fromStdString(pk).toUpper();
    EXPECT_EQ(call(alice, "DELETE", QStringLiteral("/api/v1/calls/") + upperPk + QStringLiteral("/self")).status, 200);
    const Json hidden = call(alice, "GET", QStringLiteral("/api/v1/call_history/list")).json();
    for (const Json& row : hidden["calls"])
        EXPECT_NE(row.value("id", ""), pk) << "hidden from the caller's list";
    EXPECT_EQ(call(alice, "POST", QStringLiteral("/api/v1/calls/") + upperPk + QStringLiteral("/restore")).status, 200);
    const Json restored = call(alice, "GET", QStringLiteral("/api/v1/call_history/list")).json();
    bool back = false;
    for (const Json& row : restored["calls"])
        back = back || row.value("id", "") == pk;
    EXPECT_TRUE(back) << restored.dump();
}

} // namespace
} // namespace tolvik::test
