// Writes of one client reach the other clients of the people concerned: Ada has two clients (two
// sockets on her inbox); whoever writes, each of her sockets hears the write's event.
#include "chat/chat_service.h"
#include "dashboard/attention_routes.h"
#include "documents/document_records.h"
#include "api_context.h"
#include "contract_record.h"
#include "dev_backend.h"
#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QElapsedTimer>

namespace tolvik::test {
namespace {

class LiveWritesTest : public ::testing::Test
{
protected:
    LiveWritesTest()
    {
        ada = server.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        workspace = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), bob.userId);
        server->store().setTeamMember(workspace, ada.userId, QStringLiteral("member"), 0);
        for (GatewayProbe* socket : {&adasDesk, &adasLaptop})
            connectInbox(*socket, ada);
        connectInbox(bobsDesk, bob);
    }

    void connectInbox(GatewayProbe& probe, const DevBackendAccount& who)
    {
        ASSERT_TRUE(probe.openWithToken(server.gatewayUrl(), who.accessToken));
        ASSERT_TRUE(probe.next(QStringLiteral("ready")));
        probe.send(Json{{"op", "sub"}, {"topics", Json::array({"user:" + who.userId.toStdString() + ":inbox"})}});
        ASSERT_TRUE(probe.next(QStringLiteral("subscribed")));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path,
                    const Json& body = Json::object())
    {
        return http.send(method, path, QByteArray::fromStdString(body.dump()),
                         {qMakePair(QByteArray("Authorization"), ("Bearer " + who.accessToken).toUtf8()),
                          qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))});
    }

    // The data of the next event of `type` (about `teamId` when given) on the socket, within two
    // seconds; other events are passed.
    std::optional<Json> heard(GatewayProbe& socket, const char* type, const QString& teamId = {})
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 2000) {
            const std::optional<Json> frame = socket.next(QStringLiteral("msg"), int(2000 - waited.elapsed()));
            if (!frame)
                return std::nullopt;
            const Json& event = (*frame)["data"];
            if (event.value("type", std::string()) == type &&
                (teamId.isEmpty() || event["data"].value("team_id", std::string()) == teamId.toStdString()))
                return event["data"];
        }
        return std::nullopt;
    }

    Json openItems(const DevBackendAccount& who)
    {
        const HttpResult page = call(who, "GET", QStringLiteral("/api/v1/attention"), Json());
        EXPECT_EQ(page.status, 200);
        return page.json();
    }

    static bool lists(const Json& page, const std::string& id)
    {
        for (const Json& item : page["items"])
            if (item.value("id", std::string()) == id)
                return true;
        return false;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ada, bob;
    QString workspace;
    GatewayProbe adasDesk, adasLaptop, bobsDesk;
};

TEST_F(LiveWritesTest, AnAnsweredItemIsClosedOnTheServerAndHeardByBothOfTheUsersClients)
{
    const Json before = openItems(ada);
    ASSERT_TRUE(lists(before, "att-approval"));
    const int openBefore = before["counts"]["open"];

    // Approve on the card: the approval's item leaves the list.
    ASSERT_EQ(call(ada, "POST", QStringLiteral("/api/v1/approvals/apr-1/approve"), Json{{"execute", true}}).status, 200);
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop})
        EXPECT_TRUE(heard(*socket, "attention.changed"));
    Json after = openItems(ada);
    EXPECT_FALSE(lists(after, "att-approval"));
    EXPECT_EQ(after["counts"]["open"], openBefore - 1);
    EXPECT_EQ(after["counts"]["by_kind"].value("decide", 0), before["counts"]["by_kind"].value("decide", 0) - 1);

    // Quick answers that take an item off the list end it on the server too, undoably.
    for (const char* answer : {"not_mine", "not_important", "done"}) {
        const std::string id = std::string(answer) == "not_mine" ? "att-ask" : std::string(answer) == "done" ? "att-blocker" : "att-wendo";
        const HttpResult answered = call(ada, "POST", QStringLiteral("/api/v1/attention/%1/answer").arg(QString::fromStdString(id)),
                                         Json{{"answer", answer}});
        ASSERT_EQ(answered.status, 200) << answer;
        EXPECT_EQ(answered.json()["ends"], "me") << answer;
        EXPECT_EQ(answered.json()["can_undo"], true) << answer;
        EXPECT_TRUE(heard(adasLaptop, "attention.changed")) << answer;
        EXPECT_FALSE(lists(openItems(ada), id)) << answer;
    }
    // Asking more keeps it.
    ASSERT_EQ(call(ada, "POST", QStringLiteral("/api/v1/attention/att-goal/answer"), Json{{"answer", "more"}}).status, 200);
    EXPECT_TRUE(lists(openItems(ada), "att-goal"));

    // Bob heard nothing of Ada's list.
    bobsDesk.settle();
    for (const Json& frame : bobsDesk.pending(QStringLiteral("msg")))
        EXPECT_NE(frame["data"].value("type", std::string()), "attention.changed");
}

