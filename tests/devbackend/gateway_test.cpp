#include "gateway.h"
#include "documents/document_records.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class GatewayTest : public ::testing::Test
{
protected:
    GatewayTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        eve = server.createAccount(QStringLiteral("eve@example.com"), QStringLiteral("Eve"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("General"), QString(), alice.userId,
                                  {alice.userId, bob.userId});
    }

    static std::string inboxOf(const DevBackendAccount& who) { return "user:" + who.userId.toStdString() + ":inbox"; }

    // Opens a socket, waits for "ready" and subscribes the user's inbox.
    void connectInbox(GatewayProbe& probe, const DevBackendAccount& who)
    {
        ASSERT_TRUE(probe.openWithToken(server.gatewayUrl(), who.accessToken));
        ASSERT_TRUE(probe.next(QStringLiteral("ready")));
        probe.send(Json{{"op", "sub"}, {"topics", Json::array({inboxOf(who)})}});
        const auto subscribed = probe.next(QStringLiteral("subscribed"));
        ASSERT_TRUE(subscribed);
        ASSERT_TRUE((*subscribed)["denied"].empty());
    }

    Json sendFrame(const char* id, const char* text, const char* key = nullptr)
    {
        Json frame = {{"op", "send"}, {"data", {{"id", id}, {"room_id", room.toStdString()}, {"content", text}}}};
        if (key)
            frame["idempotency_key"] = key;
        return frame;
    }

    DevBackendFixture server;
    DevBackendAccount alice, bob, eve;
    QString room;
};

TEST_F(GatewayTest, SelectsBearerAndSaysReadyWithTheConfiguredHeartbeat)
{
    GatewayProbe probe;
    ASSERT_TRUE(probe.openWithToken(server.gatewayUrl(), alice.accessToken));
    EXPECT_EQ(probe.subprotocol(), QStringLiteral("bearer"));
    const auto ready = probe.next(QStringLiteral("ready"));
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["heartbeat_seconds"], 30.0);
    EXPECT_EQ((*ready)["max_streams"], 4);
    EXPECT_EQ(server->gateway().socketCount(alice.userId), 1);
}

TEST_F(GatewayTest, RefusesBadTokensAndMissingBearer)
{
    struct Case
    {
        QStringList protocols;
        int closeCode;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("bearer"), QStringLiteral("not-a-token")}, 4004},
        {{QStringLiteral("bearer"), alice.accessToken + QStringLiteral("x")}, 4004},
        {{QStringLiteral("bearer")}, 4004},
        {{alice.accessToken}, 1008},
    };
    for (const Case& c : cases) {
        GatewayProbe probe;
        probe.open(server.gatewayUrl(), c.protocols);
        EXPECT_TRUE(probe.waitClosed());
        EXPECT_EQ(probe.closeCode(), c.closeCode) << c.protocols.join(QLatin1Char(',')).left(20).toStdString();
        EXPECT_TRUE(probe.pending(QStringLiteral("ready")).isEmpty());
    }
}

TEST_F(GatewayTest, ExpiredTokensAreRefused)
{
    FakeClock clock;
    const QString token = server->signIn(alice.userId, 30);
    clock.advanceMs(31'000);
    GatewayProbe probe;
    probe.openWithToken(server.gatewayUrl(), token);
    EXPECT_TRUE(probe.waitClosed());
    EXPECT_EQ(probe.closeCode(), 4004);
}

TEST_F(GatewayTest, SendIsAcknowledgedAndFansOutToEveryMembersInbox)
{
    GatewayProbe alicesSocket, bobsSocket, evesSocket;
    connectInbox(alicesSocket, alice);
    connectInbox(bobsSocket, bob);
    connectInbox(evesSocket, eve);

    alicesSocket.send(sendFrame("m1", "hello"));
    const auto ack = alicesSocket.next(QStringLiteral("ack"));
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["id"], "m1");
    EXPECT_EQ((*ack)["seq"], 1);

    for (GatewayProbe* probe : {&alicesSocket, &bobsSocket}) {
        const auto msg = probe->next(QStringLiteral("msg"));
        ASSERT_TRUE(msg);
        const Json& data = (*msg)["data"];
        EXPECT_EQ(data["type"], "chat.message");
        EXPECT_EQ(data["data"]["id"], "m1");
        EXPECT_EQ(data["data"]["content"], "hello");
        EXPECT_EQ(data["data"]["server_seq_id"], 1);
        EXPECT_TRUE(data["inbox_id"].is_string());
    }
    evesSocket.settle();
    EXPECT_TRUE(bobsSocket.pending(QStringLiteral("msg")).isEmpty());
    EXPECT_TRUE(evesSocket.pending(QStringLiteral("msg")).isEmpty());
}

