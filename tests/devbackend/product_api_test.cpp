#include "support/fixtures/demo_seed_rooms.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "devbackend/wire_probes.h"
#include "store.h"

#include <QImage>
#include <QUrl>

#include <algorithm>

#include "documents/document_records.h"

#include "account/teams_routes.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

// Two colleagues in one workspace with a shared room, and an outsider.
class ProductApiTest : public ::testing::Test
{
protected:
    ProductApiTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        eve = server.createAccount(QStringLiteral("eve@example.com"), QStringLiteral("Eve"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->addTeamMember(team, bob.userId, QStringLiteral("member"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("General"), team, alice.userId, {alice.userId, bob.userId});
        other = server->createRoom(QStringLiteral("direct"), QString(), team, alice.userId, {alice.userId, bob.userId});
    }

    HttpResult send(const DevBackendAccount& who, const Json& body, const QByteArray& key = {})
    {
        QList<QPair<QByteArray, QByteArray>> extra;
        if (!key.isEmpty())
            extra.append({"Idempotency-Key", key});
        return http.postJson(QStringLiteral("/api/v1/chat/send"), body, who.accessToken, extra);
    }
    Json message(const QString& id, const QString& roomId, const char* text)
    {
        return Json{{"id", id.toStdString()}, {"room_id", roomId.toStdString()}, {"content", text}, {"message_type", "text"}};
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice, bob, eve;
    QString team, room, other;
};

TEST_F(ProductApiTest, ApiRoutesRefuseMissingOrBadTokensButClientStatusIsOpen)
{
    const QStringList paths = {QStringLiteral("/api/v1/me"), QStringLiteral("/api/v1/teams"), QStringLiteral("/api/v1/chat/rooms"),
                               QStringLiteral("/api/v1/preferences"), QStringLiteral("/api/v1/onboarding/seed/status"),
                               QStringLiteral("/api/v1/chat/since?room_id=x")};
    for (const QString& path : paths) {
        const HttpResult missing = http.get(path);
        EXPECT_EQ(missing.status, 401) << path.toStdString();
        EXPECT_EQ(missing.json()["detail"]["code"], "not_authenticated") << path.toStdString();
        const HttpResult forged = http.get(path, alice.accessToken + QStringLiteral("x"));
        EXPECT_EQ(forged.status, 401) << path.toStdString();
        EXPECT_EQ(forged.json()["detail"]["code"], "invalid_token") << path.toStdString();
    }
    server->setMinBuild(42);
    const HttpResult status = http.get(QStringLiteral("/api/v1/client/status"));
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.json()["min_build"], 42);
}

TEST_F(ProductApiTest, MeTeamsAndRoomsAreTheCallersOwn)
{
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), bob.accessToken).json()["data"]["display_name"], "Bob");

    const Json teams = http.get(QStringLiteral("/api/v1/teams"), bob.accessToken).json()["data"];
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0]["name"], "Acme");
    EXPECT_EQ(teams[0]["role"], "member");
    EXPECT_EQ(teams[0]["member_count"], 2);
    EXPECT_TRUE(http.get(QStringLiteral("/api/v1/teams"), eve.accessToken).json()["data"].empty());

    EXPECT_EQ(http.get(QStringLiteral("/api/v1/chat/rooms"), bob.accessToken).json()["data"].size(), 2u);
    EXPECT_TRUE(http.get(QStringLiteral("/api/v1/chat/rooms"), eve.accessToken).json()["data"].empty());
    const HttpResult foreign = http.get(QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/messages"), eve.accessToken);
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.json()["error"]["code"], "not_a_member");
}

TEST_F(ProductApiTest, ARoomWithAGuestSaysItHasOutsidePeopleAndWhichMemberIsOne)
{
    server->store().addParticipant(room, eve.userId, QStringLiteral("guest"), 0);
    const Json rooms = http.get(QStringLiteral("/api/v1/chat/rooms"), bob.accessToken).json()["data"];
    ASSERT_EQ(rooms.size(), 2u);
    for (const Json& listed : rooms) {
        const bool general = listed["id"] == room.toStdString();
        EXPECT_EQ(listed["has_external_participants"], general) << listed["id"];
        for (const Json& member : listed["members"]) {
            const bool isEve = member["user_id"] == eve.userId.toStdString();
            EXPECT_EQ(member["membership_class"], isEve ? "external" : "internal");
        }
    }
}

