#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "agents/demo_agent_script.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

QString ownAssistantText(const Json& value, const char* key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The demo workspace: the demo user asks their own assistant in General (by mention) and in its
// home room (the assistant bar's road); Ada shares General.
class OwnAssistantScriptTest : public ::testing::Test
{
protected:
    OwnAssistantScriptTest()
    {
        seeded = server->seedDemo(QStringLiteral("demo-pass-own-assistant"));
        token = server->signIn(seeded.demoUserId);
        for (const auto& room : server->store().roomsOfUser(seeded.demoUserId)) {
            if (room.name == QLatin1String("General"))
                general = room.id;
            if (room.name == QLatin1String("Agent desk"))
                desk = room.id;
        }
        if (const auto ada = server->store().userByEmail(QStringLiteral("ada@tolvik.local")))
            adaId = ada->id;
        const HttpResult home = http.get(
            QStringLiteral("/api/v1/chat/assistant-home?team_id=") + seeded.workspaceId, token);
        homeRoom = ownAssistantText(home.json(), "room_id");
        assistant = ownAssistantText(home.json()["metadata"]["assistant_home"], "primary_agent_actor_id");
    }

    void ask(const QString& roomId, const QString& id, const char* text, bool mention)
    {
        Json message{{"id", id.toStdString()}, {"room_id", roomId.toStdString()}, {"content", text},
                     {"message_type", "text"}};
        if (mention)
            message["mentions"] =
                Json::array({Json{{"user_id", assistant.toStdString()}, {"start", 0}, {"end", 18}}});
        server->chat().send(seeded.demoUserId, message, QString());
    }

    // "<type> <state or status>" of a user's inbox entries after the first `skip`.
    QStringList eventsOf(const QString& userId, qsizetype skip)
    {
        QStringList seen;
        const auto entries = server->store().inboxAfter(userId, 0, 0, 100000);
        for (qsizetype i = skip; i < entries.size(); ++i) {
            const Json& data = entries[i].second["data"];
            QString what = ownAssistantText(entries[i].second, "type");
            if (!ownAssistantText(data, "state").isEmpty())
                what += QLatin1Char(' ') + ownAssistantText(data, "state");
            if (!ownAssistantText(data, "generation_status").isEmpty())
                what += QLatin1Char(' ') + ownAssistantText(data, "generation_status");
            seen << what;
        }
        return seen;
    }

    qsizetype inboxSize(const QString& userId) { return server->store().inboxAfter(userId, 0, 0, 100000).size(); }

    Json replyTo(const QString& roomId, const QString& trigger)
    {
        for (const Json& row : server->roomMessages(roomId)) {
            const auto ai = row.find("ai_context");
            if (ownAssistantText(row, "sender_id") == assistant && ai != row.end() && ai->is_object()
                && ai->contains("agent") && ownAssistantText((*ai)["agent"], "trigger_message_id") == trigger)
                return row;
        }
        return Json();
    }

    QStringList mentionTitles(const char* q, const QString& roomId)
    {
        const HttpResult hits = http.postJson(
            QStringLiteral("/api/v1/search"),
            Json{{"q", q}, {"surface", "mention"}, {"room_id", roomId.toStdString()},
                 {"workspace_id", seeded.workspaceId.toStdString()}},
            token);
        QStringList titles;
        const Json answer = hits.json();
        for (const Json& item : answer["items"])
            titles << ownAssistantText(item, "title");
        return titles;
    }

    FakeClock clock;
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    devbackend::SeedSummary seeded;
    QString token;
    QString general;
    QString desk;
    QString adaId;
    QString homeRoom;
    QString assistant;
};

TEST_F(OwnAssistantScriptTest, AMentionInARoomAndAWordInTheHomeRoomEachGetAStreamedAnswer)
{
    ASSERT_FALSE(general.isEmpty());
    ASSERT_FALSE(homeRoom.isEmpty());
    ASSERT_FALSE(assistant.isEmpty());
    struct Case
    {
        const char* name;
        QString room;
        bool mention;
    };
    for (const Case& c : {Case{"mention in General", general, true}, Case{"home room, no mention", homeRoom, false}}) {
        SCOPED_TRACE(c.name);
        const QString trigger = QStringLiteral("ask-") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        const qsizetype seen = inboxSize(seeded.demoUserId);
        ask(c.room, trigger, "Demo User's Wendo where does the release stand?", c.mention);
        EXPECT_EQ(eventsOf(seeded.demoUserId, seen),
                  (QStringList{"chat.message", "chat.agent.turn accepted", "chat.message queued"}));
        clock.advanceMs(1500);
        const Json streaming = replyTo(c.room, trigger);
        EXPECT_EQ(ownAssistantText(streaming, "generation_status"), QStringLiteral("streaming"));
        EXPECT_EQ(ownAssistantText(streaming, "content"), QStringLiteral("Ship the release is in progress."));
        clock.advanceMs(1500);
        const Json done = replyTo(c.room, trigger);
        EXPECT_EQ(ownAssistantText(done, "generation_status"), QStringLiteral("complete"));
        // The answer grew from the first piece, and is read from the seeded tasks.
        EXPECT_EQ(ownAssistantText(done, "content"),
                  QStringLiteral("Ship the release is in progress. 1 open task under it: Sign off the checklist."));
        EXPECT_EQ(ownAssistantText(done, "sender_name"), QStringLiteral("Demo User's Wendo"));
        EXPECT_EQ(eventsOf(seeded.demoUserId, seen).mid(3),
                  (QStringList{"chat.message.updated streaming", "chat.message.updated complete",
                               "chat.agent.turn finished"}));
    }
}

// The answer names only the work everyone it reaches may read: a draft of the asker's is told in
// the home room, where only the asker reads it, and neither that draft nor Ada's in General.
TEST_F(OwnAssistantScriptTest, TheAnswerNamesOnlyTasksEveryoneItReachesMayRead)
{
    ASSERT_FALSE(general.isEmpty());
    ASSERT_FALSE(homeRoom.isEmpty());
    ASSERT_FALSE(adaId.isEmpty());
    const auto draft = [&](const char* id, const char* title, const QString& owner) {
        devbackend::standInPutTask(server->store(),
                                   Json{{"id", id}, {"title", title}, {"team_id", seeded.workspaceId.toStdString()},
                                        {"visibility", "private"}, {"status", "todo"}, {"created_by", owner.toStdString()},
                                        {"parent_ids", {"demo-task-release"}}});
    };
    draft("task-mine", "My quiet step", seeded.demoUserId);
    draft("task-adas", "Ada's quiet step", adaId);
    struct Case
    {
        const char* name;
        QString room;
        bool mention;
        QString answer;
    };
    for (const Case& c :
         {Case{"General", general, true,
               QStringLiteral("Ship the release is in progress. 1 open task under it: Sign off the checklist.")},
          Case{"home room", homeRoom, false,
               QStringLiteral("Ship the release is in progress. 2 open tasks under it: Sign off the checklist, My quiet step.")}}) {
        SCOPED_TRACE(c.name);
        const QString trigger = QStringLiteral("drafts-") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        ask(c.room, trigger, "Demo User's Wendo where does the release stand?", c.mention);
        clock.advanceMs(3000);
        EXPECT_EQ(ownAssistantText(replyTo(c.room, trigger), "content"), c.answer);
    }
}

TEST_F(OwnAssistantScriptTest, AskedToFindATimeItPostsAProposalThatBooksAMeetingBothPeopleSee)
{
    ASSERT_FALSE(general.isEmpty());
    ASSERT_FALSE(adaId.isEmpty());
    const auto cards = [&] {
        QList<Json> found;
        for (const Json& row : server->roomMessages(general)) {
            const auto meta = row.find("metadata");
            if (meta != row.end() && meta->is_object() && ownAssistantText(*meta, "system_event") == u"meeting_proposal")
                found.append(row);
        }
        return found;
    };
    ASSERT_TRUE(cards().isEmpty());
    const qsizetype seen = inboxSize(seeded.demoUserId);
    ask(general, QStringLiteral("time-1"), "Demo User's Wendo can you find a time for the launch review?", true);
    ASSERT_EQ(cards().size(), 1);
    const Json card = cards().first();
    EXPECT_EQ(ownAssistantText(card, "sender_id"), assistant);
    const Json& meta = card["metadata"];
    EXPECT_EQ(ownAssistantText(meta, "status"), QStringLiteral("open"));
    QStringList people;
    for (const Json& id : meta["participant_ids"])
        people << QString::fromStdString(id.get<std::string>());
    EXPECT_TRUE(people.contains(seeded.demoUserId) && people.contains(adaId)) << people.join(u',').toStdString();
    EXPECT_FALSE(people.contains(assistant)) << "the assistant is not asked to the meeting";
    const QStringList events = eventsOf(seeded.demoUserId, seen);
    EXPECT_TRUE(events.contains(QStringLiteral("chat.agent.turn finished"))) << events.join(u',').toStdString();
    EXPECT_TRUE(replyTo(general, QStringLiteral("time-1")).is_null()) << "the card is the answer, no text reply";

    // Asked again while it is open: the same card stays the only one.
    ask(general, QStringLiteral("time-2"), "Demo User's Wendo schedule a meeting please", true);
    EXPECT_EQ(cards().size(), 1);

    // Ada books a time from it; the meeting is in General for both of them.
    const QString proposal = ownAssistantText(meta, "proposal_id");
    const QString ada = server->signIn(adaId);
    const HttpResult booked = http.postJson(QStringLiteral("/api/v1/meetings/proposals/") + proposal + QStringLiteral("/book"),
                                            Json{{"start_at", "2030-05-02T10:00:00Z"}, {"duration_minutes", 30}}, ada);
    ASSERT_EQ(booked.status, 200) << booked.body.toStdString();
    for (const QString& bearer : {token, ada}) {
        const HttpResult upcoming = http.get(
            QStringLiteral("/api/v1/scheduled-calls/?chat_room_id=") + general + QStringLiteral("&upcoming_only=true"), bearer);
        ASSERT_EQ(upcoming.status, 200);
        EXPECT_EQ(upcoming.json().size(), 1u) << upcoming.body.toStdString();
    }
}

TEST_F(OwnAssistantScriptTest, OnlyItsOwnerWakesItAndOnlyWhenAskedOnce)
{
    // Ada naming the demo user's assistant, and the demo user in General without a mention: no turn.
    Json fromAda{{"id", "ada-1"}, {"room_id", general.toStdString()}, {"content", "Demo User's Wendo hi"},
                 {"message_type", "text"},
                 {"mentions", Json::array({Json{{"user_id", assistant.toStdString()}, {"start", 0}, {"end", 18}}})}};
    server->chat().send(adaId, fromAda, QString());
    ask(general, QStringLiteral("plain-1"), "where does the release stand?", false);
    clock.advanceMs(5000);
    EXPECT_TRUE(replyTo(general, QStringLiteral("ada-1")).is_null());
    EXPECT_TRUE(replyTo(general, QStringLiteral("plain-1")).is_null());

    // After a restart the assistant answers one question once.
    server.stop();
    server.startAgain();
    const qsizetype seen = inboxSize(seeded.demoUserId);
    ask(homeRoom, QStringLiteral("again-1"), "and now?", false);
    EXPECT_EQ(eventsOf(seeded.demoUserId, seen),
              (QStringList{"chat.message", "chat.agent.turn accepted", "chat.message queued"}));
}

TEST_F(OwnAssistantScriptTest, TheMentionSearchKeepsTheRoomsAgentsAndTheAssistantAsLettersNarrowThem)
{
    ASSERT_FALSE(desk.isEmpty());
    struct Case
    {
        const char* q;
        QString room;
        QStringList expected;
    };
    for (const Case& c : {Case{"Sco", desk, {"Scout"}}, Case{"scout", desk, {"Scout"}},
                          Case{"Wen", desk, {"Demo User's Wendo"}}, Case{"My W", general, {"Demo User's Wendo"}},
                          // Scout is not in General: the room's agents only.
                          Case{"Sco", general, {}}, Case{"Ada", general, {"Ada Lind"}}}) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(mentionTitles(c.q, c.room), c.expected);
    }
    // The assistant is marked the caller's own, outside General so seated by the send.
    const HttpResult hits = http.postJson(
        QStringLiteral("/api/v1/search"),
        Json{{"q", "Wendo"}, {"surface", "mention"}, {"room_id", general.toStdString()}}, token);
    const Json answer = hits.json();
    ASSERT_EQ(answer["items"].size(), 1u);
    const Json& actor = answer["items"][0]["actor"];
    EXPECT_EQ(actor["kind"], "agent");
    EXPECT_EQ(actor["own"], true);
    EXPECT_EQ(actor["personal"], true);
    EXPECT_EQ(actor["seatable"], true);
    // Ada's search never offers the demo user's assistant.
    const HttpResult forAda = http.postJson(QStringLiteral("/api/v1/search"),
                                            Json{{"q", "Wendo"}, {"surface", "mention"}}, server->signIn(adaId));
    EXPECT_TRUE(forAda.json()["items"].empty());
}

