#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "dev_backend.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QUrl>

namespace tolvik::test {

// Meetings as two people use them over the stand-in: a meeting's call is a call like any other
// (its people in it, its media admitted, its moves answered), links name the stand-in's own
// address, and what a booking or a recording makes is there for both sides.
class MeetingCallRoutesTest : public ::testing::Test
{
protected:
    MeetingCallRoutesTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        ben = server.createAccount(QStringLiteral("ben@example.com"), QStringLiteral("Ben"));
        cy = server.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ana.userId,
                                  {ana.userId, ben.userId});
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    Json book(const DevBackendAccount& who, const QString& roomId, const QString& title = QStringLiteral("Sync"))
    {
        const HttpResult booked = call(who, "POST", QStringLiteral("/api/v1/scheduled-calls/"),
                                       Json{{"chat_room_id", roomId.toStdString()},
                                            {"title", title.toStdString()},
                                            {"scheduled_start_at", "2030-05-01T10:00:00Z"},
                                            {"participants", {ana.userId.toStdString(), ben.userId.toStdString()}},
                                            {"invite_emails", Json::array()}});
        EXPECT_EQ(booked.status, 201) << booked.body.toStdString();
        return booked.json();
    }
    // The user's inbox event types since the last look.
    QStringList newEvents(const DevBackendAccount& who)
    {
        QStringList types;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000))
            types << QString::fromStdString(entry["type"].get<std::string>());
        const QStringList fresh = types.mid(_seen.value(who.userId));
        _seen.insert(who.userId, types.size());
        return fresh;
    }
    Json callState(const DevBackendAccount& who, const QString& sessionId)
    {
        const HttpResult state = call(who, "GET", QStringLiteral("/api/v1/calls/call-state?session=") + sessionId);
        EXPECT_EQ(state.status, 200) << state.body.toStdString();
        return state.json();
    }
    static QString attendance(const Json& state, const QString& userId)
    {
        for (const Json& row : state.value("participants", Json::array()))
            if (row.value("user_id", std::string()) == userId.toStdString())
                return QString::fromStdString(row.value("attendance_status", std::string()));
        return QString();
    }
    // The meeting's card in its room: its "meeting_status" and whether its call is settled.
    QString meetingCard(const QString& meetingId)
    {
        for (const Json& row : server->roomMessages(room)) {
            const Json facts = row.value("ai_context", Json::object());
            if (facts.is_object() && facts.value("scheduled_call_id", std::string()) == meetingId.toStdString())
                return QString::fromStdString(facts.value("meeting_status", std::string()))
                       + (facts.value("call_settled", false) ? QStringLiteral(" settled") : QString());
        }
        return QStringLiteral("none");
    }
    static QString token(const Json& answer)
    {
        return QString::fromStdString(answer.value("media", Json::object()).value("token", std::string()));
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, ben, cy;
    QString room;
    QHash<QString, qsizetype> _seen;
};