TEST_F(ProductApiTest, SequenceNumbersCountPerRoomAndRepeatedSendsStoreOnce)
{
    EXPECT_EQ(send(alice, message(QStringLiteral("m1"), room, "one")).json()["server_seq_id"], 1);
    EXPECT_EQ(send(bob, message(QStringLiteral("m2"), room, "two")).json()["server_seq_id"], 2);
    EXPECT_EQ(send(alice, message(QStringLiteral("d1"), other, "first here")).json()["server_seq_id"], 1);

    // The same idempotency key again answers the first message, even with a new id.
    const HttpResult first = send(bob, message(QStringLiteral("m3"), room, "three"), "key-3");
    const HttpResult again = send(bob, message(QStringLiteral("m3-retry"), room, "three"), "key-3");
    EXPECT_EQ(first.status, 200);
    EXPECT_FALSE(first.json().value("duplicate", false));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json()["server_seq_id"], 3);
    EXPECT_EQ(again.json()["id"], "m3");
    EXPECT_TRUE(again.json()["duplicate"].get<bool>());
    // Without a key the message id de-duplicates.
    EXPECT_EQ(send(alice, message(QStringLiteral("m1"), room, "one")).json()["server_seq_id"], 1);

    const QList<Json> stored = server->roomMessages(room);
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[2]["content"], "three");
    EXPECT_EQ(stored[2]["sender_id"], bob.userId.toStdString());
    EXPECT_EQ(stored[2]["sender_name"], "Bob");
}

TEST_F(ProductApiTest, SendRefusalsUseTheErrorForm)
{
    struct Case
    {
        DevBackendAccount who;
        Json body;
        int status;
        const char* code;
    };
    const std::vector<Case> cases = {
        {eve, message(QStringLiteral("e1"), room, "let me in"), 403, "not_a_member"},
        {alice, message(QStringLiteral("x1"), QStringLiteral("no-such-room"), "hello?"), 404, "room_not_found"},
        {alice, Json{{"room_id", room.toStdString()}, {"content", "no id"}}, 422, "invalid_message"},
    };
    for (const Case& c : cases) {
        const HttpResult result = send(c.who, c.body);
        EXPECT_EQ(result.status, c.status) << c.body.dump();
        EXPECT_EQ(result.json()["error"]["code"], c.code) << c.body.dump();
    }
    // A message id that another sender used is a conflict, not a duplicate.
    send(alice, message(QStringLiteral("shared-id"), room, "mine"));
    EXPECT_EQ(send(bob, message(QStringLiteral("shared-id"), room, "also mine")).status, 409);
    EXPECT_EQ(server->roomMessages(room).size(), 1);
}

TEST_F(ProductApiTest, ABlockRefusesBothSidesOfTheDirectRoomWithTheDetailText)
{
    const HttpResult blocked = http.postJson(QStringLiteral("/api/v1/chats/%1/block").arg(other),
                                             Json{{"blocked_user_id", bob.userId.toStdString()}}, alice.accessToken);
    ASSERT_EQ(blocked.status, 200);
    struct Case
    {
        DevBackendAccount who;
        const char* detail;
    };
    const Case cases[] = {
        {alice, "you blocked this person; unblock them to send a message"},
        {bob, "this person is not accepting messages from you"},
    };
    for (const Case& c : cases) {
        const HttpResult result = send(c.who, message(QStringLiteral("b-") + c.who.userId, other, "hello"));
        EXPECT_EQ(result.status, 403);
        EXPECT_EQ(result.json()["detail"], c.detail);
    }
    EXPECT_TRUE(server->roomMessages(other).isEmpty());
    // The shared group room is not a direct conversation: still open.
    EXPECT_EQ(send(bob, message(QStringLiteral("g1"), room, "hi all")).status, 200);
}

TEST_F(ProductApiTest, HistoryAndCatchUpPageBySequence)
{
    for (int i = 1; i <= 5; ++i)
        send(alice, message(QStringLiteral("h%1").arg(i), room, "text"));
    auto seqs = [](const HttpResult& result) {
        std::vector<int> out;
        const Json body = result.json();
        for (const Json& m : body["messages"])
            out.push_back(m["server_seq_id"].get<int>());
        return out;
    };
    const QString base = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/messages");
    const HttpResult newest = http.get(base + QStringLiteral("?limit=2"), bob.accessToken);
    EXPECT_EQ(seqs(newest), (std::vector<int>{4, 5}));
    EXPECT_TRUE(newest.json()["has_more"].get<bool>());
    EXPECT_EQ(seqs(http.get(base + QStringLiteral("?limit=2&before_seq=4"), bob.accessToken)), (std::vector<int>{2, 3}));
    EXPECT_EQ(seqs(http.get(base + QStringLiteral("?after_seq=3"), bob.accessToken)), (std::vector<int>{4, 5}));
    EXPECT_EQ(seqs(http.get(QStringLiteral("/api/v1/chat/since?room_id=") + room + QStringLiteral("&after_seq=2&limit=2"), bob.accessToken)),
              (std::vector<int>{3, 4}));
    EXPECT_EQ(seqs(http.get(QStringLiteral("/api/v1/chat/messages?room_id=") + room + QStringLiteral("&limit=3"), bob.accessToken)),
              (std::vector<int>{3, 4, 5}));
}