TEST_F(LiveWritesTest, TheSeededItemsAreRaisedInARoomOfTheUsersUnderAMessageThatExists)
{
    // Bob has no rooms: his items have no conversation rather than one that is not there.
    const Json bobs = openItems(bob);
    for (const Json& item : bobs["items"])
        EXPECT_FALSE(item.contains("home")) << item["id"];

    const QString general = server->createRoom(QStringLiteral("group"), QStringLiteral("General"), workspace,
                                               bob.userId, {bob.userId, ada.userId});
    const QString design = server->createRoom(QStringLiteral("group"), QStringLiteral("Design"), workspace,
                                              bob.userId, {bob.userId, ada.userId});
    server->chat().send(bob.userId,
                        Json{{"id", "m-general"}, {"room_id", general.toStdString()}, {"content", "Hello"},
                             {"message_type", "text"}},
                        QString());
    const Json sent = server->chat()
                          .send(bob.userId,
                                Json{{"id", "m-design"}, {"room_id", design.toStdString()}, {"content", "Which logo?"},
                                     {"message_type", "text"}},
                                QString())
                          .message;
    const Json page = openItems(ada);
    ASSERT_GE(page["items"].size(), 2u);
    // The first under Design's only message; the others in the room itself (a message carries one thread).
    EXPECT_EQ(page["items"][0]["home"]["message_id"], sent["id"]);
    for (const Json& item : page["items"]) {
        EXPECT_EQ(item["home"]["room_id"], design.toStdString()) << item["id"];
        EXPECT_EQ(item["home"]["room_name"], "Design");
        EXPECT_EQ(item["home"]["reader_count"], 2);
        if (item["id"] != page["items"][0]["id"])
            EXPECT_FALSE(item["home"].contains("message_id")) << item["id"];
        if (item.contains("raised_by"))
            EXPECT_EQ(item["raised_by"]["id"], bob.userId.toStdString()) << "someone in the room";
        // A button reads as words, never as its command's argument.
        for (const Json& action : item.value("actions", Json::array()))
            EXPECT_TRUE(action.contains("label") && action["label"].is_string()) << item["id"] << action.dump();
    }
}

TEST_F(LiveWritesTest, APutOffItemIsListedButNotCounted)
{
    const Json before = openItems(ada);
    const int openBefore = before["counts"]["open"];
    const int answerKind = before["counts"]["by_kind"].value("answer", 0);
    ASSERT_EQ(call(ada, "POST", QStringLiteral("/api/v1/attention/att-ask/answer"),
                   Json{{"answer", "later"}, {"until", "2999-01-01T09:00:00Z"}}).status, 200);
    Json after = openItems(ada);
    EXPECT_TRUE(lists(after, "att-ask"));
    EXPECT_EQ(after["counts"]["open"], openBefore - 1);
    EXPECT_EQ(after["counts"]["by_kind"].value("answer", 0), answerKind - 1);

    // Once its time has passed it is open again.
    ASSERT_EQ(call(ada, "POST", QStringLiteral("/api/v1/attention/att-goal/answer"),
                   Json{{"answer", "later"}, {"until", "2000-01-01T09:00:00Z"}}).status, 200);
    after = openItems(ada);
    EXPECT_EQ(after["counts"]["open"], openBefore - 1);
    for (const Json& item : after["items"])
        if (item["id"] == "att-goal")
            EXPECT_EQ(item["state"], "open");
}

