#include "providers/agents/pending_agent_turns_notifier.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/message_attachments.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik::test {
namespace {

ChatParticipant turnsPerson(const QString& id, const QString& name = QStringLiteral("Mia"))
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    p.actorKind = QStringLiteral("user");
    return p;
}

ChatParticipant turnsAgent(const QString& id, const QString& name, const QString& access = QStringLiteral("participate"))
{
    ChatParticipant p = turnsPerson(id, name);
    p.actorKind = QStringLiteral("agent");
    p.accessLevel = access;
    return p;
}

ChatRoom turnsRoom(const QString& id, ChatRoomType type = ChatRoomType::group,
                   std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.createdBy = QStringLiteral("me");
    room.parentRoomId = std::move(parent);
    return room;
}

ChatMessage turnsMessage(const QString& id, const QString& sender, Instant at)
{
    ChatMessage m;
    m.id = id;
    m.senderId = sender;
    m.senderName = sender;
    m.createdAt = at;
    return m;
}

// An agent's reply; `runId` and `content` decide whether it counts as an answer.
ChatMessage turnsReply(const QString& id, const QString& agent, Instant at, AgentGenerationStatus status,
                       const QString& content, const std::optional<QString>& runId = QStringLiteral("run-1"))
{
    ChatMessage m = turnsMessage(id, agent, at);
    m.actorKind = QStringLiteral("agent");
    m.messageType = MessageType::aiResponse;
    m.generationStatus = status;
    m.content = content;
    if (runId) {
        Json ai = Json::object();
        ai["agent"] = Json::object();
        ai["agent"]["run_id"] = runId->toStdString();
        m.aiContext = ai;
    }
    return m;
}

Json turnEvent(const char* state, const char* trigger, const char* actor, const char* name = nullptr,
               const char* responseRoom = nullptr, const char* reason = nullptr)
{
    Json data = Json::object();
    data["trigger_message_id"] = trigger;
    data["actor_id"] = actor;
    data["state"] = state;
    if (name)
        data["agent_name"] = name;
    if (responseRoom)
        data["response_room_id"] = responseRoom;
    if (reason)
        data["reason"] = reason;
    return data;
}

MessageMention turnsMention(const QString& id)
{
    return MessageMention(id, id, 0, 3);
}

class PendingAgentTurnsTest : public ::testing::Test
{
protected:
    QStringList keysOf(const QString& roomId) const { return turns.state().value(roomId).keys(); }

    FakeClock clock;
    PendingAgentTurnsNotifier turns;
};