TEST_F(ProductApiTest, CatchUpByTimeCoversOnlyTheCallersRoomsAfterThatTime)
{
    FakeClock clock;
    send(alice, message(QStringLiteral("before"), room, "old"));
    clock.advanceMs(60'000);
    const QString cut = QStringLiteral("2024-05-01T10:00:30Z");
    send(alice, message(QStringLiteral("after-1"), room, "new"));
    send(bob, message(QStringLiteral("after-2"), other, "new too"));
    const Json messages = http.get(QStringLiteral("/api/v1/chat/since?since=") + cut, bob.accessToken).json()["messages"];
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["id"], "after-1");
    EXPECT_EQ(messages[1]["id"], "after-2");
    EXPECT_TRUE(http.get(QStringLiteral("/api/v1/chat/since?since=") + cut, eve.accessToken).json()["messages"].empty());
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/chat/since?since=yesterday"), bob.accessToken).status, 422);
}

TEST_F(ProductApiTest, PreferencesMergeAndRemoveKeys)
{
    ASSERT_EQ(http.putJson(QStringLiteral("/api/v1/preferences"),
                           Json{{"values", {{"workspace.active", "t1"}, {"tasks.view-state", {{"mode", "kanban"}}}}}},
                           alice.accessToken).status, 200);
    const HttpResult changed = http.putJson(QStringLiteral("/api/v1/preferences"),
                                            Json{{"values", {{"workspace.active", nullptr}, {"goals.filters", Json::array({1, 2})}}}},
                                            alice.accessToken);
    const Json values = changed.json()["data"]["values"];
    EXPECT_EQ(values, (Json{{"goals.filters", Json::array({1, 2})}, {"tasks.view-state", {{"mode", "kanban"}}}}));
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/preferences"), alice.accessToken).json()["data"]["values"], values);
    EXPECT_TRUE(http.get(QStringLiteral("/api/v1/preferences"), bob.accessToken).json()["data"]["values"].empty());

    const HttpResult bad = http.putJson(QStringLiteral("/api/v1/preferences"), Json{{"values", 3}}, alice.accessToken);
    EXPECT_EQ(bad.status, 422);
    EXPECT_EQ(bad.json()["detail"][0]["loc"], (Json::array({"body", "values"})));
}

TEST_F(ProductApiTest, OnboardingSeedRunsOnceAndReportsItsStatus)
{
    FakeClock clock;
    devbackend::DevBackendSettings settings = DevBackendFixture::testSettings();
    settings.onboardingSeedDelayMs = 500;
    DevBackendFixture slow(settings);
    HttpProbe probe(slow.baseUrl());
    const DevBackendAccount newcomer = slow.createAccount(QStringLiteral("new@example.com"));
    const QString status = QStringLiteral("/api/v1/onboarding/seed/status");

    EXPECT_EQ(probe.get(status, newcomer.accessToken).json()["status"], "not_started");
    EXPECT_EQ(probe.postJson(QStringLiteral("/api/v1/onboarding/seed"), Json::object(), newcomer.accessToken).json()["status"], "running");
    EXPECT_EQ(probe.get(status, newcomer.accessToken).json()["status"], "running");
    clock.advanceMs(500);
    EXPECT_EQ(probe.get(status, newcomer.accessToken).json()["status"], "completed");
    EXPECT_EQ(probe.postJson(QStringLiteral("/api/v1/onboarding/seed"), Json::object(), newcomer.accessToken).json()["status"], "completed");

    const Json rooms = probe.get(QStringLiteral("/api/v1/chat/rooms"), newcomer.accessToken).json()["data"];
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0]["last_message"]["message_type"], "system");
    const Json teams = probe.get(QStringLiteral("/api/v1/teams"), newcomer.accessToken).json()["data"];
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0]["team_type"], "personal");
}

TEST_F(ProductApiTest, UpgradeRequiredAnswers426UntilCleared)
{
    server->setUpgradeRequired(true);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), alice.accessToken).status, 426);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/client/status")).status, 426);
    server->setUpgradeRequired(false);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), alice.accessToken).status, 200);
}

