#include "core/config/app_constants.h"
#include "services/api/api_service.h"
#include "services/http/http_transport.h"

#include "chat/chat_service.h"
#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

namespace {

QString chatExtraRestartText(const Json& value, const char* key)
{
    return value.contains(key) && value[key].is_string() ? QString::fromStdString(value[key].get<std::string>()) : QString();
}

} // namespace

// Ann and Bo share "Launch", where Bo asked something; the stand-in keeps its data in a file.
class ChatExtraRestartTest : public ::testing::Test
{
protected:
    ChatExtraRestartTest()
    {
        AppConstants::setBackendUrl(server.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        server->store().insertMessage(launch, Json{{"id", "src-1"}, {"room_id", launch.toStdString()},
                                                   {"content", "Ship it?"}, {"sender_id", bo.userId.toStdString()}},
                                      bo.userId, QString(), 1);
    }

    ~ChatExtraRestartTest() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // Ann's assistant home as the client looks it up.
    Json home(const std::optional<QString>& teamId)
    {
        const QString token = ann.accessToken;
        ApiService api(ApiService::Options{[token] { return std::optional<QString>(token); }});
        return waitForTask(api.getAssistantHome(teamId));
    }

    int assistantRoomsOfAnn()
    {
        int count = 0;
        for (const devbackend::RoomRecord& room : server->store().roomsOfUser(ann.userId))
            count += room.type == QLatin1String("assistant") ? 1 : 0;
        return count;
    }

    Json listedRoom(const QString& id)
    {
        const HttpResult page = http.get(QStringLiteral("/api/v1/chat/rooms/summaries?limit=100"), ann.accessToken);
        EXPECT_EQ(page.status, 200) << page.body.toStdString();
        const Json answer = page.json();
        for (const Json& row : answer["rooms"]) {
            if (chatExtraRestartText(row, "id") == id)
                return row;
        }
        return Json();
    }

    void restart()
    {
        server.stop();
        server.startAgain();
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ann = server.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    DevBackendAccount bo = server.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    DevBackendAccount cy = server.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
    QString launch = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ann.userId,
                                        {ann.userId, bo.userId});
};

TEST_F(ChatExtraRestartTest, TheAssistantHomeAndItsNameAreTheSameAfterARestart)
{
    const QString teamId = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ann.userId);
    for (const std::optional<QString>& team : {std::optional<QString>(), std::optional<QString>(teamId)}) {
        SCOPED_TRACE(team.value_or(QStringLiteral("personal")).toStdString());
        const Json first = home(team);
        const QString actor = chatExtraRestartText(first["metadata"]["assistant_home"], "primary_agent_actor_id");
        const HttpResult renamed = http.send(
            "PATCH", QStringLiteral("/api/v1/chat/actors/") + actor, QByteArray(R"({"display_name":"Juno"})"),
            {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + ann.accessToken.toUtf8()}});
        ASSERT_EQ(renamed.status, 200) << renamed.body.toStdString();
        const int roomsBefore = assistantRoomsOfAnn();

        restart();

        const Json again = home(team);
        EXPECT_EQ(again["room_id"], first["room_id"]);
        EXPECT_EQ(chatExtraRestartText(again["metadata"]["assistant_home"], "primary_agent_actor_id"), actor);
        EXPECT_EQ(again["agent_custom_name"], "Juno");
        EXPECT_EQ(assistantRoomsOfAnn(), roomsBefore);
        // Only its owner renames it, also after the restart.
        const HttpResult refused = http.send(
            "PATCH", QStringLiteral("/api/v1/chat/actors/") + actor, QByteArray(R"({"display_name":"Mine"})"),
            {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + bo.accessToken.toUtf8()}});
        EXPECT_EQ(refused.status, 403);
    }
    EXPECT_EQ(assistantRoomsOfAnn(), 2);
}

TEST_F(ChatExtraRestartTest, AStoreThatNeverRememberedTheHomeReusesItsOldestAssistantRoom)
{
    const Json first = home(std::nullopt);
    const QString actor = chatExtraRestartText(first["metadata"]["assistant_home"], "primary_agent_actor_id");
    // A store written before homes were kept: the room is there, nothing points at it, and a later duplicate too.
    server->store().setMeta(QStringLiteral("assistant_home:") + ann.userId + QLatin1Char('|'), QString());
    server->chat().createRoom(QStringLiteral("assistant"), QStringLiteral("Assistant"), QString(), ann.userId,
                              {ann.userId, actor});
    restart();

    EXPECT_EQ(home(std::nullopt)["room_id"], first["room_id"]);
    EXPECT_EQ(home(std::nullopt)["room_id"], first["room_id"]);
    EXPECT_EQ(assistantRoomsOfAnn(), 2);
}