TEST_F(LiveWritesTest, GroupChangesReachEveryoneInTheWorkspace)
{
    // Bob makes a group: both of Ada's clients hear of it (for the workspace).
    const HttpResult made = call(bob, "POST", QStringLiteral("/api/v1/teams/%1/groups").arg(workspace),
                                 Json{{"name", "Mobile"}});
    ASSERT_EQ(made.status, 201);
    const QString mobile = QString::fromStdString(made.json()["id"].get<std::string>());
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop}) {
        const std::optional<Json> data = heard(*socket, "team.member");
        ASSERT_TRUE(data);
        EXPECT_EQ((*data)["team_id"], workspace.toStdString());
    }
    const HttpResult web = call(bob, "POST", QStringLiteral("/api/v1/teams/%1/groups").arg(workspace), Json{{"name", "Web"}});
    ASSERT_EQ(web.status, 201);
    const QString webId = QString::fromStdString(web.json()["id"].get<std::string>());
    ASSERT_TRUE(heard(adasLaptop, "team.member"));

    // Ada is put in Mobile, then moved to Web.
    ASSERT_EQ(call(bob, "PUT", QStringLiteral("/api/v1/teams/%1/groups/%2/members").arg(workspace, mobile),
                   Json{{"add", Json::array({{{"user_id", ada.userId.toStdString()}}})}}).status, 200);
    std::optional<Json> data = heard(adasLaptop, "team.member", mobile);
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["user_id"], ada.userId.toStdString());
    ASSERT_EQ(call(bob, "PUT", QStringLiteral("/api/v1/teams/%1/groups/%2/members").arg(workspace, mobile),
                   Json{{"remove", Json::array({ada.userId.toStdString()})}, {"move_to_group_id", webId.toStdString()}}).status, 200);
    data = heard(adasDesk, "team.member", webId);
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["user_id"], ada.userId.toStdString());

    // A rename and a delete are heard too.
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop})
        socket->settle();
    ASSERT_EQ(call(bob, "PATCH", QStringLiteral("/api/v1/teams/%1/groups/%2").arg(workspace, mobile), Json{{"name", "Apps"}}).status, 200);
    EXPECT_TRUE(heard(adasLaptop, "team.member", workspace));
    ASSERT_EQ(call(bob, "DELETE", QStringLiteral("/api/v1/teams/%1/groups/%2").arg(workspace, mobile)).status, 200);
    EXPECT_TRUE(heard(adasLaptop, "team.member", workspace));
}

TEST_F(LiveWritesTest, AnAwardOfTheWorkspaceTokenIsHeardByBothClientsAndCirculates)
{
    const QString tokenKey = QStringLiteral("gov:acme");
    ASSERT_EQ(call(bob, "PUT", QStringLiteral("/api/v1/wallet/tokens/%1").arg(workspace),
                   Json{{"token_key", tokenKey.toStdString()}, {"name", "Acme"}, {"symbol", "ACM"}}).status, 200);
    ASSERT_EQ(call(bob, "POST", QStringLiteral("/api/v1/wallet/awards"),
                   Json{{"team_id", workspace.toStdString()}, {"recipient_user_id", ada.userId.toStdString()},
                        {"currency", tokenKey.toStdString()}, {"amount", 3}, {"idempotency_key", "award-1"}}).status, 200);
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop, &bobsDesk})
        EXPECT_TRUE(heard(*socket, "wallet.changed"));
    const HttpResult wallet = call(ada, "GET", QStringLiteral("/api/v1/wallet/balances?team_id=%1").arg(workspace), Json());
    ASSERT_EQ(wallet.status, 200);
    ASSERT_EQ(wallet.json()["tokens"].size(), 1u);
    EXPECT_EQ(wallet.json()["tokens"][0]["circulating"], 3) << "the token counts what was awarded";
}