TEST_F(PendingAgentTurnsTest, SendsOpenTurnsOnlyForAgentsCertainToAnswer)
{
    const QList<ChatParticipant> twoAgents{turnsPerson("me"), turnsPerson("bo"), turnsAgent("ada", " Ada "),
                                           turnsAgent("zed", "Zed")};
    const QList<ChatParticipant> oneToOne{turnsPerson("me"), turnsAgent("ada", "  ")};
    const ChatMessage adaReply = turnsReply("m-ada", "ada", clock.now().plusMillis(-60'000),
                                            AgentGenerationStatus::complete, "Done");
    struct Case
    {
        const char* name;
        QList<MessageMention> mentions;
        QList<ChatParticipant> participants;
        ChatRoom room;
        QList<ChatMessage> messages;
        std::optional<QString> replyTo;
        QStringList expectedNames; // in order
    };
    const QList<Case> cases{
        {"mentioned twice and replied to: one turn", {turnsMention("ada"), turnsMention("ada")}, twoAgents,
         turnsRoom("r"), {adaReply}, QStringLiteral("m-ada"), {"Ada"}},
        {"mention and reply to different agents, mention first", {turnsMention("zed")}, twoAgents, turnsRoom("r"),
         {adaReply}, QStringLiteral("m-ada"), {"Zed", "Ada"}},
        {"a person mentioned calls nobody", {turnsMention("bo")}, twoAgents, turnsRoom("r"), {}, std::nullopt, {}},
        {"group of two agents without mention", {}, twoAgents, turnsRoom("r"), {}, std::nullopt, {}},
        {"one view-only agent", {turnsMention("ada")}, {turnsPerson("me"), turnsAgent("ada", "Ada", "view")},
         turnsRoom("r"), {}, std::nullopt, {}},
        {"one-to-one with an agent, unnamed", {}, oneToOne, turnsRoom("r", ChatRoomType::direct), {}, std::nullopt,
         {"Wendo"}},
        {"thread of a one-to-one without mention or reply", {}, oneToOne,
         turnsRoom("t", ChatRoomType::direct, QStringLiteral("r")), {}, std::nullopt, {}},
        {"own assistant room with others present", {}, {turnsPerson("me"), turnsPerson("bo"), turnsAgent("ada", "Ada")},
         turnsRoom("r", ChatRoomType::assistant), {}, std::nullopt, {"Ada"}},
        {"an agent still streaming", {turnsMention("ada")}, twoAgents, turnsRoom("r"),
         {turnsReply("m-live", "zed", clock.now(), AgentGenerationStatus::streaming, "Half")}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        turns.clear();
        turns.openForSend(c.mentions, QStringLiteral("m-new"), c.participants, c.room, c.messages,
                          QStringLiteral("me"), c.replyTo);
        QStringList names;
        for (const PendingAgentTurn& turn : turns.turnsForRoom(c.room.id)) {
            EXPECT_EQ(turn.state, PendingAgentTurnState::pending) << c.name;
            EXPECT_EQ(turn.responseRoomId, c.room.id) << c.name;
            EXPECT_EQ(turn.triggerMessageId, QStringLiteral("m-new")) << c.name;
            names.append(turn.agentName);
        }
        // Turns share their `since`, so the order is not asserted beyond membership.
        std::sort(names.begin(), names.end());
        QStringList expected = c.expectedNames;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.name;
    }
    // Without participants nothing is known to answer.
    EXPECT_TRUE(guaranteedAgentReplies({"ada"}, std::nullopt, std::nullopt, turnsRoom("r"), "me").isEmpty());
    EXPECT_EQ(guaranteedAgentReplies({"zed", "ada", "zed"}, twoAgents, QStringLiteral("ada"), turnsRoom("r"), "me"),
              (QStringList{"zed", "ada"}));
}

// A one-to-one room with an agent guarantees its reply only when its one person is the sender.
TEST_F(PendingAgentTurnsTest, AOneToOneWithAnAgentAnswersOnlyItsOnePerson)
{
    struct Case
    {
        const char* name;
        QList<ChatParticipant> participants;
        const char* sender;
        QStringList mentions;
        QStringList expected;
    };
    const ChatParticipant agent = turnsAgent("ada", "Ada");
    const Case cases[] = {
        {"the sender and an agent", {turnsPerson("me"), agent}, "me", {}, {"ada"}},
        {"someone else and an agent, no mention", {turnsPerson("bob"), agent}, "me", {}, {}},
        {"someone else and an agent, the agent mentioned", {turnsPerson("bob"), agent}, "me", {"ada"}, {"ada"}},
        {"the sender, someone else and an agent", {turnsPerson("me"), turnsPerson("bob"), agent}, "me", {}, {}},
        {"the sender and an agent that only views", {turnsPerson("me"), turnsAgent("ada", "Ada", "view")}, "me", {}, {}},
        {"the sender and two agents", {turnsPerson("me"), agent, turnsAgent("zed", "Zed")}, "me", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guaranteedAgentReplies(c.mentions, c.participants, std::nullopt,
                                         turnsRoom("r", ChatRoomType::direct), QString::fromLatin1(c.sender)),
                  c.expected);
    }
}

TEST_F(PendingAgentTurnsTest, AcceptedEventsConfirmOrCreateTurnsAndTimersDropThem)
{
    const QString room = QStringLiteral("r");
    turns.openForSend({turnsMention("ada")}, "m1", QList<ChatParticipant>{turnsPerson("me"), turnsAgent("ada", "Ada")},
                      turnsRoom(room), {}, "me");
    const Instant opened = clock.now();
    clock.advanceMs(5'000);

    // Unpredicted: the event's name (trimmed), else "Wendo", since now.
    turns.applyTurnEvent(room, turnEvent("accepted", "m2", "scout", "  Scout "), "me", {}, {});
    turns.applyTurnEvent(room, turnEvent("accepted", "m3", "anon"), "me", {}, {});
    // Predicted: keeps its name and since even when the event names it otherwise.
    turns.applyTurnEvent(room, turnEvent("accepted", "m1", "ada", "Other"), "me", {}, {});
    const auto byKey = turns.state().value(room);
    ASSERT_EQ(byKey.size(), 3);
    EXPECT_EQ(byKey.value("m2:scout").agentName, QStringLiteral("Scout"));
    EXPECT_EQ(byKey.value("m2:scout").since, clock.now());
    EXPECT_EQ(byKey.value("m3:anon").agentName, QStringLiteral("Wendo"));
    EXPECT_EQ(byKey.value("m1:ada").agentName, QStringLiteral("Ada"));
    EXPECT_EQ(byKey.value("m1:ada").since, opened);
    EXPECT_EQ(byKey.value("m1:ada").state, PendingAgentTurnState::accepted);

    // Events that lack a field or name no known state change nothing.
    turns.applyTurnEvent(room, turnEvent("accepted", "", "x"), "me", {}, {});
    turns.applyTurnEvent("", turnEvent("accepted", "m9", "x"), "me", {}, {});
    turns.applyTurnEvent(room, turnEvent("paused", "m1", "ada"), "me", {}, {});
    EXPECT_EQ(turns.state().value(room).size(), 3);

    // A pending turn lasts 20 s, an accepted one 90 s from its acceptance.
    turns.openForSend({turnsMention("ada")}, "m4", QList<ChatParticipant>{turnsPerson("me"), turnsAgent("ada", "Ada")},
                      turnsRoom("other"), {}, "me");
    clock.advanceMs(20'001);
    EXPECT_TRUE(turns.state().value("other").isEmpty());
    clock.advanceMs(69'000);
    EXPECT_EQ(turns.state().value(room).size(), 3);
    clock.advanceMs(1'100);
    EXPECT_TRUE(turns.isEmpty());
}

TEST_F(PendingAgentTurnsTest, TurnsSettleOnAVisibleReplyOrTheirThread)
{
    const QString room = QStringLiteral("r");
    const Instant sent = clock.now();
    const ChatMessage trigger = turnsMessage("m1", "me", sent);
    turns.applyTurnEvent(room, turnEvent("accepted", "m1", "ada", "Ada"), "me", {}, {});
    turns.applyTurnEvent(room, turnEvent("accepted", "m1", "zed", "Zed", "thread-1"), "me", {}, {});

    // A queued reply with a run id and nothing to show, a reply without a run
    // id, and a reply from before the trigger settle nothing.
    AgentTurnMessagesByRoom cache{{room,
                                   {turnsReply("old", "ada", sent.plusMillis(-1), AgentGenerationStatus::complete, "Hi"),
                                    trigger,
                                    turnsReply("q", "ada", sent.plusMillis(10), AgentGenerationStatus::queued, ""),
                                    turnsReply("n", "ada", sent.plusMillis(10), AgentGenerationStatus::complete, "Hi",
                                               std::nullopt)}}};
    turns.settle(cache, {});
    EXPECT_EQ(keysOf(room), (QStringList{"m1:ada", "m1:zed"}));

    // By room sequence when both are placed in the room, whatever the times say.
    ChatMessage seqTrigger = trigger;
    seqTrigger.serverSeqId = 10;
    ChatMessage early = turnsReply("s", "ada", sent.plusMillis(-5'000), AgentGenerationStatus::streaming, "Working");
    early.serverSeqId = 11;
    cache[room] = {seqTrigger, early};
    turns.settle(cache, {});
    EXPECT_EQ(keysOf(room), (QStringList{"m1:zed"}));

    // Answering elsewhere: settled once the room list holds the trigger's thread.
    turns.settle(cache, {QStringLiteral("m-other")});
    EXPECT_EQ(keysOf(room), (QStringList{"m1:zed"}));
    turns.settle(cache, {QStringLiteral("m1")});
    EXPECT_TRUE(turns.isEmpty());

    // An accepted turn answering elsewhere runs out after 60 s.
    turns.applyTurnEvent(room, turnEvent("accepted", "m2", "zed", "Zed", "thread-2"), "me", {}, {});
    clock.advanceMs(59'000);
    EXPECT_FALSE(turns.isEmpty());
    clock.advanceMs(1'500);
    EXPECT_TRUE(turns.isEmpty());
}

TEST_F(PendingAgentTurnsTest, DeclinesTellOnlyWhoWaited)
{
    QStringList notices;
    const auto stop = turns.listenDeclineNotices([&](const QString& text) { notices.append(text); });
    const QString room = QStringLiteral("r");
    const QList<ChatParticipant> people{turnsPerson("me"), turnsAgent("ada", "Ada")};
    const AgentTurnMessagesByRoom cache{{room, {turnsMessage("m-bo", "bo", clock.now()),
                                                turnsMessage("m-me", "me", clock.now())}}};

    // Predicted, "unavailable": told under the predicted name.
    turns.openForSend({turnsMention("ada")}, "m1", people, turnsRoom(room), {}, "me");
    turns.applyTurnEvent(room, turnEvent("declined", "m1", "ada", "Other", nullptr, "unavailable"), "me", cache, {});
    // Not predicted, someone else's trigger: nothing.
    turns.applyTurnEvent(room, turnEvent("declined", "m-bo", "ada", "Ada", nullptr, "unavailable"), "me", cache, {});
    // Not predicted, the user's own trigger: told; another reason: nothing.
    turns.applyTurnEvent(room, turnEvent("declined", "m-me", "scout", " Scout ", nullptr, "unavailable"), "me", cache,
                         {});
    turns.applyTurnEvent(room, turnEvent("declined", "m-me", "ada", "Ada", nullptr, "busy"), "me", cache, {});
    // Signed out, not predicted: nothing.
    turns.applyTurnEvent(room, turnEvent("declined", "m-me", "ada", "Ada", nullptr, "unavailable"), std::nullopt,
                         cache, {});
    EXPECT_EQ(notices, (QStringList{"Ada can't answer right now.", "Scout can't answer right now."}));
    EXPECT_TRUE(turns.isEmpty());
    stop();
}

TEST_F(PendingAgentTurnsTest, RekeyingMovesTurnsAndKeepsAnAcceptedOneThere)
{
    const QList<ChatParticipant> people{turnsPerson("me"), turnsAgent("ada", "Ada"), turnsAgent("zed", "Zed")};
    turns.openForSend({turnsMention("ada"), turnsMention("zed")}, "m1", people, turnsRoom("draft"), {}, "me");
    turns.applyTurnEvent("room", turnEvent("accepted", "m1", "ada", "Ada"), "me", {}, {});
    clock.advanceMs(15'000);

    turns.rekeyRoom("draft", "room", {}, {});
    EXPECT_FALSE(turns.state().contains("draft"));
    const auto moved = turns.state().value("room");
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved.value("m1:ada").state, PendingAgentTurnState::accepted);
    EXPECT_EQ(moved.value("m1:zed").state, PendingAgentTurnState::pending);
    EXPECT_EQ(moved.value("m1:zed").responseRoomId, QStringLiteral("room"));

    // The moved pending turn runs 20 s from the move, not from its opening.
    clock.advanceMs(19'000);
    EXPECT_EQ(turns.state().value("room").size(), 2);
    clock.advanceMs(1'500);
    EXPECT_EQ(keysOf("room"), (QStringList{"m1:ada"}));
}

// Built outside the coroutine: GCC 12 frees a coroutine's by-value parameter
// twice when a lambda inside the coroutine captures it.
std::function<QCoro::Task<bool>(QString)> turnsStopper(Completer<bool> answer)
{
    return [answer](QString) { return answer.task(); };
}

QCoro::Task<void> runTurnsStop(PendingAgentTurnsNotifier& turns, QString roomId,
                               std::function<QCoro::Task<bool>(QString)> stopper, std::optional<QString>& error)
{
    try {
        co_await turns.stopAll(std::move(roomId), std::move(stopper));
        error = QString();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
}

TEST_F(PendingAgentTurnsTest, AFailedStopRestoresTheTurnsNoEventEnded)
{
    const QList<ChatParticipant> people{turnsPerson("me"), turnsAgent("ada", "Ada"), turnsAgent("zed", "Zed")};
    for (const bool fails : {true, false}) {
        turns.clear();
        turns.openForSend({turnsMention("ada"), turnsMention("zed")}, "m1", people, turnsRoom("r"), {}, "me");
        turns.applyTurnEvent("r", turnEvent("accepted", "m1", "ada", "Ada"), "me", {}, {});
        turns.applyTurnEvent("r", turnEvent("accepted", "m2", "scout", "Scout"), "me", {}, {});
        turns.openForSend({turnsMention("ada")}, "m3", people, turnsRoom("r2"), {}, "me");

        Completer<bool> answer;
        std::optional<QString> error;
        spawn(runTurnsStop(turns, "r", turnsStopper(answer), error), "stop all");
        // Taken at once; the other room keeps its turn.
        EXPECT_FALSE(turns.state().contains("r"));
        EXPECT_EQ(turns.state().value("r2").size(), 1);
        // Finished meanwhile: not put back.
        turns.applyTurnEvent("r", turnEvent("finished", "m2", "scout"), "me", {}, {});
        clock.advanceMs(10'000);
        if (fails)
            answer.fail(std::runtime_error("Agents are busy"));
        else
            answer.complete(false); // what it stopped does not matter
        ASSERT_TRUE(pumpUntil([&] { return error.has_value(); }));
        if (!fails) {
            EXPECT_EQ(*error, QString());
            EXPECT_FALSE(turns.state().contains("r"));
            continue;
        }
        EXPECT_EQ(*error, QStringLiteral("Agents are busy"));
        EXPECT_EQ(keysOf("r"), (QStringList{"m1:ada", "m1:zed"}));
        // Re-armed from now: 20 s pending, 90 s accepted.
        clock.advanceMs(20'500);
        EXPECT_EQ(keysOf("r"), (QStringList{"m1:ada"}));
        clock.advanceMs(69'000);
        EXPECT_EQ(keysOf("r"), (QStringList{"m1:ada"}));
        clock.advanceMs(1'000);
        EXPECT_TRUE(turns.isEmpty());
    }
}

TEST(PendingAgentTurnsStopOffer, OfferedWhenMoreIsBusyThanTheOneStoppableReply)
{
    FakeClock clock;
    const Instant now = clock.now();
    const PendingAgentTurn ada{"r", "m1", "ada", "Ada", now, "r", PendingAgentTurnState::pending};
    const ChatMessage adaWorking = turnsReply("a", "ada", now, AgentGenerationStatus::streaming, "Half");
    const ChatMessage zedThinking = turnsReply("z", "zed", now, AgentGenerationStatus::queued, "");
    const ChatMessage zedAsking = turnsReply("z", "zed", now, AgentGenerationStatus::needsInput, "Which one?");
    EXPECT_FALSE(roomOffersStopAll({}, {}, now, false));
    EXPECT_FALSE(roomOffersStopAll({}, {zedAsking}, now, false));
    EXPECT_TRUE(roomOffersStopAll({ada}, {}, now, false));
    EXPECT_FALSE(roomOffersStopAll({ada}, {adaWorking}, now, true));
    EXPECT_TRUE(roomOffersStopAll({ada}, {zedThinking}, now, true));
    EXPECT_TRUE(roomOffersStopAll({}, {adaWorking, zedThinking}, now, true));
}

} // namespace
} // namespace tolvik::test