TEST_F(GatewayTest, RepeatedSendsAnswerTheFirstSequenceAndStoreOnce)
{
    GatewayProbe probe;
    connectInbox(probe, alice);
    probe.send(sendFrame("a", "first", "k1"));
    probe.send(sendFrame("b", "second", "k2"));
    probe.send(sendFrame("a-again", "first", "k1"));
    probe.send(sendFrame("b", "second"));
    std::vector<int> seqs;
    for (int i = 0; i < 4; ++i) {
        const auto ack = probe.next(QStringLiteral("ack"));
        ASSERT_TRUE(ack);
        seqs.push_back((*ack)["seq"].get<int>());
    }
    EXPECT_EQ(seqs, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(server->roomMessages(room).size(), 2);

    // The HTTP fallback sees the same store.
    HttpProbe http(server.baseUrl());
    const HttpResult viaHttp = http.postJson(QStringLiteral("/api/v1/chat/send"),
                                             Json{{"id", "a"}, {"room_id", room.toStdString()}, {"content", "first"}},
                                             alice.accessToken, {{"Idempotency-Key", "k1"}});
    EXPECT_EQ(viaHttp.json()["server_seq_id"], 1);
    EXPECT_EQ(server->roomMessages(room).size(), 2);
}

TEST_F(GatewayTest, RefusedSendsAnswerErrWithTheReason)
{
    GatewayProbe probe;
    connectInbox(probe, eve);
    probe.send(sendFrame("intruder", "hi"));
    const auto err = probe.next(QStringLiteral("err"));
    ASSERT_TRUE(err);
    EXPECT_EQ((*err)["id"], "intruder");
    EXPECT_EQ((*err)["code"], "not_a_member");
    EXPECT_EQ((*err)["status"], 403);
    EXPECT_EQ((*err)["message"], "You are not a member of this room.");
    EXPECT_TRUE(server->roomMessages(room).isEmpty());
}

TEST_F(GatewayTest, ResumeReplaysTheInboxAfterTheCursor)
{
    FakeClock clock;
    const QString first = server->publishInbox(bob.userId, QStringLiteral("test.event"), QStringLiteral("s"), Json{{"n", 1}});
    const QString second = server->publishInbox(bob.userId, QStringLiteral("test.event"), QStringLiteral("s"), Json{{"n", 2}});
    clock.advanceMs(5);
    const QString third = server->publishInbox(bob.userId, QStringLiteral("test.event"), QStringLiteral("s"), Json{{"n", 3}});
    EXPECT_EQ(first, QStringLiteral("1714557600000-0"));
    EXPECT_EQ(second, QStringLiteral("1714557600000-1"));
    EXPECT_EQ(third, QStringLiteral("1714557600005-0"));

    GatewayProbe probe;
    ASSERT_TRUE(probe.openWithToken(server.gatewayUrl(), bob.accessToken));
    probe.send(Json{{"op", "resume"}, {"cursor", first.toStdString()}});
    const auto done = probe.next(QStringLiteral("resume.done"));
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["cursor"], third.toStdString());
    const QList<Json> replayed = probe.pending(QStringLiteral("msg"));
    ASSERT_EQ(replayed.size(), 2);
    EXPECT_EQ(replayed[0]["topic"], inboxOf(bob));
    EXPECT_EQ(replayed[0]["data"]["inbox_id"], second.toStdString());
    EXPECT_EQ(replayed[0]["data"]["data"]["n"], 2);
    EXPECT_EQ(replayed[1]["data"]["inbox_id"], third.toStdString());
    const auto snapshot = probe.next(QStringLiteral("state.snapshot"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["data"]["rooms"], (Json::array({room.toStdString()})));

    // An unreadable cursor replays from the start.
    GatewayProbe fresh;
    ASSERT_TRUE(fresh.openWithToken(server.gatewayUrl(), bob.accessToken));
    fresh.send(Json{{"op", "resume"}, {"cursor", "garbage"}});
    ASSERT_TRUE(fresh.next(QStringLiteral("resume.done")));
    EXPECT_EQ(fresh.pending(QStringLiteral("msg")).size(), 3);
}

TEST_F(GatewayTest, SubscriptionsToOtherUsersTopicsAreDeniedAndLiveStreamsAreCapped)
{
    GatewayProbe probe;
    ASSERT_TRUE(probe.openWithToken(server.gatewayUrl(), alice.accessToken));
    Json topics = Json::array({inboxOf(alice), inboxOf(bob), "presence:" + bob.userId.toStdString()});
    for (int i = 0; i < 5; ++i)
        topics.push_back("execution:e" + std::to_string(i) + ":live");
    probe.send(Json{{"op", "sub"}, {"topics", topics}});
    const auto subscribed = probe.next(QStringLiteral("subscribed"));
    ASSERT_TRUE(subscribed);
    EXPECT_EQ((*subscribed)["denied"], (Json::array({inboxOf(bob), "execution:e4:live"})));
    EXPECT_EQ((*subscribed)["busy"], (Json::array({"execution:e4:live"})));
    EXPECT_EQ(server->gateway().subscriptions(alice.userId).size(), 6);

    probe.send(Json{{"op", "unsub"}, {"topics", Json::array({"execution:e0:live"})}});
    probe.send(Json{{"op", "sub"}, {"topics", Json::array({"execution:e4:live"})}});
    const auto again = probe.next(QStringLiteral("subscribed"));
    ASSERT_TRUE(again);
    EXPECT_TRUE((*again)["denied"].empty());
    EXPECT_TRUE(probe.pending(QStringLiteral("unsubscribed")).isEmpty());

    EXPECT_EQ(server->gateway().revokeTopic(alice.userId, QStringLiteral("execution:e4:live")), 1);
    const auto revoked = probe.next(QStringLiteral("unsubscribed"));
    ASSERT_TRUE(revoked);
    EXPECT_EQ((*revoked)["topics"], (Json::array({"execution:e4:live"})));
}

// A private page's live topic opens to the one it is shared with, and a revoke stops its frames
// reaching her socket, subscribed as it still is.
TEST_F(GatewayTest, APagesLiveTopicStopsReachingAGranteeOnceTheShareIsRevoked)
{
    const QString team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    devbackend::Store& store = server->store();
    store.setTeamMember(team, bob.userId, QStringLiteral("member"), 0);
    devbackend::documentRoutesWrite(store, Json{{"id", "doc-live"}, {"title", "Plan"}, {"team_id", team.toStdString()},
                                                {"visibility", "private"}, {"created_by", alice.userId.toStdString()}});
    store.putShareResource({QStringLiteral("document"), QStringLiteral("doc-live"), alice.userId, team, QStringLiteral("Plan"),
                            {}, {}, {}, {}, false});
    devbackend::documentRoutesWrite(store, Json{{"id", "doc-open"}, {"title", "Handbook"}, {"team_id", team.toStdString()},
                                                {"created_by", alice.userId.toStdString()}});
    HttpProbe http{server.baseUrl()};
    const auto asAlice = [&](const QByteArray& method, const QString& path, const Json& body) {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", ("Bearer " + alice.accessToken).toUtf8()}, {"Content-Type", "application/json"}});
    };
    const std::string topic = "doc:doc-live:viewers";
    GatewayProbe alicesSocket, bobsSocket;
    connectInbox(alicesSocket, alice);
    connectInbox(bobsSocket, bob);
    bobsSocket.send(Json{{"op", "sub"}, {"topics", Json::array({topic})}});
    const auto refused = bobsSocket.next(QStringLiteral("subscribed"));
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["denied"], Json::array({topic})) << "another member's private page";

    const HttpResult granted = asAlice("POST", QStringLiteral("/api/v1/shares"),
                                       Json{{"resource_type", "document"}, {"resource_id", "doc-live"}, {"target_type", "user"},
                                            {"target_id", bob.userId.toStdString()}, {"permission", "view"}});
    ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
    bobsSocket.send(Json{{"op", "sub"}, {"topics", Json::array({topic})}});
    const auto subscribed = bobsSocket.next(QStringLiteral("subscribed"));
    ASSERT_TRUE(subscribed);
    EXPECT_TRUE((*subscribed)["denied"].empty());
    alicesSocket.send(Json{{"op", "sub"}, {"topics", Json::array({topic})}});
    ASSERT_TRUE(alicesSocket.next(QStringLiteral("subscribed")));
    alicesSocket.send(Json{{"op", "stream"}, {"topic", topic}, {"data", {{"cursor", 1}}}});
    // Her inbox hears of the grant too; the page's frame is the one on its topic.
    std::optional<Json> heard;
    while ((heard = bobsSocket.next(QStringLiteral("msg"))) && heard->value("topic", "") != topic) {
    }
    ASSERT_TRUE(heard) << "the grantee hears the page's live topic";

    const QString grant = QString::fromStdString(granted.json().value("id", std::string()));
    ASSERT_EQ(asAlice("DELETE", QStringLiteral("/api/v1/shares/") + grant, Json()).status, 204);
    // The team's own page's frame, sent after, arrives after anything the revoked topic would send.
    const std::string open = "doc:doc-open:viewers";
    bobsSocket.send(Json{{"op", "sub"}, {"topics", Json::array({open})}});
    ASSERT_TRUE(bobsSocket.next(QStringLiteral("subscribed")));
    alicesSocket.send(Json{{"op", "stream"}, {"topic", topic}, {"data", {{"cursor", 2}}}});
    alicesSocket.send(Json{{"op", "stream"}, {"topic", open}, {"data", {{"cursor", 3}}}});
    int onTopic = 0;
    std::optional<Json> frame;
    while ((frame = bobsSocket.next(QStringLiteral("msg"))) && frame->value("topic", "") != open)
        onTopic += frame->value("topic", "") == topic;
    ASSERT_TRUE(frame) << "the open page's frame arrives";
    EXPECT_EQ(onTopic, 0) << "nothing more after the revoke";
}