TEST_F(ChatExtraRestartTest, AThreadKeepsItsParentItsAnswerAndItsSharesAcrossARestart)
{
    const QList<QPair<QByteArray, QByteArray>> key{{"Idempotency-Key", "r-1"}};
    const Json ask{{"source_message_id", "src-1"}, {"id", "r-1"}, {"content", "Yes"}};
    const HttpResult made = http.postJson(QStringLiteral("/api/v1/chat/threads"), ask, ann.accessToken, key);
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    const QString thread = chatExtraRestartText(made.json()["thread"], "id");
    EXPECT_EQ(made.json()["thread"]["parent_room_id"], launch.toStdString());
    const HttpResult shared = http.postJson(QStringLiteral("/api/v1/chat/threads/") + thread + QStringLiteral("/shares"),
                                            Json{{"target_actor_ids", {cy.userId.toStdString()}}}, ann.accessToken);
    ASSERT_EQ(shared.status, 200) << shared.body.toStdString();

    restart();

    // Listed under its parent, one level down, from its source message.
    const Json listed = listedRoom(thread);
    ASSERT_TRUE(listed.is_object());
    EXPECT_EQ(listed["parent_room_id"], launch.toStdString());
    EXPECT_EQ(listed["root_room_id"], launch.toStdString());
    EXPECT_EQ(listed["thread_depth"], 1);
    EXPECT_EQ(listed["source_message_id"], "src-1");
    EXPECT_EQ(listed["inherits_membership"], true);
    const HttpResult counts = http.postJson(QStringLiteral("/api/v1/chat/reply-counts"),
                                            Json{{"room_ids", {thread.toStdString()}}}, ann.accessToken);
    EXPECT_EQ(counts.json()["counts"][thread.toStdString()], 1);

    // A retried creation gets the same answer; another one on the message is refused.
    const HttpResult retried = http.postJson(QStringLiteral("/api/v1/chat/threads"), ask, ann.accessToken, key);
    ASSERT_EQ(retried.status, 200);
    EXPECT_EQ(chatExtraRestartText(retried.json()["thread"], "id"), thread);
    const HttpResult second = http.postJson(QStringLiteral("/api/v1/chat/threads"),
                                            Json{{"source_message_id", "src-1"}, {"id", "r-2"}, {"content", "No"}},
                                            bo.accessToken, {{"Idempotency-Key", "r-2"}});
    EXPECT_EQ(second.status, 409);

    const HttpResult placements =
        http.get(QStringLiteral("/api/v1/chat/threads/") + thread + QStringLiteral("/placements"), cy.accessToken);
    ASSERT_EQ(placements.status, 200) << placements.body.toStdString();
    const Json list = placements.json().at("placements");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["placement_kind"], "origin");
    EXPECT_EQ(list[0]["container_room_id"], launch.toStdString());
    EXPECT_EQ(list[1]["actor_ids"], Json::array({cy.userId.toStdString()}));
}

TEST_F(ChatExtraRestartTest, AThreadInAThreadHangsOneLevelBelowItUnderTheSameRoot)
{
    const HttpResult made = http.postJson(QStringLiteral("/api/v1/chat/threads"),
                                          Json{{"source_message_id", "src-1"}, {"id", "r-1"}, {"content", "Yes"}},
                                          ann.accessToken, {{"Idempotency-Key", "r-1"}});
    ASSERT_EQ(made.status, 200);
    const QString thread = chatExtraRestartText(made.json()["thread"], "id");
    const HttpResult nested = http.postJson(QStringLiteral("/api/v1/chat/threads"),
                                            Json{{"source_message_id", "r-1"}, {"id", "r-9"}, {"content", "Why?"},
                                                 {"private", true}},
                                            ann.accessToken, {{"Idempotency-Key", "r-9"}});
    ASSERT_EQ(nested.status, 200) << nested.body.toStdString();
    const QString inner = chatExtraRestartText(nested.json()["thread"], "id");
    restart();
    const Json listed = listedRoom(inner);
    EXPECT_EQ(listed["parent_room_id"], thread.toStdString());
    EXPECT_EQ(listed["root_room_id"], launch.toStdString());
    EXPECT_EQ(listed["thread_depth"], 2);
    EXPECT_EQ(listed["inherits_membership"], false);
}

} // namespace tolvik::test