TEST_F(LiveWritesTest, ATransferIsHeardByBothOfTheRecipientsClientsAndTheSender)
{
    devbackend::standInSetWalletBalance(server->store(), bob.userId, QStringLiteral("credits"), 50);
    bobsDesk.settle();
    ASSERT_EQ(call(bob, "POST", QStringLiteral("/api/v1/wallet/transfers"),
                   Json{{"recipient_user_id", ada.userId.toStdString()}, {"currency", "credits"}, {"amount", 20},
                        {"team_id", workspace.toStdString()}, {"idempotency_key", "transfer-1"}}).status, 200);
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop, &bobsDesk})
        EXPECT_TRUE(heard(*socket, "wallet.changed"));
}

TEST_F(LiveWritesTest, PostsAndCommentsReachBothClientsOfTheWorkspacesPeople)
{
    const std::string topic = "community:" + workspace.toStdString();
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop}) {
        socket->send(Json{{"op", "sub"}, {"topics", Json::array({topic})}});
        const std::optional<Json> subscribed = socket->next(QStringLiteral("subscribed"));
        ASSERT_TRUE(subscribed);
        ASSERT_TRUE((*subscribed)["denied"].empty());
    }
    const HttpResult post = call(bob, "POST", QStringLiteral("/api/v1/community/posts"),
                                 Json{{"title", "Launch notes"}, {"content", "Out today"}, {"team_id", workspace.toStdString()}});
    ASSERT_EQ(post.status / 100, 2) << post.body.toStdString();
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop})
        EXPECT_TRUE(heard(*socket, "community.post"));
    const std::string postId = post.json().contains("post") ? post.json()["post"]["id"].get<std::string>()
                                                            : post.json()["id"].get<std::string>();
    ASSERT_EQ(call(bob, "POST", QStringLiteral("/api/v1/community/posts/%1/comments").arg(QString::fromStdString(postId)),
                   Json{{"body", "Nice"}}).status / 100, 2);
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop})
        EXPECT_TRUE(heard(*socket, "community.post"));
    // An edit makes the feed read the post again.
    ASSERT_EQ(call(bob, "PATCH", QStringLiteral("/api/v1/community/posts/%1").arg(QString::fromStdString(postId)),
                   Json{{"title", "Launch notes, final"}}).status, 200);
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop}) {
        const std::optional<Json> edited = heard(*socket, "community.post");
        ASSERT_TRUE(edited);
        EXPECT_EQ((*edited)["post_id"], postId);
        EXPECT_NE((*edited).value("action", std::string()), "engaged");
    }
}

TEST_F(LiveWritesTest, WorkspaceWritesMakeEveryMembersTeamsListReadAgain)
{
    const DevBackendAccount outsider = server.createAccount(QStringLiteral("out@example.com"), QStringLiteral("Out"));
    struct Switch
    {
        QByteArray method;
        QString path;
        Json body;
    };
    const Switch switches[] = {
        {"PATCH", QStringLiteral("/api/v1/teams/%1/modules/dashboard").arg(workspace), Json{{"enabled", true}}},
        {"PATCH", QStringLiteral("/api/v1/teams/%1/build-channel").arg(workspace), Json{{"channel", "beta"}}},
        {"PATCH", QStringLiteral("/api/v1/teams/%1").arg(workspace), Json{{"name", "Acme Labs"}}},
        {"PATCH", QStringLiteral("/api/v1/teams/%1/new-member-history").arg(workspace), Json{{"enabled", false}}},
        {"DELETE", QStringLiteral("/api/v1/teams/%1").arg(workspace), Json::object()},
    };
    for (const Switch& change : switches) {
        ASSERT_EQ(call(bob, change.method, change.path, change.body).status, 200) << change.path.toStdString();
        // Each member hears it naming themselves: that is what reads their teams list again.
        for (GatewayProbe* socket : {&adasDesk, &adasLaptop}) {
            const std::optional<Json> data = heard(*socket, "team.member");
            ASSERT_TRUE(data) << change.path.toStdString();
            EXPECT_EQ((*data)["user_id"], ada.userId.toStdString());
            EXPECT_EQ((*data)["team_id"], workspace.toStdString());
        }
        const std::optional<Json> bobs = heard(bobsDesk, "team.member");
        ASSERT_TRUE(bobs);
        EXPECT_EQ((*bobs)["user_id"], bob.userId.toStdString());
    }
    EXPECT_TRUE(server->store().inboxAfter(outsider.userId, 0, 0, 1000).isEmpty());

    // A new workspace reaches its maker's other clients.
    const HttpResult made = call(ada, "POST", QStringLiteral("/api/v1/teams"), Json{{"name", "Side project"}});
    ASSERT_EQ(made.status, 201);
    for (GatewayProbe* socket : {&adasDesk, &adasLaptop}) {
        const std::optional<Json> data = heard(*socket, "team.member");
        ASSERT_TRUE(data);
        EXPECT_EQ((*data)["team_id"], made.json()["id"]);
    }
    EXPECT_FALSE(heard(bobsDesk, "team.member"));
}