TEST(DemoSeedTest, SeedsTheDemoWorkspaceOnceAndKeepsThePasswordSecretOnReruns)
{
    DevBackendFixture server;
    const auto first = server->seedDemo(QStringLiteral("demo-pass-1"));
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.demoPassword, QStringLiteral("demo-pass-1"));
    const auto second = server->seedDemo(QString());
    EXPECT_FALSE(second.created);
    EXPECT_TRUE(second.demoPassword.isEmpty());
    EXPECT_EQ(second.workspaceId, first.workspaceId);

    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(first.demoUserId);
    // The demo user's groups are teams too; the workspaces are the teams above none.
    const Json allTeams = http.get(QStringLiteral("/api/v1/teams"), token).json()["data"];
    Json teams = Json::array();
    for (const Json& team : allTeams)
        if (team.value("parent_team_id", Json()).is_null())
            teams.push_back(team);
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(teams[1]["name"], "Tolvik Demo");
    EXPECT_EQ(teams[1]["member_count"], 3);
    const Json rooms = http.get(QStringLiteral("/api/v1/chat/rooms"), token).json()["data"];
    // With the thread under General, "Approvals" (which holds what the agent waits on) and the
    // rooms of the seeded "Design review", "Vendor call" and "Offsite" meetings.
    EXPECT_EQ(rooms.size(), 13u);
    QString partners;
    QString weeklySync;
    QString launchId;
    QString taskRoomId;
    for (const Json& room : rooms) {
        EXPECT_FALSE(room["last_message"].is_null());
        if (room.value("name", Json()) == "Partners")
            partners = QString::fromStdString(room["id"].get<std::string>());
        if (room.value("name", Json()) == "Weekly sync")
            weeklySync = QString::fromStdString(room["id"].get<std::string>());
        if (room.value("name", Json()) == "Launch")
            launchId = QString::fromStdString(room["id"].get<std::string>());
        if (room.value("type", Json()) == "task")
            taskRoomId = QString::fromStdString(room["id"].get<std::string>());
    }
    // Weekly sync holds a meeting being recorded on the demo user's device.
    ASSERT_FALSE(weeklySync.isEmpty());
    bool recording = false;
    for (const Json& message : server->store().roomMessages(weeklySync, 0, 0, 10, true)) {
        const Json meta = message.value("metadata", Json::object());
        recording = recording
            || (message.value("message_type", "") == "call" && meta.value("call_source", "") == "device"
                && meta.value("meeting_status", "") == "started");
    }
    EXPECT_TRUE(recording);
    // The task's room names its task where the app reads rooms.
    ASSERT_FALSE(taskRoomId.isEmpty());
    const Json taskRoom = http.get(QStringLiteral("/api/v1/chat/rooms/") + taskRoomId, token).json();
    EXPECT_EQ(taskRoom.value("task_id", Json()), "demo-task-release");
    // "Partners" reaches outside: a guest, an e-mail address and an agent.
    ASSERT_FALSE(partners.isEmpty());
    const Json audience = http.get(QStringLiteral("/api/v1/chat/rooms/") + partners + QStringLiteral("/audience"), token).json();
    EXPECT_EQ(audience["identities"].size(), 1u);
    int guests = 0;
    int bots = 0;
    for (const Json& member : audience["members"]) {
        guests += member["membership_class"] == "external" ? 1 : 0;
        bots += member["is_bot"] == true ? 1 : 0;
    }
    EXPECT_EQ(guests, 1);
    EXPECT_EQ(bots, 1);
    EXPECT_TRUE(audience["can_administer"].get<bool>());
    // The demo user can send mail out of it from an address they manage.
    const Json senders =
        http.get(QStringLiteral("/api/v1/chat/rooms/") + partners + QStringLiteral("/send-addresses"), token).json();
    ASSERT_EQ(senders["eligible"].size(), 1u) << senders.dump();
    EXPECT_EQ(senders["eligible"][0]["address"], "partners@tolvik.local");
    // The long room spans several days and mentions the demo user.
    ASSERT_FALSE(launchId.isEmpty());
    const QList<Json> history = server->roomMessages(launchId);
    EXPECT_EQ(history.size(), 300);
    const std::string mention = "@[user:" + first.demoUserId.toStdString() + ":";
    int mentions = 0;
    for (const Json& row : history)
        mentions += row.value("content", std::string()).find(mention) != std::string::npos ? 1 : 0;
    EXPECT_GT(mentions, 0);
    EXPECT_NE(history.first().value("created_at", std::string()).substr(0, 10),
              history.last().value("created_at", std::string()).substr(0, 10));
}

// The demo workspace as the teams list answers it: its modules and build channel.
struct DemoSeedWorkspaceView
{
    QStringList modules;
    Json channel;
    Json personalChannel;
};