TEST_F(MeetingCallRoutesTest, AMeetingsCallRunsFromStartThroughJoinByCodeToItsEnd)
{
    const Json meeting = book(ana, room);
    const QString id = QString::fromStdString(meeting["id"].get<std::string>());
    const QString code = QString::fromStdString(meeting["meeting_code"].get<std::string>());

    const HttpResult started = call(ana, "POST", QStringLiteral("/api/v1/scheduled-calls/") + id + QStringLiteral("/start"));
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    const Json session = started.json()["call_session"];
    const QString sessionId = QString::fromStdString(session["session_id"].get<std::string>());
    EXPECT_TRUE(server->admitMediaToken(token(session))) << "the starter is in the call";

    newEvents(ana);
    const HttpResult joined = call(ben, "POST", QStringLiteral("/api/v1/scheduled-calls/meetings/") + code + QStringLiteral("/join"));
    ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
    EXPECT_EQ(joined.json()["session_id"], sessionId.toStdString());
    EXPECT_TRUE(server->admitMediaToken(token(joined.json()))) << "who joined by code is in the call";
    EXPECT_TRUE(newEvents(ana).contains(QStringLiteral("calls.session"))) << "the host hears the roster change";
    EXPECT_EQ(meetingCard(id), QStringLiteral("started")) << "the meeting's card follows its call";

    // Every read and move of a call answers for it.
    const Json state = callState(ben, sessionId);
    EXPECT_EQ(attendance(state, ana.userId), QStringLiteral("joined"));
    EXPECT_EQ(attendance(state, ben.userId), QStringLiteral("joined"));
    const HttpResult record = call(ben, "GET", QStringLiteral("/api/v1/calls/") + sessionId);
    ASSERT_EQ(record.status, 200);
    EXPECT_EQ(record.json()["meeting"]["id"], meeting["id"]) << "the call names its meeting";
    EXPECT_EQ(record.json()["meeting"]["title"], "Sync");
    EXPECT_EQ(record.json()["meeting"]["meeting_link"], meeting["meeting_link"]);
    EXPECT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/") + sessionId + QStringLiteral("/media-joined"),
                   Json{{"device_id", "a1"}}).status, 200);
    EXPECT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/") + sessionId + QStringLiteral("/token")).status, 200);
    EXPECT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/") + sessionId + QStringLiteral("/hold?held=true")).status, 200);
    const HttpResult mine = call(ben, "GET", QStringLiteral("/api/v1/calls/mine/joined"));
    ASSERT_EQ(mine.status, 200);
    ASSERT_EQ(mine.json().size(), 1u);
    EXPECT_EQ(mine.json()[0]["other_active_count"], 1);
    const HttpResult live = call(ben, "GET", QStringLiteral("/api/v1/calls/live?chat_ids=") + room);
    EXPECT_TRUE(live.json().contains(room.toStdString())) << live.body.toStdString();

    // Ben leaves, Ana ends it: both told, nobody admitted any more, and the stand-in keeps answering.
    ASSERT_EQ(call(ben, "POST", QStringLiteral("/api/v1/calls/") + sessionId + QStringLiteral("/leave")).status, 200);
    EXPECT_FALSE(server->admitMediaToken(token(joined.json())));
    newEvents(ben);
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/calls/") + sessionId + QStringLiteral("/end")).status, 200);
    EXPECT_TRUE(newEvents(ben).contains(QStringLiteral("calls.ended")));
    EXPECT_FALSE(server->admitMediaToken(token(session)));
    EXPECT_EQ(callState(ana, sessionId)["status"], "ended");
    EXPECT_EQ(meetingCard(id), QStringLiteral("ended settled")) << "an ended meeting's card no longer offers to start";
    EXPECT_EQ(call(ana, "GET", QStringLiteral("/api/v1/call_history/list")).status, 200);

    // The meeting's next join after its call ended starts a new call instead of handing out the old one.
    const HttpResult again = call(ben, "POST", QStringLiteral("/api/v1/scheduled-calls/meetings/") + code + QStringLiteral("/join"));
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_NE(again.json()["session_id"], sessionId.toStdString());
    EXPECT_TRUE(server->admitMediaToken(token(again.json())));
}

TEST_F(MeetingCallRoutesTest, AGuestLetInFromTheLobbyIsInTheCallAndOnlyThen)
{
    const Json meeting = book(ana, room);
    const QString code = QString::fromStdString(meeting["meeting_code"].get<std::string>());
    const QString join = QStringLiteral("/api/v1/scheduled-calls/meetings/") + code + QStringLiteral("/join");

    // Cy, outside the room, comes first: the call opens for the lobby only, nobody in it.
    const HttpResult waiting = call(cy, "POST", join);
    ASSERT_EQ(waiting.status, 200) << waiting.body.toStdString();
    ASSERT_EQ(waiting.json()["status"], "pending");
    const QString requestId = QString::fromStdString(waiting.json()["request_id"].get<std::string>());
    EXPECT_TRUE(newEvents(ana).contains(QStringLiteral("calls.knock"))) << "the room hears the knock";

    // The host joins with the guest waiting; the call and its knocks answer her.
    const HttpResult host = call(ana, "POST", join);
    ASSERT_EQ(host.status, 200) << host.body.toStdString();
    const QString sessionId = QString::fromStdString(host.json()["session_id"].get<std::string>());
    EXPECT_TRUE(server->admitMediaToken(token(host.json())));
    EXPECT_EQ(attendance(callState(ana, sessionId), cy.userId), QString()) << "the guest is not in before she is let in";
    EXPECT_EQ(call(cy, "POST", QStringLiteral("/api/v1/calls/") + sessionId + QStringLiteral("/leave")).status, 403);
    const HttpResult pending = call(ana, "GET", QStringLiteral("/api/v1/scheduled-calls/join-requests/pending?session_id=") + sessionId);
    ASSERT_EQ(pending.status, 200) << pending.body.toStdString();
    ASSERT_EQ(pending.json()["requests"].size(), 1u);

    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/scheduled-calls/join-requests/") + requestId + QStringLiteral("/approve")).status,
              200);
    const HttpResult admitted = call(cy, "POST", join);
    ASSERT_EQ(admitted.status, 200) << admitted.body.toStdString();
    EXPECT_EQ(admitted.json()["session_id"], sessionId.toStdString());
    EXPECT_TRUE(server->admitMediaToken(token(admitted.json())));
    EXPECT_EQ(attendance(callState(ana, sessionId), cy.userId), QStringLiteral("joined"));
    EXPECT_EQ(call(cy, "GET", QStringLiteral("/api/v1/calls/") + sessionId).status, 200);
    EXPECT_EQ(call(cy, "POST", QStringLiteral("/api/v1/calls/") + sessionId + QStringLiteral("/leave")).status, 200);
    EXPECT_FALSE(server->admitMediaToken(token(admitted.json())));
}