// A call's captions are for its people and its room's members: Eve, outside both, is refused them.
TEST_F(GatewayTest, ACallsCaptionsAreRefusedToOneOutsideTheCallAndItsRoom)
{
    HttpProbe http{server.baseUrl()};
    const HttpResult made = http.send("PUT", QStringLiteral("/api/v1/calls/c1"),
                                      QByteArray::fromStdString(Json{{"chat_id", room.toStdString()},
                                                                     {"callee_ids", {bob.userId.toStdString()}},
                                                                     {"media", "voice"}}.dump()),
                                      {{"Authorization", ("Bearer " + alice.accessToken).toUtf8()},
                                       {"Content-Type", "application/json"}});
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    const std::string captions = "calls:c1:captions";
    const std::string unknown = "calls:not-kept:captions";
    const auto denied = [&](const DevBackendAccount& who) {
        GatewayProbe socket;
        connectInbox(socket, who);
        socket.send(Json{{"op", "sub"}, {"topics", Json::array({captions, unknown})}});
        const auto answer = socket.next(QStringLiteral("subscribed"));
        return answer ? (*answer)["denied"] : Json("no answer");
    };
    EXPECT_EQ(denied(eve), Json::array({captions}));
    EXPECT_TRUE(denied(bob).empty()) << "one it rings in the room";
    EXPECT_TRUE(denied(alice).empty());
}