DemoSeedWorkspaceView demoSeedWorkspaceView(HttpProbe& http, const QString& token, const QString& workspaceId)
{
    DemoSeedWorkspaceView view;
    const Json listed = http.get(QStringLiteral("/api/v1/teams"), token).json();
    const Json& rows = listed.is_object() && listed.contains("data") ? listed["data"] : listed;
    for (const Json& team : rows) {
        if (team.value("team_type", "") == "personal")
            view.personalChannel = team.value("build_channel", Json());
        if (team.value("id", "") != workspaceId.toStdString())
            continue;
        for (const Json& module : team.value("modules", Json::array()))
            view.modules.append(QString::fromStdString(module.get<std::string>()));
        view.channel = team.value("build_channel", Json());
    }
    view.modules.sort();
    return view;
}

TEST(DemoSeedTest, TheDemoWorkspaceOpensEveryAreaOnceAndKeepsWhatAPersonTurnsOff)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-areas"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    const QStringList every{QStringLiteral("calendar"), QStringLiteral("dashboard"), QStringLiteral("gamification"),
                            QStringLiteral("goals")};
    DemoSeedWorkspaceView view = demoSeedWorkspaceView(http, token, seeded.workspaceId);
    EXPECT_EQ(view.modules, every);
    EXPECT_EQ(view.channel, "alpha");
    // Only the demo workspace: the personal space keeps the service's default.
    EXPECT_TRUE(view.personalChannel.is_null()) << view.personalChannel.dump();

    // The demo person leads tasks of their own.
    for (const char* taskId : {"demo-task-release", "demo-task-checklist"}) {
        const Json task = http.get(QStringLiteral("/api/v1/tasks/") + QString::fromLatin1(taskId), token).json();
        const Json row = task.contains("data") ? task["data"] : task;
        bool mine = false;
        for (const Json& assignment : row.value("task_assignments", Json::array()))
            mine = mine || assignment.value("actor_id", "") == seeded.demoUserId.toStdString();
        EXPECT_TRUE(mine) << taskId << " " << task.dump();
    }

    // A module turned off stays off when the stand-in starts again on the same store.
    const QByteArray auth = "Bearer " + token.toUtf8();
    EXPECT_EQ(http.send("PATCH", QStringLiteral("/api/v1/teams/") + seeded.workspaceId + QStringLiteral("/modules/calendar"),
                        R"({"enabled":false})", {{"Authorization", auth}, {"Content-Type", "application/json"}})
                  .status,
              200);
    server->seedDemo(QString());
    view = demoSeedWorkspaceView(http, token, seeded.workspaceId);
    EXPECT_FALSE(view.modules.contains(QStringLiteral("calendar"))) << view.modules.join(',').toStdString();

    // A store seeded before every area was opened gets them on its next start, once.
    server->store().setMeta(QStringLiteral("demo_every_area_opened"), QString());
    standInSetTeamModules(server->store(), seeded.workspaceId, {QStringLiteral("goals")});
    server->seedDemo(QString());
    EXPECT_EQ(demoSeedWorkspaceView(http, token, seeded.workspaceId).modules, every);
}

// A password sign-in as the app makes it; the access token, empty when refused.
QString demoSeedSignIn(HttpProbe& http, const DevBackendFixture& server, const QString& email, const QString& password)
{
    const HttpResult answer = http.send(
        "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
        QByteArray::fromStdString(Json{{"email", email.toStdString()}, {"password", password.toStdString()}}.dump()),
        {{"apikey", server.anonKey().toUtf8()}, {"Content-Type", "application/json"}});
    return answer.status == 200 ? QString::fromStdString(answer.json().value("access_token", std::string())) : QString();
}