TEST_F(LiveWritesTest, AnInviteesAnswerReachesTheOrganiserAndTheInviteesOtherClient)
{
    const HttpResult booked = call(bob, "POST", QStringLiteral("/api/v1/meetings"),
                                   Json{{"title", "Planning"}, {"start_at", "2099-04-01T10:00:00Z"},
                                        {"end_at", "2099-04-01T11:00:00Z"},
                                        {"participant_ids", Json::array({ada.userId.toStdString()})},
                                        {"invite_room_members", false}});
    ASSERT_EQ(booked.status, 201) << booked.body.toStdString();
    const std::string id = booked.json()["meeting"]["id"];
    const QString range = QStringLiteral("/api/v1/calendar/entries?from=2099-04-01T00:00:00Z&until=2099-04-02T00:00:00Z");
    const auto entryOf = [&](const DevBackendAccount& who) {
        const HttpResult answer = call(who, "GET", range, Json());
        EXPECT_EQ(answer.status, 200);
        for (const Json& item : answer.json().value("items", Json::array()))
            if (item.value("id", std::string()) == id)
                return item;
        return Json();
    };
    for (const char* response : {"yes", "maybe", "no"}) {
        for (GatewayProbe* socket : {&adasLaptop, &bobsDesk})
            socket->settle();
        ASSERT_EQ(call(ada, "POST", QStringLiteral("/api/v1/meetings/%1/respond").arg(QString::fromStdString(id)),
                       Json{{"response", response}}).status, 200) << response;
        // Unasked: Ada's other client and the organiser each hear the meeting changed, within 2 s.
        for (GatewayProbe* socket : {&adasLaptop, &bobsDesk}) {
            const std::optional<Json> meeting = heard(*socket, "meetings.meeting");
            ASSERT_TRUE(meeting) << response;
            EXPECT_EQ((*meeting)["id"], id) << response;
        }
        // And what they read again on it carries the answer.
        const Json organisers = entryOf(bob);
        Json adas;
        for (const Json& person : organisers.value("people", Json::array()))
            if (person.value("user_id", std::string()) == ada.userId.toStdString())
                adas = person;
        EXPECT_EQ(adas["response"], response);
        // The organiser's own "yes" counts beside Ada's.
        EXPECT_EQ(organisers["response_counts"][response], std::string(response) == "yes" ? 2 : 1) << response;
        EXPECT_EQ(entryOf(ada)["my_response"], response);
    }
}

// Writes that change what other clients show tell exactly the people concerned: the others in a
// call hear who joined, left and whose device rings; a room's people hear its computer start and
// the room go; a person's own other clients hear a room come back to their list. Someone outside
// hears none of it, and a write that changes nothing tells nobody and is not held against the route.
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