TEST_F(GatewayTest, ReceiptsAreAcknowledgedAndReachTheOtherMembers)
{
    GatewayProbe alicesSocket, bobsSocket;
    connectInbox(alicesSocket, alice);
    connectInbox(bobsSocket, bob);
    alicesSocket.send(sendFrame("m1", "hello"));
    ASSERT_TRUE(bobsSocket.next(QStringLiteral("msg")));

    bobsSocket.send(Json{{"op", "receipt"}, {"id", "r1"}, {"data", {{"room_id", room.toStdString()}, {"kind", "read"}}}});
    const auto ack = bobsSocket.next(QStringLiteral("receipt.ack"));
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["id"], "r1");
    ASSERT_TRUE(alicesSocket.next(QStringLiteral("msg"))); // her own message first
    const auto receipt = alicesSocket.next(QStringLiteral("msg"));
    ASSERT_TRUE(receipt);
    EXPECT_EQ((*receipt)["data"]["type"], "chat.receipt");
    EXPECT_EQ((*receipt)["data"]["data"]["user_id"], bob.userId.toStdString());
    EXPECT_EQ((*receipt)["data"]["data"]["seq"], 1);

    bobsSocket.send(Json{{"op", "receipt"}, {"id", "r2"}, {"data", {{"room_id", "nowhere"}, {"kind", "read"}}}});
    const auto err = bobsSocket.next(QStringLiteral("err"));
    ASSERT_TRUE(err);
    EXPECT_EQ((*err)["id"], "r2");
}