TEST_F(MeetingCallRoutesTest, ANewMeetingRoomHoldsTheMeetingForEveryoneInvited)
{
    newEvents(ben);
    const Json meeting = book(ana, QString(), QStringLiteral("Design crit"));
    const QString roomId = QString::fromStdString(meeting.value("chat_room_id", std::string()));
    ASSERT_FALSE(roomId.isEmpty());
    EXPECT_NE(roomId, room);
    ASSERT_TRUE(server->store().room(roomId));
    EXPECT_EQ(server->store().room(roomId)->name, QStringLiteral("Design crit"));
    EXPECT_TRUE(server->store().isParticipant(roomId, ana.userId));
    EXPECT_TRUE(server->store().isParticipant(roomId, ben.userId));
    EXPECT_FALSE(server->store().isParticipant(roomId, cy.userId));

    // Ben hears the meeting and its post in the new room; both read it there.
    const QStringList told = newEvents(ben);
    EXPECT_TRUE(told.contains(QStringLiteral("meetings.meeting"))) << told.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("chat.message"))) << told.join(QLatin1Char(' ')).toStdString();
    for (const DevBackendAccount* who : {&ana, &ben}) {
        const HttpResult listed = call(*who, "GET", QStringLiteral("/api/v1/scheduled-calls/?chat_room_id=") + roomId);
        ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
        ASSERT_EQ(listed.json().size(), 1u);
        EXPECT_EQ(listed.json()[0]["id"], meeting["id"]);
    }
    const QList<Json> posted = server->store().roomMessages(roomId, 0, 0, 10, true);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first()["message_type"], "call");
    EXPECT_EQ(posted.first()["ai_context"]["scheduled_call_id"], meeting["id"]);
    EXPECT_EQ(posted.first()["ai_context"]["is_scheduled_meeting"], true);

    // An address invited with the booking is among the meeting's invitations as sent.
    const HttpResult invited = call(ana, "POST", QStringLiteral("/api/v1/scheduled-calls/"),
                                    Json{{"chat_room_id", room.toStdString()},
                                         {"title", "Review"},
                                         {"scheduled_start_at", "2030-05-01T11:00:00Z"},
                                         {"invite_emails", {"guest@example.com"}}});
    ASSERT_EQ(invited.status, 201) << invited.body.toStdString();
    ASSERT_EQ(invited.json()["invites"].size(), 1u);
    EXPECT_EQ(invited.json()["invites"][0]["email"], "guest@example.com");
    EXPECT_EQ(invited.json()["invites"][0]["state"], "sent");

    // Its link is on the stand-in's own address, which the app knows for its own.
    const QUrl link(QString::fromStdString(meeting["meeting_link"].get<std::string>()));
    EXPECT_EQ(link.host(), server.baseUrl().host());
    EXPECT_EQ(link.port(), server.baseUrl().port());
    EXPECT_EQ(link.path(), QStringLiteral("/meet/") + QString::fromStdString(meeting["meeting_code"].get<std::string>()));
}

TEST_F(MeetingCallRoutesTest, UndoingABookedProposalTakesBackItsMeeting)
{
    const HttpResult proposed = call(ana, "POST", QStringLiteral("/api/v1/meetings/proposals"),
                                     Json{{"title", "Roadmap"}, {"room_id", room.toStdString()}, {"reschedule_meeting_id", nullptr}});
    ASSERT_EQ(proposed.status, 201) << proposed.body.toStdString();
    const QString proposal = QString::fromStdString(proposed.json()["proposal_id"].get<std::string>());
    const QString base = QStringLiteral("/api/v1/meetings/proposals/") + proposal;
    const HttpResult booked = call(ben, "POST", base + QStringLiteral("/book"),
                                   Json{{"start_at", "2030-05-02T10:00:00Z"}, {"duration_minutes", 30}});
    ASSERT_EQ(booked.status, 200) << booked.body.toStdString();
    const auto upcoming = [&] {
        return call(ana, "GET", QStringLiteral("/api/v1/scheduled-calls/?chat_room_id=") + room + QStringLiteral("&upcoming_only=true"))
            .json();
    };
    ASSERT_EQ(upcoming().size(), 1u);
    newEvents(ana);
    ASSERT_EQ(call(ben, "POST", base + QStringLiteral("/restore"), Json::object()).status, 200);
    EXPECT_EQ(upcoming(), Json::array()) << "no meeting of the booking remains";
    EXPECT_TRUE(newEvents(ana).contains(QStringLiteral("meetings.meeting"))) << "the room hears the meeting go";
    // The card is open again and can be booked once more.
    EXPECT_EQ(call(ben, "POST", base + QStringLiteral("/book"), Json{{"start_at", "2030-05-03T10:00:00Z"}}).status, 200);
    EXPECT_EQ(upcoming().size(), 1u);
}