// A mute in a call reaches the others in it; the same mute sent again (a retry whose answer was
// lost while the service was away) changed nothing, and someone outside the call tells nobody.
TEST_F(WriteAudienceTest, AMuteReachesTheOthersInTheCallAndTheSameMuteAgainChangesNothing)
{
    ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/calls/c2"),
                   Json{{"chat_id", room.toStdString()}, {"callee_ids", {ben.userId.toStdString()}}, {"media", "voice"}})
                  .status,
              200);
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/c2/join")).status, 200);
    const auto mutedHeard = [this](const DevBackendAccount& who, const DevBackendAccount& of) -> Json {
        const QList<Json> sessions = inbox(who, "calls.session");
        if (sessions.isEmpty())
            return Json();
        for (const Json& row : sessions.last()["participants"])
            if (row.value("user_id", std::string()) == of.userId.toStdString())
                return row.value("is_muted", Json());
        return Json();
    };
    const auto mute = [this](const DevBackendAccount& who, const char* callId, bool muted) {
        return call(who, "POST", QStringLiteral("/api/v1/calls/mute"), Json{{"session_id", callId}, {"is_muted", muted}}).status;
    };
    for (const bool muted : {true, false}) {
        const qsizetype anasBefore = inbox(ana, "calls.session").size();
        ASSERT_EQ(mute(ben, "c2", muted), 200) << muted;
        EXPECT_GT(lastRequest().told, 0) << muted;
        EXPECT_EQ(mutedHeard(ana, ben), Json(muted)) << muted;
        // Ben's own view holds his mute already.
        EXPECT_EQ(inbox(ana, "calls.session").size(), anasBefore + 1) << muted;
        const qsizetype told = server->contract().events().size();
        ASSERT_EQ(mute(ben, "c2", muted), 200) << muted;
        EXPECT_EQ(server->contract().events().size(), told) << muted;
        EXPECT_FALSE(lastRequest().untoldWrite()) << muted;
    }
    // Someone not in the call, and an unknown call: nothing kept, nobody told, nothing held against it.
    for (const auto& [who, callId] : {std::pair{&cy, "c2"}, std::pair{&ana, "nope"}}) {
        const qsizetype told = server->contract().events().size();
        ASSERT_EQ(mute(*who, callId, true), 200) << callId;
        EXPECT_EQ(server->contract().events().size(), told) << callId;
        EXPECT_FALSE(lastRequest().untoldWrite()) << callId;
    }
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

TEST_F(WriteAudienceTest, ASeatChangeReachesThePersonsOtherClientsOnly)
{
    GatewayProbe bensLaptop;
    connectInbox(bensLaptop, ben);
    ASSERT_EQ(call(ben, "PATCH", QStringLiteral("/api/v1/chats/%1/settings").arg(room), Json{{"is_muted", true}}).status, 200);
    const std::optional<Json> muted = heard(bensLaptop, "chat.participant");
    ASSERT_TRUE(muted);
    EXPECT_EQ((*muted)["chat_id"], room.toStdString());
    EXPECT_EQ((*muted)["is_muted"], true);
    EXPECT_TRUE(inbox(ana, "chat.participant").isEmpty());
    EXPECT_FALSE(lastRequest().untoldWrite());
}

