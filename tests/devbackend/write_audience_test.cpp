// Writes that change what other clients show tell exactly the people concerned: the others in a
// call hear who joined, left and whose device rings; a room's people hear its computer start and
// the room go; a person's own other clients hear a room come back to their list. Someone outside
// hears none of it, and a write that changes nothing tells nobody and is not held against the route.
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "contract_record.h"
#include "dev_backend.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QElapsedTimer>

namespace tolvik::test {
namespace {

class WriteAudienceTest : public ::testing::Test
{
protected:
    WriteAudienceTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        ben = server.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
        cy = server.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ana.userId,
                                  {ana.userId, ben.userId});
        server->setMediaUrl(QStringLiteral("http://127.0.0.1:7"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }

    // The data of each event of `type` in the person's durable inbox (what every client of theirs
    // reads live or on catch-up), oldest first.
    QList<Json> inbox(const DevBackendAccount& who, const char* type)
    {
        QList<Json> events;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry["type"] == type)
                events.append(entry["data"]);
        }
        return events;
    }

    void connectInbox(GatewayProbe& probe, const DevBackendAccount& who)
    {
        ASSERT_TRUE(probe.openWithToken(server.gatewayUrl(), who.accessToken));
        ASSERT_TRUE(probe.next(QStringLiteral("ready")));
        probe.send(Json{{"op", "sub"}, {"topics", Json::array({"user:" + who.userId.toStdString() + ":inbox"})}});
        ASSERT_TRUE(probe.next(QStringLiteral("subscribed")));
    }

    // The next event of `type` the socket hears within two seconds; others are passed.
    static std::optional<Json> heard(GatewayProbe& socket, const char* type)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 2000) {
            const std::optional<Json> frame = socket.next(QStringLiteral("msg"), int(2000 - waited.elapsed()));
            if (!frame)
                return std::nullopt;
            if ((*frame)["data"].value("type", std::string()) == type)
                return (*frame)["data"]["data"];
        }
        return std::nullopt;
    }

    // The attendance the latest "calls.session" the person heard gives `userId`.
    std::string attendanceHeard(const DevBackendAccount& who, const DevBackendAccount& of)
    {
        const QList<Json> sessions = inbox(who, "calls.session");
        if (sessions.isEmpty())
            return {};
        for (const Json& row : sessions.last()["participants"])
            if (row.value("user_id", std::string()) == of.userId.toStdString())
                return row.value("attendance_status", std::string());
        return {};
    }

    const devbackend::ContractRequest& lastRequest() { return server->contract().requests().constLast(); }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, ben, cy;
    QString room;
};

