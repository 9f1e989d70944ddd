#include "devbackend/wire_probes.h"
#include "support/fixtures/devbackend_fixture.h"

#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class ChatMessageAlertsTest : public ::testing::Test
{
protected:
    ChatMessageAlertsTest()
    {
        demo = server.createAccount(QStringLiteral("demo@x.io"), QStringLiteral("Demo User"));
        ada = server.createAccount(QStringLiteral("ada@x.io"), QStringLiteral("Ada Lind"));
        bo = server.createAccount(QStringLiteral("bo@x.io"), QStringLiteral("Bo Berg"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), demo.userId);
        server->addTeamMember(team, ada.userId, QStringLiteral("member"));
        server->addTeamMember(team, bo.userId, QStringLiteral("member"));
        group = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), team, demo.userId,
                                   {demo.userId, ada.userId, bo.userId});
        direct = server->createRoom(QStringLiteral("direct"), QString(), team, demo.userId, {demo.userId, ada.userId});
        for (const DevBackendAccount* who : {&demo, &ada, &bo})
            call(*who, "POST", QStringLiteral("/api/notifications/register-device"),
                 Json{{"user_id", who->userId.toLower().toStdString()}, {"device_id", "dev-" + who->email.left(2).toStdString()},
                      {"platform", "linux"}});
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }

    void send(const QString& room, const std::string& id, const QString& content, Json mentions = Json::array())
    {
        const HttpResult sent = call(demo, "POST", QStringLiteral("/api/v1/chat/send"),
                                     Json{{"id", id}, {"room_id", room.toStdString()}, {"content", content.toStdString()},
                                          {"mentions", mentions}});
        ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    }

    QList<Json> alerts(const DevBackendAccount& who)
    {
        QList<Json> events;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry["type"] == "notify.alert")
                events.append(entry["data"]);
        }
        return events;
    }

    QString adaMention() const { return QStringLiteral("@[user:%1:Ada Lind]").arg(ada.userId); }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount demo, ada, bo;
    QString team, group, direct;
};

TEST_F(ChatMessageAlertsTest, AMentionAndADirectMessageAlertTheirPeopleAndNobodyElse)
{
    send(group, "m-mention", adaMention() + QStringLiteral(" please check the release notes"),
         Json::array({Json{{"user_id", ada.userId.toStdString()}}}));
    send(group, "m-plain", QStringLiteral("lunch?"));
    send(direct, "m-direct", QStringLiteral("are you there?"));

    const QList<Json> adas = alerts(ada);
    ASSERT_EQ(adas.size(), 2);
    const Json& mention = adas[0];
    EXPECT_EQ(mention["kind"], "chat_message");
    EXPECT_EQ(mention["room_id"], group.toStdString());
    EXPECT_EQ(mention["message_id"], "m-mention");
    EXPECT_EQ(mention["group_key"], "room:" + group.toStdString());
    EXPECT_EQ(mention["title"], "Demo User");
    EXPECT_EQ(mention["subtitle"], "Launch");
    EXPECT_EQ(mention["body"], "@Ada Lind please check the release notes");
    EXPECT_EQ(mention["device_ids"], Json::array({"dev-ad"}));
    EXPECT_TRUE(mention["server_seq_id"].is_number_integer());
    EXPECT_EQ(adas[1]["message_id"], "m-direct");
    EXPECT_EQ(adas[1]["subtitle"], "");
    // The sender and a member neither mentioned nor in a direct chat hear nothing.
    EXPECT_TRUE(alerts(demo).isEmpty());
    EXPECT_TRUE(alerts(bo).isEmpty());
}

TEST_F(ChatMessageAlertsTest, MutedRoomsAndTheUsersSettingsHoldAlertsBack)
{
    struct Case
    {
        const char* name;
        Json seat;     // Ada's seat settings in both rooms
        Json settings; // Ada's notification settings
        int alerted;   // of a mention in the group and a direct message
    };
    const Case cases[] = {
        {"room muted", Json{{"is_muted", true}}, Json::object(), 0},
        {"room level none", Json{{"notification_level", "none"}}, Json::object(), 0},
        {"room mentions only", Json{{"notification_level", "mentions"}}, Json::object(), 1},
        {"messages: mentions", Json::object(), Json{{"message_level", "mentions"}}, 1},
        {"messages: none", Json::object(), Json{{"message_level", "none"}}, 0},
        {"do not disturb", Json::object(), Json{{"dnd_enabled", true}}, 0},
        {"notifications off", Json::object(), Json{{"notifications_enabled", false}}, 0},
        {"defaults", Json::object(), Json::object(), 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& room : {group, direct}) {
            Json seat{{"is_muted", false}, {"notification_level", "all"}};
            seat.update(c.seat);
            ASSERT_EQ(call(ada, "PATCH", QStringLiteral("/api/v1/chats/%1/settings").arg(room), seat).status, 200);
        }
        Json settings{{"message_level", "all"}, {"dnd_enabled", false}, {"notifications_enabled", true}};
        settings.update(c.settings);
        ASSERT_EQ(call(ada, "PUT", QStringLiteral("/api/v1/notifications/settings"), settings).status, 200);
        const qsizetype before = alerts(ada).size();
        const std::string tag = std::to_string(++n);
        send(group, "g" + tag, adaMention() + QStringLiteral(" look"));
        send(direct, "d" + tag, QStringLiteral("hello"));
        EXPECT_EQ(alerts(ada).size() - before, c.alerted);
    }
}

TEST_F(ChatMessageAlertsTest, APreviewChoiceHidesWhatItSays)
{
    ASSERT_EQ(call(ada, "PUT", QStringLiteral("/api/v1/notifications/settings"), Json{{"preview_mode", "hide_content"}})
                  .status,
              200);
    send(direct, "secret", QStringLiteral("the code is 1234"));
    const QList<Json> adas = alerts(ada);
    ASSERT_EQ(adas.size(), 1);
    EXPECT_EQ(adas[0]["title"], "Demo User");
    EXPECT_EQ(adas[0]["body"], "New message");
}

} // namespace
} // namespace tolvik::test