TEST_F(WriteAudienceTest, ACaptureStartTellsThoseWhoMayRecordTheMeetingAndNoOneElse)
{
    GatewayProbe bensLaptop;
    connectInbox(bensLaptop, ben);
    const Json start{{"kind", "call"}, {"capture_key", "k1"}, {"title", "Standup"}, {"room_id", room.toStdString()},
                     {"meeting_link", "https://meet.example/abc"}};
    // A dry run keeps nothing and tells no one, without being held against the route.
    const qsizetype before = server->contract().events().size();
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/meetings/captures?dry_run=true"), start).status, 200);
    EXPECT_EQ(server->contract().events().size(), before);
    EXPECT_FALSE(lastRequest().untoldWrite());

    // In the meeting's room: Ben may record it too and hears of it; Cy, outside, and Ana do not.
    const HttpResult started = call(ana, "POST", QStringLiteral("/api/v1/meetings/captures"), start);
    ASSERT_EQ(started.status, 200);
    const std::optional<Json> heardStart = heard(bensLaptop, "meeting.capture.started");
    ASSERT_TRUE(heardStart);
    EXPECT_EQ((*heardStart)["session_id"], started.json()["session_id"]);
    EXPECT_TRUE(inbox(cy, "meeting.capture.started").isEmpty());
    EXPECT_TRUE(inbox(ana, "meeting.capture.started").isEmpty());
    // The same capture asked again tells nobody twice.
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/meetings/captures"), start).status, 200);
    EXPECT_EQ(inbox(ben, "meeting.capture.started").size(), 1);
    EXPECT_FALSE(lastRequest().untoldWrite());
    // Ben joins the recording: nobody is left who does not record it.
    Json bensStart = start;
    bensStart["capture_key"] = "k2";
    EXPECT_EQ(call(ben, "POST", QStringLiteral("/api/v1/meetings/captures"), bensStart).json().value("joined", false), true);
    EXPECT_TRUE(inbox(ana, "meeting.capture.started").isEmpty());

    // A meeting without a room: its workspace's people hear it, and the recorder's own clients
    // list the room made for the notes.
    const QString workspace = server->createTeam(QStringLiteral("Ops"), QStringLiteral("company"), ana.userId);
    server->store().setTeamMember(workspace, cy.userId, QStringLiteral("member"), 0);
    const HttpResult solo = call(ana, "POST", QStringLiteral("/api/v1/meetings/captures"),
                                 Json{{"kind", "in_person"}, {"capture_key", "k3"}, {"workspace_id", workspace.toStdString()}});
    ASSERT_EQ(solo.status, 200);
    EXPECT_EQ(inbox(cy, "meeting.capture.started").size(), 1);
    EXPECT_EQ(inbox(ben, "meeting.capture.started").size(), 1);
    const QList<Json> rooms = inbox(ana, "chat.room");
    ASSERT_EQ(rooms.size(), 1);
    EXPECT_EQ(rooms.first()["chat_id"], solo.json()["room_id"]);
}

TEST_F(WriteAudienceTest, ASpeakerNamedTellsTheCallsPeopleAndAnOutsiderMayNotName)
{
    server->store().setMetaJson(QStringLiteral("call:c9"), Json{{"answer", {{"pk", "pk9"}, {"chat_room_id", room.toStdString()}}}});
    server->store().setMetaJson(QStringLiteral("call_ids"), Json::array({"c9"}));
    const Json transcript{{"lines", Json::array({Json{{"seq", 1}, {"said", "hi"}, {"speaker", "Speaker A"}}})}};
    server->store().setMetaJson(QStringLiteral("call_transcript:c9"), transcript);
    GatewayProbe anasDesk;
    connectInbox(anasDesk, ana);

    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/pk9/speakers/rename"),
                   Json{{"speaker", "Speaker A"}, {"name", "Ana"}})
                  .status,
              200);
    const std::optional<Json> updated = heard(anasDesk, "meeting.transcript.updated");
    ASSERT_TRUE(updated);
    EXPECT_EQ((*updated)["session_id"], "c9");
    EXPECT_EQ(inbox(ben, "meeting.transcript.updated").size(), 1);
    EXPECT_TRUE(inbox(cy, "meeting.transcript.updated").isEmpty());

    // Cy was never in the call: refused as if there were none, and the lines keep their name.
    EXPECT_EQ(call(cy, "POST", QStringLiteral("/api/v1/calls/pk9/speakers/rename"), Json{{"speaker", "Ana"}, {"name", "Cy"}})
                  .status,
              404);
    EXPECT_EQ(server->store().metaJson(QStringLiteral("call_transcript:c9"), Json())["lines"][0]["speaker"], "Ana");
    EXPECT_EQ(inbox(ana, "meeting.transcript.updated").size(), 1);

    // A finished transcript kept as a workspace document: its readers hear it change, and only
    // they may name its voices.
    const QString workspace = server->createTeam(QStringLiteral("Ops"), QStringLiteral("company"), ana.userId);
    server->store().setTeamMember(workspace, ben.userId, QStringLiteral("member"), 0);
    devbackend::documentRoutesWrite(server->store(), Json{{"id", "doc-t"}, {"content", "Speaker B: ready"},
                                                          {"team_id", workspace.toStdString()}});
    server->store().setMeta(QStringLiteral("call_transcript_document:pk7"), QStringLiteral("doc-t"));
    EXPECT_EQ(call(cy, "POST", QStringLiteral("/api/v1/calls/pk7/speakers/rename"), Json{{"speaker", "Speaker B"}, {"name", "Cy"}})
                  .status,
              404);
    EXPECT_TRUE(inbox(ana, "documents.changed").isEmpty());
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/pk7/speakers/rename"), Json{{"speaker", "Speaker B"}, {"name", "Noor"}})
                  .status,
              200);
    ASSERT_EQ(inbox(ana, "documents.changed").size(), 1);
    EXPECT_EQ(inbox(ana, "documents.changed").first()["document_id"], "doc-t");
    EXPECT_TRUE(inbox(cy, "documents.changed").isEmpty());
    EXPECT_EQ((*devbackend::documentRoutesRead(server->store(), QStringLiteral("doc-t")))["content"], "Noor: ready");
}