TEST_F(OwnAssistantScriptTest, AnAnswerCutOffByARestartEndsFailedAndShowsAsFailedNotQueued)
{
    ask(homeRoom, QStringLiteral("cut-1"), "where does the release stand?", false);
    clock.advanceMs(600);
    ASSERT_EQ(ownAssistantText(replyTo(homeRoom, QStringLiteral("cut-1")), "generation_status"), QStringLiteral("queued"));
    const qsizetype seen = inboxSize(seeded.demoUserId);
    server.stop();
    clock.advanceMs(5000);
    server.startAgain();

    const Json ended = replyTo(homeRoom, QStringLiteral("cut-1"));
    EXPECT_EQ(ownAssistantText(ended, "generation_status"), QStringLiteral("failed"));
    EXPECT_EQ(ended["ai_context"]["agent"]["error"]["code"], "interrupted");
    EXPECT_EQ(eventsOf(seeded.demoUserId, seen),
              (QStringList{"chat.message.updated failed", "chat.agent.turn finished"}));
    const ChatMessage message = ChatMessage::fromMap(ended);
    // Long after, it is still a failed turn with its reason, never a turn that stalled.
    clock.advanceMs(600'000);
    EXPECT_EQ(agentTurnStatus(message, Clock::instance().now()), AgentTurnStatus::failed);
    EXPECT_TRUE(agentFailureText(message, seeded.demoUserId).contains(QStringLiteral("service restarted")));
}

} // namespace
} // namespace tolvik::test