TEST(DemoSeedTest, ASecondPersonSignsInWithTheDemoPasswordAndSharesTheWorkspaceRooms)
{
    DevBackendFixture server;
    HttpProbe http(server.baseUrl());
    const auto first = server->seedDemo(QStringLiteral("demo-pass-2"));
    EXPECT_EQ(first.secondEmail, QStringLiteral("ada@tolvik.local"));
    EXPECT_EQ(first.secondPassword, QStringLiteral("demo-pass-2"));
    const QString demoToken = demoSeedSignIn(http, server, QStringLiteral("demo@tolvik.local"), QStringLiteral("demo-pass-2"));
    const QString adaToken = demoSeedSignIn(http, server, first.secondEmail, QStringLiteral("demo-pass-2"));
    ASSERT_FALSE(demoToken.isEmpty());
    ASSERT_FALSE(adaToken.isEmpty());

    // Both in the demo workspace, in the same rooms: General and their direct room among them.
    const auto roomsOf = [&http](const QString& token) {
        QHash<QString, QString> rooms;
        const Json data = http.get(QStringLiteral("/api/v1/chat/rooms"), token).json()["data"];
        for (const Json& room : data)
            rooms.insert(QString::fromStdString(room["id"].get<std::string>()),
                         QString::fromStdString(room.value("name", Json()).is_string() ? room["name"].get<std::string>()
                                                                                        : std::string()));
        return rooms;
    };
    const QHash<QString, QString> demoRooms = roomsOf(demoToken);
    const QHash<QString, QString> adaRooms = roomsOf(adaToken);
    QStringList shared;
    for (auto it = adaRooms.begin(); it != adaRooms.end(); ++it) {
        if (demoRooms.contains(it.key()))
            shared.append(it.value());
    }
    EXPECT_TRUE(shared.contains(QStringLiteral("General"))) << shared.join(',').toStdString();
    EXPECT_TRUE(shared.contains(QString())) << "no direct room between them";
    QStringList teams;
    const Json adaTeams = http.get(QStringLiteral("/api/v1/teams"), adaToken).json();
    for (const Json& team : adaTeams["data"])
        teams.append(QString::fromStdString(team["name"].get<std::string>()));
    EXPECT_TRUE(teams.contains(QStringLiteral("Tolvik Demo")));

    // A rerun tells no password and changes none.
    const auto again = server->seedDemo(QString());
    EXPECT_EQ(again.secondUserId, first.secondUserId);
    EXPECT_TRUE(again.secondPassword.isEmpty());
    EXPECT_FALSE(demoSeedSignIn(http, server, first.secondEmail, QStringLiteral("demo-pass-2")).isEmpty());
}

TEST(DemoSeedTest, TheSecondPersonGetsTheGeneratedPasswordOrItsOwnOnAnOlderStore)
{
    DevBackendFixture server;
    HttpProbe http(server.baseUrl());
    // Seeded without a password: both share the one made here.
    const auto made = server->seedDemo(QString());
    ASSERT_FALSE(made.demoPassword.isEmpty());
    EXPECT_EQ(made.secondPassword, made.demoPassword);
    EXPECT_FALSE(demoSeedSignIn(http, server, made.secondEmail, made.demoPassword).isEmpty());

    // A store seeded before the second person could sign in, rerun without the demo password: one of its own.
    server->store().setMeta(QStringLiteral("demo_second_account_opened"), QString());
    const auto older = server->seedDemo(QString());
    ASSERT_FALSE(older.secondPassword.isEmpty());
    EXPECT_NE(older.secondPassword, made.demoPassword);
    EXPECT_FALSE(demoSeedSignIn(http, server, older.secondEmail, older.secondPassword).isEmpty());
    EXPECT_TRUE(demoSeedSignIn(http, server, older.secondEmail, made.demoPassword).isEmpty());
}

TEST(DemoSeedTest, TheDesignRoomShowsAPictureAndAnAlbumOfThreeFromStorage)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-2"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    const QList<Json> pictures =
        demoRoomMessagesOfType(server.backend(), seeded.demoUserId, QStringLiteral("Design"), "image");
    ASSERT_EQ(pictures.size(), 4);
    EXPECT_EQ(pictures[0]["content"], "The new icon sheet");
    EXPECT_FALSE(pictures[0].contains("ai_context"));
    const Json group = pictures[1]["ai_context"]["media_group_id"];
    ASSERT_TRUE(group.is_string());
    EXPECT_EQ(pictures[2]["ai_context"]["media_group_id"], group);
    EXPECT_EQ(pictures[3]["ai_context"]["media_group_id"], group);

    // Each file is read through its signed address and decodes to its picture.
    const QList<QSize> sizes{{640, 480}, {480, 640}, {640, 480}, {600, 600}};
    for (int i = 0; i < pictures.size(); ++i) {
        const HttpResult file = http.getSignedMedia(QString::fromStdString(pictures[i]["id"].get<std::string>()), token);
        ASSERT_EQ(file.status, 200) << i;
        const QImage picture = QImage::fromData(file.body);
        EXPECT_EQ(picture.size(), sizes[i]) << i;
        EXPECT_EQ(qint64(pictures[i]["file_size"].get<qint64>()), file.body.size()) << i;
    }
}