TEST_F(WriteAudienceTest, TheOthersInACallHearARingAcknowledgedAJoinAndALeave)
{
    GatewayProbe anasDesk;
    connectInbox(anasDesk, ana);
    ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/calls/c1"),
                   Json{{"chat_id", room.toStdString()}, {"callee_ids", {ben.userId.toStdString()}}, {"media", "voice"}})
                  .status,
              200);
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/c1/ring"), Json::object()).status, 200);

    // Ben's device rings: Ana's page hears it, and only Ana.
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/ringing"), Json::object()).status, 200);
    const std::optional<Json> ringing = heard(anasDesk, "calls.ringing");
    ASSERT_TRUE(ringing);
    EXPECT_EQ((*ringing)["session_id"], "c1");
    EXPECT_EQ((*ringing)["callee_id"], ben.userId.toStdString());
    EXPECT_TRUE(inbox(ben, "calls.ringing").isEmpty());
    // The caller's own acknowledgement tells nobody, and changed nothing to tell.
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/c1/ringing"), Json::object()).status, 200);
    EXPECT_EQ(inbox(ana, "calls.ringing").size(), 1);
    EXPECT_FALSE(lastRequest().untoldWrite());

    // Ben joins: Ana hears him in the call.
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1/join")).status, 200);
    ASSERT_TRUE(heard(anasDesk, "calls.session"));
    EXPECT_EQ(attendanceHeard(ana, ben), "joined");
    EXPECT_GT(lastRequest().told, 0);

    // A third person joins (let into the room first), then leaves while the call goes on: the two
    // still in it hear them come and go.
    server->store().addParticipant(room, cy.userId, QStringLiteral("member"), 0);
    ASSERT_EQ(call(cy, "POST", QStringLiteral("/api/v1/calls/c1/join")).status, 200);
    EXPECT_EQ(attendanceHeard(ana, cy), "joined");
    EXPECT_EQ(attendanceHeard(ben, cy), "joined");
    ASSERT_EQ(call(cy, "POST", QStringLiteral("/api/v1/calls/c1/leave"), Json::object()).status, 200);
    EXPECT_EQ(attendanceHeard(ana, cy), "left");
    EXPECT_EQ(attendanceHeard(ben, cy), "left");
    EXPECT_EQ(call(ana, "GET", QStringLiteral("/api/v1/calls/c1")).json().value("status", std::string()), "ongoing");

    // Once the call is over, another end or leave changes nothing and tells nobody again.
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/c1/end")).status, 200);
    const qsizetype told = server->contract().events().size();
    for (const char* move : {"/end", "/leave"}) {
        ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c1") + QLatin1String(move), Json::object()).status, 200);
        EXPECT_FALSE(lastRequest().untoldWrite()) << move;
    }
    EXPECT_EQ(server->contract().events().size(), told);
}

TEST_F(WriteAudienceTest, TheRoomsPeopleHearItsComputerStartAndTheRoomGo)
{
    GatewayProbe bensLaptop;
    connectInbox(bensLaptop, ben);
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/rooms/%1/computer").arg(room), Json::object()).status, 200);
    const std::optional<Json> started = heard(bensLaptop, "computer.changed");
    ASSERT_TRUE(started);
    EXPECT_EQ((*started)["room_id"], room.toStdString());
    EXPECT_FALSE((*started).value("computer_id", std::string()).empty());
    EXPECT_EQ(inbox(ana, "computer.changed").size(), 1);
    EXPECT_TRUE(inbox(cy, "computer.changed").isEmpty());
    // Asked again, the running computer is answered and nobody hears of it twice.
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/rooms/%1/computer").arg(room), Json::object()).status, 200);
    EXPECT_EQ(inbox(ana, "computer.changed").size(), 1);
    EXPECT_FALSE(lastRequest().untoldWrite());

    ASSERT_EQ(call(ana, "DELETE", QStringLiteral("/api/v1/chats/%1").arg(room)).status, 200);
    const std::optional<Json> gone = heard(bensLaptop, "chat.room");
    ASSERT_TRUE(gone);
    EXPECT_EQ((*gone)["chat_id"], room.toStdString());
    EXPECT_EQ(inbox(ana, "chat.room").size(), 1);
    EXPECT_TRUE(inbox(cy, "chat.room").isEmpty());
}

TEST_F(WriteAudienceTest, ARoomBroughtBackReachesThePersonsOtherClientsOnly)
{
    Json seat = server->store().roomSeat(room, ben.userId);
    if (!seat.is_object())
        seat = Json::object();
    seat["deleted_at"] = "2026-01-01T00:00:00Z";
    server->store().setRoomSeat(room, ben.userId, seat, 0);
    GatewayProbe bensLaptop;
    connectInbox(bensLaptop, ben);
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/chats/%1/resurrect").arg(room)).status, 200);
    const std::optional<Json> back = heard(bensLaptop, "chat.participant");
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["chat_id"], room.toStdString());
    EXPECT_FALSE((*back).contains("deleted_at"));
    EXPECT_TRUE(inbox(ana, "chat.participant").isEmpty());
    // A room in the list already comes back to nobody.
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/chats/%1/resurrect").arg(room)).status, 200);
    EXPECT_EQ(inbox(ben, "chat.participant").size(), 1);
    EXPECT_FALSE(lastRequest().untoldWrite());
}

} // namespace
} // namespace tolvik::test