TEST_F(MeetingCallRoutesTest, AFinishedRecordingIsInItsNewRoomAndTheWorkspacesLibrary)
{
    const QString team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    const HttpResult started = call(ana, "POST", QStringLiteral("/api/v1/meetings/captures"),
                                    Json{{"kind", "in_person"}, {"capture_key", "k1"}, {"title", "Hallway chat"},
                                         {"started_at", "2030-05-01T10:00:00Z"}, {"workspace_id", team.toStdString()},
                                         {"room_id", nullptr}, {"people", Json::array()}});
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    const Json answer = started.json();
    ASSERT_TRUE(answer["room_id"].is_string()) << "its notes go to a new room";
    const QString roomId = QString::fromStdString(answer["room_id"].get<std::string>());
    EXPECT_EQ(server->store().room(roomId)->name, QStringLiteral("Hallway chat"));
    EXPECT_TRUE(server->store().isParticipant(roomId, ana.userId));
    const QString sessionId = QString::fromStdString(answer["session_id"].get<std::string>());
    const QString captureId = QString::fromStdString(answer["capture_id"].get<std::string>());
    const QString sessionPath = QStringLiteral("/api/v1/meetings/captures/") + sessionId;

    // Each stored track counts on the capture; a refused PUT counts nothing.
    const HttpResult uploads = call(ana, "POST", sessionPath + QStringLiteral("/uploads"), Json{{"capture_id", captureId.toStdString()}});
    ASSERT_EQ(uploads.status, 200) << uploads.body.toStdString();
    const auto uploaded = [&] {
        const Json session = server->store().metaJson(QStringLiteral("meeting_capture_session:") + sessionId, Json());
        return session["captures"][0]["uploaded"];
    };
    const Json targets = uploads.json()["upload"];
    ASSERT_EQ(targets.size(), 2u);
    for (const Json& target : targets) {
        const QUrl url(QString::fromStdString(target["url"].get<std::string>()));
        QUrl forged = url;
        forged.setQuery(QStringLiteral("token=forged"));
        EXPECT_EQ(http.send("PUT", forged.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), "x").status, 400);
        const HttpResult put = http.send("PUT", url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority), "OggS audio");
        EXPECT_EQ(put.status, 200) << put.body.toStdString();
    }
    EXPECT_EQ(uploaded(), Json::array({"mic", "system"}));

    newEvents(ana);
    const HttpResult finished = call(ana, "POST", sessionPath + QStringLiteral("/finish"),
                                     Json{{"capture_id", captureId.toStdString()}, {"tracks", {"mic", "system"}}});
    ASSERT_EQ(finished.status, 200) << finished.body.toStdString();
    EXPECT_TRUE(newEvents(ana).contains(QStringLiteral("library.changed")));
    const HttpResult listed = call(ana, "GET", QStringLiteral("/api/v1/library/tree?parent_id=section:meetings&team_id=") + team);
    ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
    const Json items = listed.json()["data"]["items"];
    ASSERT_EQ(items.size(), 1u) << listed.body.toStdString();
    EXPECT_EQ(items[0]["session_id"], sessionId.toStdString());
    EXPECT_EQ(items[0]["room_id"], roomId.toStdString());
    EXPECT_EQ(items[0]["source"], "in_person");
    EXPECT_EQ(items[0]["title"], "Hallway chat");
    const QList<Json> card = server->store().roomMessages(roomId, 0, 0, 10, true);
    ASSERT_EQ(card.size(), 1);
    EXPECT_EQ(card.first()["message_type"], "call");
    EXPECT_EQ(card.first()["metadata"]["session_pk"], sessionId.toStdString());

    // A finish repeated after a lost answer files nothing twice.
    call(ana, "POST", sessionPath + QStringLiteral("/finish"), Json{{"capture_id", captureId.toStdString()}});
    EXPECT_EQ(call(ana, "GET", QStringLiteral("/api/v1/library/tree?parent_id=section:meetings&team_id=") + team)
                  .json()["data"]["items"].size(),
              1u);
}

} // namespace tolvik::test