TEST(DemoSeedTest, GeneralCarriesAPullRequestAndSharesTheReleaseTaskWithItsRoom)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-3"));
    QString general;
    QString taskRoom;
    for (const auto& room : server->store().roomsOfUser(seeded.demoUserId)) {
        if (room.name == QLatin1String("General"))
            general = room.id;
        if (room.name == QLatin1String("Ship the release"))
            taskRoom = room.id;
    }
    ASSERT_FALSE(general.isEmpty());
    ASSERT_FALSE(taskRoom.isEmpty());
    Json pr;
    Json shared;
    for (const Json& row : server->roomMessages(general)) {
        const Json metadata = row.value("metadata", Json::object());
        if (metadata.contains("pr"))
            pr = metadata["pr"];
        if (metadata.contains("shared_item"))
            shared = metadata["shared_item"];
    }
    EXPECT_EQ(pr.value("state", std::string()), "open");
    EXPECT_EQ(pr.value("ci", std::string()), "failed");
    ASSERT_EQ(shared.value("id", std::string()), "demo-task-release");

    // The shared item is served with the room its discussion lives in.
    HttpProbe http(server.baseUrl());
    const HttpResult items = http.get(QStringLiteral("/api/v1/internal-link-preview/items?ref=task:demo-task-release"),
                                      server->signIn(seeded.demoUserId));
    ASSERT_EQ(items.status, 200);
    ASSERT_EQ(items.json()["items"].size(), 1u);
    EXPECT_EQ(items.json()["items"][0].value("room_id", std::string()), taskRoom.toStdString());

    // Its subtask count is that of the task's stored children, as the task itself shows.
    int total = 0;
    int done = 0;
    for (const auto& task : server->store().tasks()) {
        const Json parents = task.row.value("parent_ids", Json::array());
        if (task.row.contains("deleted_at") && task.row["deleted_at"].is_string())
            continue;
        if (std::find(parents.begin(), parents.end(), Json("demo-task-release")) == parents.end())
            continue;
        ++total;
        done += task.row.value("status", std::string()) == "done" ? 1 : 0;
    }
    EXPECT_EQ(items.json()["items"][0].value("subtasks_total", -1), total);
    EXPECT_EQ(items.json()["items"][0].value("subtasks_done", -1), done);
}

TEST(DemoSeedTest, OpenShareLinksAnswerTheShareAndTheWholeResourceWithoutSignIn)
{
    DevBackendFixture server;
    server->seedDemo(QStringLiteral("demo-pass-4"));
    HttpProbe http(server.baseUrl());
    const HttpResult document = http.get(QStringLiteral("/api/v1/shares/link/demo-doc-link"));
    ASSERT_EQ(document.status, 200);
    EXPECT_EQ(document.json()["share"]["resource_type"], "document");
    EXPECT_EQ(document.json()["resource"]["id"], "demo-doc-notes");
    EXPECT_EQ(document.json()["resource"]["content"].get<std::string>().rfind("- Faster start-up", 0), 0u);
    const HttpResult task = http.get(QStringLiteral("/api/v1/shares/link/demo-task-link"));
    ASSERT_EQ(task.status, 200);
    EXPECT_EQ(task.json()["share"]["resource_type"], "task");
    EXPECT_EQ(task.json()["resource"]["id"], "demo-task-release");
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/shares/link/nope")).status, 404);
}