// Without a socket the marks go over HTTP: the others hear when and how it was delivered, and the
// reader's own devices hear which of them read it.
TEST_F(GatewayTest, MarksSentOverHttpCarryTheirTimeAndDevice)
{
    GatewayProbe alicesSocket, bobsOtherDevice;
    connectInbox(alicesSocket, alice);
    connectInbox(bobsOtherDevice, bob);
    alicesSocket.send(sendFrame("m1", "hello"));
    ASSERT_TRUE(bobsOtherDevice.next(QStringLiteral("msg")));
    ASSERT_TRUE(alicesSocket.next(QStringLiteral("msg")));
    HttpProbe http(server.baseUrl());
    const QString path = QStringLiteral("/api/v1/chat/rooms/") + room;
    const Json delivered{{"delivered_via", "push"}, {"delivered_at", "2026-03-01T10:00:00Z"}};
    ASSERT_EQ(http.postJson(path + QStringLiteral("/delivered"), delivered, bob.accessToken).status, 200);
    const auto heard = alicesSocket.next(QStringLiteral("msg"));
    ASSERT_TRUE(heard);
    EXPECT_EQ((*heard)["data"]["data"]["kind"], "delivered");
    EXPECT_EQ((*heard)["data"]["data"]["delivered_via"], "push");
    EXPECT_EQ((*heard)["data"]["data"]["delivered_at"], "2026-03-01T10:00:00Z");

    const Json read{{"read_at", "2026-03-01T10:01:00Z"}, {"device_id", "laptop-1"}};
    ASSERT_EQ(http.postJson(path + QStringLiteral("/read"), read, bob.accessToken).status, 200);
    const auto own = bobsOtherDevice.next(QStringLiteral("msg"));
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["data"]["type"], "chat.receipt");
    EXPECT_EQ((*own)["data"]["data"]["device_id"], "laptop-1");
    EXPECT_EQ((*own)["data"]["data"]["read_at"], "2026-03-01T10:01:00Z");
}

TEST_F(GatewayTest, PresenceAndTypingReachOnlyTheirAudience)
{
    GatewayProbe alicesSocket, bobsSocket, evesSocket;
    connectInbox(alicesSocket, alice);
    connectInbox(bobsSocket, bob);
    connectInbox(evesSocket, eve);
    evesSocket.send(Json{{"op", "sub"}, {"topics", Json::array({"presence:" + alice.userId.toStdString()})}});
    ASSERT_TRUE(evesSocket.next(QStringLiteral("subscribed")));

    alicesSocket.send(Json{{"op", "presence"}, {"data", {{"device_id", "d1"}, {"platform", "macos"}, {"foreground", true}}}});
    const auto presence = evesSocket.next(QStringLiteral("msg"));
    ASSERT_TRUE(presence);
    EXPECT_EQ((*presence)["topic"], "presence:" + alice.userId.toStdString());
    EXPECT_EQ((*presence)["data"]["type"], "presence.changed");
    EXPECT_EQ((*presence)["data"]["data"],
              (Json{{"online", true}, {"chosen_status", nullptr}, {"in_call", false}, {"away", false}}));

    // A second device in a call makes the person in a call; the derived report
    // only goes out when it changes, and the last device leaving sets last seen.
    GatewayProbe alicesPhone;
    connectInbox(alicesPhone, alice);
    alicesPhone.send(Json{{"op", "presence"}, {"data", {{"device_id", "d2"}, {"in_call", true}, {"idle", true}}}});
    const auto inCall = evesSocket.next(QStringLiteral("msg"));
    ASSERT_TRUE(inCall);
    EXPECT_EQ((*inCall)["data"]["data"]["in_call"], true);
    EXPECT_EQ((*inCall)["data"]["data"]["away"], false);
    alicesPhone.send(Json{{"op", "presence"}, {"data", {{"device_id", "d2"}, {"in_call", true}, {"idle", true}}}});
    evesSocket.settle();
    EXPECT_TRUE(evesSocket.pending(QStringLiteral("msg")).isEmpty());

    alicesSocket.send(Json{{"op", "typing"}, {"data", {{"room_id", room.toStdString()}, {"is_typing", true}}}});
    const auto typing = bobsSocket.next(QStringLiteral("msg"));
    ASSERT_TRUE(typing);
    EXPECT_EQ((*typing)["data"]["type"], "chat.typing");
    EXPECT_FALSE((*typing)["data"].contains("inbox_id"));
    evesSocket.settle();
    EXPECT_TRUE(evesSocket.pending(QStringLiteral("msg")).isEmpty());
}