TEST_F(WriteAudienceTest, ATasksRoomAndThreadsReachTheirOwnPeopleOnly)
{
    const HttpResult opened = call(ana, "POST", QStringLiteral("/api/v1/chat/task-room"), Json{{"task_id", "t1"}});
    ASSERT_EQ(opened.status, 200);
    const std::string taskRoom = opened.json()["room_id"].get<std::string>();
    ASSERT_EQ(inbox(ana, "chat.room").size(), 1);
    EXPECT_EQ(inbox(ana, "chat.room").first()["chat_id"], taskRoom);
    // Opened again, the room is there already: nobody hears of it twice.
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/chat/task-room"), Json{{"task_id", "t1"}}).status, 200);
    EXPECT_EQ(inbox(ana, "chat.room").size(), 1);
    EXPECT_FALSE(lastRequest().untoldWrite());

    server->store().addParticipant(QString::fromStdString(taskRoom), ben.userId, QStringLiteral("member"), 0);
    GatewayProbe bensLaptop;
    connectInbox(bensLaptop, ben);
    const HttpResult thread = call(ana, "POST", QStringLiteral("/api/v1/chat/task-thread"), Json{{"task_id", "t1"}, {"name", "Plan"}});
    ASSERT_EQ(thread.status, 200);
    const std::optional<Json> listed = heard(bensLaptop, "chat.room");
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["chat_id"], thread.json()["thread"]["id"]);
    EXPECT_TRUE(inbox(cy, "chat.room").isEmpty());

    // A private thread stays with its maker.
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/chat/task-thread"), Json{{"task_id", "t1"}, {"private", true}}).status, 200);
    EXPECT_EQ(inbox(ben, "chat.room").size(), 1);
    EXPECT_EQ(inbox(ana, "chat.room").size(), 3);
}

TEST_F(WriteAudienceTest, ARepeatedStatusOrTrackerHeartbeatChangesNothingToTell)
{
    struct Repeat
    {
        QByteArray method;
        QString path;
        Json body;
    };
    const Repeat repeats[] = {
        {"PUT", QStringLiteral("/api/v1/presence/status"), Json{{"status", "busy"}}},
        {"POST", QStringLiteral("/api/v1/time-entries/activity"), Json{{"device_id", "d1"}, {"running", true}, {"blocks", Json::array()}}},
    };
    for (const Repeat& repeat : repeats) {
        // The first write changes what others see and tells them.
        const qsizetype before = server->contract().events().size();
        ASSERT_EQ(call(ana, repeat.method, repeat.path, repeat.body).status, 200) << repeat.path.toStdString();
        EXPECT_GT(server->contract().events().size(), before) << repeat.path.toStdString();
        EXPECT_GT(lastRequest().told, 0) << repeat.path.toStdString();
        // The same again changes nothing: no event, and not held against the route.
        const qsizetype told = server->contract().events().size();
        ASSERT_EQ(call(ana, repeat.method, repeat.path, repeat.body).status, 200) << repeat.path.toStdString();
        EXPECT_EQ(server->contract().events().size(), told) << repeat.path.toStdString();
        EXPECT_FALSE(lastRequest().untoldWrite()) << repeat.path.toStdString();
    }
}

} // namespace
} // namespace tolvik::test