TEST(DemoSeedTest, ATaskOrPageWithoutAShareRowIsSharedFromItsOwnRecord)
{
    // The checklist is a plain task record (a subtask of the release): its access sheet must open
    // for its owner, with the release as the item above it, and an unknown task stays unknown.
    DevBackendFixture server;
    const devbackend::SeedSummary seeded = server->seedDemo(QStringLiteral("demo-pass-5"));
    HttpProbe http(server.baseUrl());
    const QString owner = server->signIn(seeded.demoUserId);
    const HttpResult summary =
        http.get(QStringLiteral("/api/v1/shares/summary?resource_type=task&resource_id=demo-task-checklist"), owner);
    ASSERT_EQ(summary.status, 200) << summary.body.toStdString();
    EXPECT_EQ(summary.json()["owner"]["you"], true);
    EXPECT_EQ(summary.json()["follows"]["id"], "demo-task-release");
    EXPECT_EQ(summary.json()["follows"]["title"], "Ship the release");
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/shares/summary?resource_type=task&resource_id=nope"), owner).status,
              404);
    // The demo workspace holds the demo goals and tracks time on its tasks: its teams row says its
    // Goals and gamification modules are on (a task's page shows its Time section only then).
    EXPECT_TRUE(devbackend::standInTeamModules(server->store(), seeded.workspaceId).contains(QStringLiteral("goals")));
    EXPECT_TRUE(devbackend::standInTeamModules(server->store(), seeded.workspaceId).contains(QStringLiteral("gamification")));
    const HttpResult teams = http.get(QStringLiteral("/api/v1/teams"), owner);
    ASSERT_EQ(teams.status, 200) << teams.body.toStdString();
    bool goalsOn = false;
    bool gamificationOn = false;
    const Json listed = teams.json();
    const Json& rows = listed.is_object() && listed.contains("data") ? listed["data"] : listed;
    for (const Json& row : rows) {
        if (row.value("id", std::string()) != seeded.workspaceId.toStdString())
            continue;
        const std::string modules = row.value("modules", Json::array()).dump();
        goalsOn = modules.find("\"goals\"") != std::string::npos;
        gamificationOn = modules.find("\"gamification\"") != std::string::npos;
    }
    EXPECT_TRUE(goalsOn) << teams.body.toStdString().substr(0, 600);
    EXPECT_TRUE(gamificationOn) << teams.body.toStdString().substr(0, 600);
    // A task kept for its team opens to its workspace without a grant of its own.
    const HttpResult team =
        http.get(QStringLiteral("/api/v1/shares/summary?resource_type=task&resource_id=demo-task-release"), owner);
    ASSERT_EQ(team.status, 200) << team.body.toStdString();
    EXPECT_EQ(team.json()["state"], "workspace");
    EXPECT_EQ(team.json()["workspace"]["id"], seeded.workspaceId.toStdString());
    // Another member of the workspace reads it too (the task's page asks), without being its owner;
    // a draft of the demo user's stays closed to her.
    const QString ada = server->signIn(server->store().userByEmail(QStringLiteral("ada@tolvik.local"))->id);
    const HttpResult seen =
        http.get(QStringLiteral("/api/v1/shares/summary?resource_type=task&resource_id=demo-task-release"), ada);
    ASSERT_EQ(seen.status, 200) << seen.body.toStdString();
    EXPECT_EQ(seen.json()["owner"]["you"], false);
    devbackend::standInPutTask(server->store(), Json{{"id", "demo-draft"}, {"title", "Draft"}, {"visibility", "private"},
                                                     {"team_id", seeded.workspaceId.toStdString()},
                                                     {"created_by", seeded.demoUserId.toStdString()}});
    EXPECT_NE(http.get(QStringLiteral("/api/v1/shares/summary?resource_type=task&resource_id=demo-draft"), ada).status, 200);
    // So does a library page of the seeded library, with the collection above it.
    QString budgets;
    QString finance;
    for (const Json& row : devbackend::documentRoutesOfTeam(server->store(), seeded.workspaceId)) {
        if (row.value("title", std::string()) == "Budgets")
            budgets = QString::fromStdString(row.value("id", std::string()));
        if (row.value("title", std::string()) == "Finance")
            finance = QString::fromStdString(row.value("id", std::string()));
    }
    ASSERT_FALSE(budgets.isEmpty());
    const HttpResult page =
        http.get(QStringLiteral("/api/v1/shares/summary?resource_type=document&resource_id=") + budgets, owner);
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    EXPECT_EQ(page.json()["follows"]["id"], finance.toStdString());
    // Another member opens the page's summary as the page's editor, as the document routes let her.
    const HttpResult member = http.get(
        QStringLiteral("/api/v1/shares/summary?resource_type=document&resource_id=") + budgets, server->signIn(seeded.secondUserId));
    ASSERT_EQ(member.status, 200) << member.body.toStdString();
    EXPECT_EQ(member.json()["held"], "edit");
    EXPECT_EQ(member.json()["can_manage"], false);
    // A task kept for its team reads for a member as one she may view, not manage.
    const HttpResult viewer = http.get(QStringLiteral("/api/v1/shares/summary?resource_type=task&resource_id=demo-task-checklist"),
                                       server->signIn(seeded.secondUserId));
    ASSERT_EQ(viewer.status, 200) << viewer.body.toStdString();
    EXPECT_EQ(viewer.json()["held"], "view");
    EXPECT_EQ(viewer.json()["can_manage"], false);
    EXPECT_EQ(viewer.json()["can_share"], false);
}

TEST(DemoSeedTest, TheDesignRoomHasAPdfFileReadThroughItsSignedAddress)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-3"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    const QList<Json> files =
        demoRoomMessagesOfType(server.backend(), seeded.demoUserId, QStringLiteral("Design"), "file");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0]["file_name"], "Brand guidelines.pdf");
    const QString id = QString::fromStdString(files[0]["id"].get<std::string>());
    const HttpResult signedUrl = http.get(QStringLiteral("/api/v1/chat/media/%1/signed-url").arg(id), token);
    ASSERT_EQ(signedUrl.status, 200);
    const QUrl address(QString::fromStdString(signedUrl.json()["url"].get<std::string>()));
    const HttpResult file = http.get(address.path(QUrl::FullyEncoded) + QLatin1Char('?') + address.query(QUrl::FullyEncoded));
    ASSERT_EQ(file.status, 200);
    EXPECT_TRUE(file.body.startsWith("%PDF-1.4\n"));
    EXPECT_TRUE(file.body.endsWith("%%EOF\n"));
    EXPECT_EQ(qint64(files[0]["file_size"].get<qint64>()), file.body.size());
}

} // namespace
} // namespace tolvik::test