TEST_F(GatewayTest, PingsEveryHeartbeatOnTheSchedulersClock)
{
    FakeClock clock;
    GatewayProbe probe;
    ASSERT_TRUE(probe.openWithToken(server.gatewayUrl(), alice.accessToken));
    ASSERT_TRUE(probe.next(QStringLiteral("ready")));
    probe.settle(50);
    EXPECT_TRUE(probe.pending(QStringLiteral("ping")).isEmpty());
    clock.advanceMs(30'000);
    EXPECT_TRUE(probe.next(QStringLiteral("ping")));
    clock.advanceMs(30'000);
    EXPECT_TRUE(probe.next(QStringLiteral("ping")));
}

TEST_F(GatewayTest, HooksPushFramesWithholdAcksAndCloseSockets)
{
    GatewayProbe probe;
    connectInbox(probe, alice);

    EXPECT_EQ(server->pushFrame(alice.userId, Json{{"op", "msg"}, {"topic", "system:client_floor"}, {"data", {{"min_build", 9}}}}), 1);
    const auto pushed = probe.next(QStringLiteral("msg"));
    ASSERT_TRUE(pushed);
    EXPECT_EQ((*pushed)["data"]["min_build"], 9);

    server->setAcknowledgeSends(false);
    probe.send(sendFrame("quiet", "stored but not acknowledged"));
    ASSERT_TRUE(probe.next(QStringLiteral("msg"))); // the inbox echo still comes
    EXPECT_TRUE(probe.pending(QStringLiteral("ack")).isEmpty());
    EXPECT_EQ(server->roomMessages(room).size(), 1);
    server->setAcknowledgeSends(true);

    EXPECT_EQ(server->closeSockets(alice.userId, 4321, QStringLiteral("test")), 1);
    EXPECT_TRUE(probe.waitClosed());
    EXPECT_EQ(probe.closeCode(), 4321);
}

// Each close ends its connection on the spot: every socket of the person closes, others stay.
TEST_F(GatewayTest, CloseSocketsClosesEverySocketOfThePersonOnly)
{
    GatewayProbe bobs;
    connectInbox(bobs, bob);
    GatewayProbe alices;
    connectInbox(alices, alice);
    GatewayProbe alicesOther;
    connectInbox(alicesOther, alice);

    EXPECT_EQ(server->closeSockets(alice.userId, 4321, QStringLiteral("test")), 2);
    EXPECT_TRUE(alices.waitClosed());
    EXPECT_TRUE(alicesOther.waitClosed());
    EXPECT_EQ(alicesOther.closeCode(), 4321);
    EXPECT_EQ(server->gateway().socketCount(alice.userId), 0);
    EXPECT_EQ(server->gateway().socketCount(bob.userId), 1);
    EXPECT_EQ(server->pushFrame(bob.userId, Json{{"op", "msg"}, {"topic", "t"}, {"data", Json::object()}}), 1);
}

// A cut link drops that person's sockets and new upgrades until mended; another's stay up.
TEST_F(GatewayTest, CutLinkDropsThePersonsSocketsUntilMended)
{
    GatewayProbe bobs;
    connectInbox(bobs, bob);
    GatewayProbe alices;
    connectInbox(alices, alice);

    server->cutLinkOf(alice.userId);
    EXPECT_TRUE(alices.waitClosed());
    GatewayProbe refused;
    EXPECT_FALSE(refused.openWithToken(server.gatewayUrl(), alice.accessToken));
    GatewayProbe bobsSecond;
    EXPECT_TRUE(bobsSecond.openWithToken(server.gatewayUrl(), bob.accessToken));
    EXPECT_EQ(server->gateway().socketCount(bob.userId), 2);

    server->mendLinks();
    GatewayProbe back;
    ASSERT_TRUE(back.openWithToken(server.gatewayUrl(), alice.accessToken));
    EXPECT_TRUE(back.next(QStringLiteral("ready")));
}

TEST_F(GatewayTest, UpgradeRequiredRefusesTheSocket)
{
    server->setUpgradeRequired(true);
    GatewayProbe probe;
    EXPECT_FALSE(probe.openWithToken(server.gatewayUrl(), alice.accessToken));
    ASSERT_FALSE(server->requestsTo(QStringLiteral("/ws/v1/stream")).isEmpty());
}

} // namespace
} // namespace tolvik::test
