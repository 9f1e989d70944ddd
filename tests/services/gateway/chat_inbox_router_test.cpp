#include "services/gateway/chat_inbox_router.h"

#include "chat/chat_service.h"
#include "../../../devbackend/src/event_hub.h"
#include "../../../devbackend/src/gateway.h"

#include "services/chat/chat_service.h"
#include "services/client_update/client_floor_events.h"
#include "services/calls/call_rings.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/teams/team_event_feed.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QMetaMethod>

#include <map>

namespace tolvik {
namespace {

// Every stream's events by stream name.
class InboxRouterRecorder
{
public:
    explicit InboxRouterRecorder(ChatInboxRouter& router)
    {
        const QMetaObject& meta = ChatInboxRouter::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            const QString name = QString::fromLatin1(method.name());
            ++streamCount;
            // Each signal is connected by name through a functor per stream.
            connectByName(router, name);
        }
    }

    std::map<QString, std::vector<InboxEvent>> events;
    int streamCount = 0;

    // The streams that got anything, with how many events each.
    std::map<QString, size_t> counts() const
    {
        std::map<QString, size_t> out;
        for (const auto& [name, list] : events)
            out[name] = list.size();
        return out;
    }

private:
    void connectByName(ChatInboxRouter& router, const QString& name)
    {
        using Signal = void (ChatInboxRouter::*)(const InboxEvent&);
        static const std::map<QString, Signal> signalsByName = {
            {"callKnocks", &ChatInboxRouter::callKnocks}, {"calls", &ChatInboxRouter::calls},
            {"alerts", &ChatInboxRouter::alerts}, {"meetings", &ChatInboxRouter::meetings},
            {"meetingInvites", &ChatInboxRouter::meetingInvites}, {"teams", &ChatInboxRouter::teams},
            {"notifications", &ChatInboxRouter::notifications}, {"clientFloor", &ChatInboxRouter::clientFloor},
            {"agentRuns", &ChatInboxRouter::agentRuns}, {"marketplace", &ChatInboxRouter::marketplace},
            {"companion", &ChatInboxRouter::companion}, {"contactRequests", &ChatInboxRouter::contactRequests},
            {"whatsapp", &ChatInboxRouter::whatsapp}, {"meetingJoinRequests", &ChatInboxRouter::meetingJoinRequests},
            {"calendar", &ChatInboxRouter::calendar}, {"meetingCaptures", &ChatInboxRouter::meetingCaptures},
            {"assistantHome", &ChatInboxRouter::assistantHome}, {"workspaceAiCap", &ChatInboxRouter::workspaceAiCap},
            {"aiCap", &ChatInboxRouter::aiCap}, {"serverAdmin", &ChatInboxRouter::serverAdmin},
            {"attention", &ChatInboxRouter::attention}, {"embedPeople", &ChatInboxRouter::embedPeople},
            {"computers", &ChatInboxRouter::computers}, {"preferences", &ChatInboxRouter::preferences},
            {"integrations", &ChatInboxRouter::integrations}, {"imports", &ChatInboxRouter::imports},
            {"entityDrafts", &ChatInboxRouter::entityDrafts}, {"timeChanges", &ChatInboxRouter::timeChanges},
            {"wallet", &ChatInboxRouter::wallet}, {"cycles", &ChatInboxRouter::cycles},
            {"messages", &ChatInboxRouter::messages},
            {"receipts", &ChatInboxRouter::receipts}, {"typing", &ChatInboxRouter::typing},
            {"agentTurns", &ChatInboxRouter::agentTurns}, {"agentBudgets", &ChatInboxRouter::agentBudgets},
            {"reactions", &ChatInboxRouter::reactions}, {"rooms", &ChatInboxRouter::rooms},
            {"participants", &ChatInboxRouter::participants}, {"rosters", &ChatInboxRouter::rosters},
            {"polls", &ChatInboxRouter::polls}, {"counts", &ChatInboxRouter::counts},
            {"dismissals", &ChatInboxRouter::dismissals}, {"stars", &ChatInboxRouter::stars},
        };
        const auto it = signalsByName.find(name);
        ASSERT_NE(it, signalsByName.end()) << name.toStdString();
        QObject::connect(&router, it->second, &router, [this, name](const InboxEvent& event) { events[name].push_back(event); });
    }
};

using InboxCounts = std::map<QString, size_t>;

TEST(ChatInboxRouterTable, EachKindReachesExactlyOneStream)
{
    ChatGateway gateway;
    ChatInboxRouter router(&gateway);
    InboxRouterRecorder recorder(router);
    EXPECT_EQ(recorder.streamCount, 43);

    struct Case
    {
        const char* kind;
        const char* scope;
        Json data;
        const char* stream; // nullptr: dropped
    };
    const Case cases[] = {
        {"calls.knock", "user", Json::object(), "callKnocks"},
        {"calls.ended", "user", Json::object(), "calls"},
        {"calls.ring", "chat:r1", Json::object(), "calls"},
        {"calendar.changed", "calendar", Json::object(), "calendar"},
        {"time.changed", "time", Json::object(), "timeChanges"},
        {"reward.granted", "user", Json::object(), "wallet"},
        {"wallet.changed", "wallet", Json::object(), "wallet"},
        {"cycles.changed", "cycles", Json::object(), "cycles"},
        {"ai_cap.changed", "ai", Json{{"scope", "workspace"}}, "workspaceAiCap"},
        {"ai_cap.changed", "ai", Json{{"scope", "user"}}, "aiCap"},
        {"ai_cap.changed", "ai", Json::object(), "aiCap"},
        {"team.invite", "team", Json::object(), "teams"},
        {"notifications.read", "user", Json::object(), "notifications"},
        {"execution.attention", "x", Json::object(), "computers"},
        {"meeting.transcript.updated", "m", Json::object(), "meetingCaptures"},
        {"notification.dismiss", "chat:r1", Json::object(), "dismissals"},
        {"chat.message.unplaced", "chat:r1", Json::object(), "messages"},
        {"chat.counts", "chat:r1", Json::object(), "counts"},
        {"chat.star", "chat:r1", Json::object(), "stars"},
        // Room events need a room: "chat:" alone and other scopes carry none.
        {"chat.message", "chat:", Json::object(), nullptr},
        {"chat.receipt", "room:r1", Json::object(), nullptr},
        {"notification.dismiss", "user", Json::object(), nullptr},
        // Unknown kinds, and near misses of known ones, go nowhere.
        {"chat.unknown", "chat:r1", Json::object(), nullptr},
        {"Calendar.changed", "calendar", Json::object(), nullptr},
        {"calls", "user", Json::object(), nullptr},
    };
    for (const Case& c : cases) {
        recorder.events.clear();
        router.route(QString::fromLatin1(c.kind), QString::fromLatin1(c.scope), c.data, QStringLiteral("u1"));
        const InboxCounts expected = c.stream ? InboxCounts{{QString::fromLatin1(c.stream), 1}} : InboxCounts{};
        EXPECT_EQ(recorder.counts(), expected) << c.kind << " " << c.scope;
    }

    recorder.events.clear();
    router.route(QStringLiteral("chat.typing"), QStringLiteral("chat:room 7"), Json{{"is_typing", true}}, std::nullopt);
    ASSERT_EQ(recorder.events["typing"].size(), 1u);
    const InboxEvent& typing = recorder.events["typing"][0];
    EXPECT_EQ(typing.roomId, QStringLiteral("room 7"));
    EXPECT_EQ(typing.data, (Json{{"is_typing", true}}));
    EXPECT_EQ(typing.recipientId, std::nullopt);
    router.route(QStringLiteral("calendar.changed"), QStringLiteral("calendar"), Json("text"), QStringLiteral("u1"));
    EXPECT_EQ(recorder.events["calendar"].at(0).data, Json::object());
}

TEST(ChatInboxRouterTable, ANewMessageDiscardsTheHeldSnapshot)
{
    ChatGateway gateway;
    ChatInboxRouter router(&gateway);
    gateway.holdStateSnapshot(GatewayStateSnapshot{});
    router.route(QStringLiteral("chat.receipt"), QStringLiteral("chat:r1"), Json::object(), QStringLiteral("u1"));
    router.route(QStringLiteral("chat.message"), QStringLiteral("chat:"), Json::object(), QStringLiteral("u1"));
    EXPECT_TRUE(gateway.takeStateSnapshot().has_value()) << "only a routed chat.message discards it";
    gateway.holdStateSnapshot(GatewayStateSnapshot{});
    router.route(QStringLiteral("chat.message"), QStringLiteral("chat:r1"), Json::object(), QStringLiteral("u1"));
    EXPECT_FALSE(gateway.takeStateSnapshot().has_value());
}

TEST(InboxEvents, CountsReceiptsAndWatermarks)
{
    const auto counts = [](const Json& data, const QString& roomId = QStringLiteral("r1")) {
        return CountsEvent::fromInbox(InboxEvent{QStringLiteral("chat.counts"), roomId, data, QStringLiteral("u1")});
    };
    const auto three = counts(Json{{"unread", 3.7}, {"mention", 1}, {"read_at", "2024-05-01T12:00:00+02:00"}});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->unread, 3);
    EXPECT_EQ(three->mention, 1);
    EXPECT_EQ(three->readAt, parseIsoStrict(u"2024-05-01T10:00:00Z"));
    EXPECT_EQ(counts(Json{{"unread", 3}}), std::nullopt);
    EXPECT_EQ(counts(Json{{"unread", 3}, {"read_at", "soon"}}), std::nullopt);
    EXPECT_EQ(counts(Json{{"unread", "3"}, {"read_at", "2024-05-01T10:00:00Z"}}), std::nullopt);
    const auto fromData = counts(Json{{"room_id", "r9"}, {"read_at", "2024-05-01T10:00:00Z"}}, QString());
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->roomId, QStringLiteral("r9"));
    EXPECT_EQ(fromData->unread, 0);
    EXPECT_EQ(counts(Json{{"read_at", "2024-05-01T10:00:00Z"}}, QString()), std::nullopt);
    // Counts past the int range (undefined behaviour once) are clamped; text is refused.
    struct Bounded
    {
        Json unread;
        std::optional<int> read;
    };
    const Bounded bounded[] = {
        {Json(1e300), std::numeric_limits<int>::max()},
        {Json(-1e300), 0},
        {Json(-1), 0},
        {Json(5e10), std::numeric_limits<int>::max()},
        {Json(std::numeric_limits<double>::infinity()), std::numeric_limits<int>::max()},
        {Json(std::nan("")), std::nullopt},
        {Json("NaN"), std::nullopt},
    };
    for (const Bounded& b : bounded) {
        SCOPED_TRACE(b.unread.dump());
        const auto read = counts(Json{{"unread", b.unread}, {"mention", b.unread}, {"read_at", "2024-05-01T10:00:00Z"}});
        EXPECT_EQ(read ? std::optional<int>(read->unread) : std::nullopt, b.read);
        EXPECT_EQ(read ? std::optional<int>(read->mention) : std::nullopt, b.read);
    }

    const auto receipt = [](const Json& data) {
        return InboxEvent{QStringLiteral("chat.receipt"), QStringLiteral("r1"), data, QStringLiteral("me")};
    };
    const auto others = ReceiptEvent::fromInbox(receipt(Json{{"user_id", "bob"}, {"kind", "read"}, {"message_ids", {"m1", 4, "m2"}}}),
                                                QStringLiteral("me"));
    ASSERT_TRUE(others);
    EXPECT_EQ(others->messageIds, (QStringList{"m1", "m2"}));
    EXPECT_TRUE(others->isRead);
    EXPECT_TRUE(others->roomRead);
    const auto delivered = ReceiptEvent::fromInbox(
        receipt(Json{{"user_id", "bob"}, {"kind", "delivered"}, {"message_ids", {"m1"}}, {"room_read", false}}), QStringLiteral("me"));
    ASSERT_TRUE(delivered);
    EXPECT_FALSE(delivered->isRead);
    EXPECT_FALSE(delivered->roomRead);
    for (const Json& refused : {Json{{"user_id", "me"}, {"kind", "read"}, {"message_ids", {"m1"}}},
                                Json{{"user_id", "bob"}, {"kind", "read"}, {"message_ids", Json::array()}},
                                Json{{"user_id", ""}, {"kind", "read"}, {"message_ids", {"m1"}}},
                                Json{{"kind", "read"}, {"message_ids", {"m1"}}}})
        EXPECT_EQ(ReceiptEvent::fromInbox(receipt(refused), QStringLiteral("me")), std::nullopt) << refused.dump();

    const Json mine{{"user_id", "me"}, {"kind", "read"}, {"message_ids", {"m1"}}};
    const auto own = ReceiptEvent::ownReadFromInbox(receipt(mine), QStringLiteral("me"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->userId, QStringLiteral("me"));
    EXPECT_EQ(ReceiptEvent::ownReadFromInbox(receipt(mine), QString()), std::nullopt);
    Json mineDelivered = mine;
    mineDelivered["kind"] = "delivered";
    EXPECT_EQ(ReceiptEvent::ownReadFromInbox(receipt(mineDelivered), QStringLiteral("me")), std::nullopt);
    EXPECT_EQ(ReceiptEvent::ownReadFromInbox(receipt(mine), QStringLiteral("bob")), std::nullopt);

    EXPECT_TRUE(others->coversLatestMessage(QStringLiteral("zz"), 0));
    EXPECT_TRUE(others->coversLatestMessage(std::nullopt, 0));
    EXPECT_FALSE(others->coversLatestMessage(std::nullopt, 2));
    EXPECT_TRUE(others->coversLatestMessage(QStringLiteral("m2"), 2));
    EXPECT_FALSE(others->coversLatestMessage(QStringLiteral("m3"), 2));

    RoomReadWatermarks marks;
    const Instant ten = *parseIsoStrict(u"2024-05-01T10:00:00Z");
    EXPECT_TRUE(marks.accept(QStringLiteral("r1"), ten));
    EXPECT_FALSE(marks.accept(QStringLiteral("r1"), ten));
    EXPECT_FALSE(marks.accept(QStringLiteral("r1"), ten.plusMicros(-1)));
    EXPECT_TRUE(marks.accept(QStringLiteral("r2"), ten.plusMicros(-1)));
    EXPECT_TRUE(marks.accept(QStringLiteral("r1"), ten.plusMicros(1)));
    marks.clear();
    EXPECT_TRUE(marks.accept(QStringLiteral("r1"), ten));
}

// The router over a real gateway connection to the stand-in.
class ChatInboxRouterStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alice = backend.createAccount(QStringLiteral("router-a@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("router-b@example.com"), QStringLiteral("Bob"));
        gateway.setConnectionFactory([this](const QString&, const std::optional<QString>& userId) {
            GatewayClientOptions options;
            options.tokenSource = [token = alice.accessToken]() -> QCoro::Task<std::optional<QString>> {
                co_return std::optional<QString>(token);
            };
            return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
        });
        gateway.setUserIdSource([this] { return std::optional<QString>(alice.userId); });
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("R"), QString(), alice.userId,
                                   {alice.userId, bob.userId});
    }
    void TearDown() override
    {
        router.stop();
        test::waitForTask(gateway.reset());
    }

    // Waits until the gateway holds the three topics of the router.
    bool subscribed()
    {
        return test::pumpUntil([this] {
            int topics = 0;
            for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
                if (frame.value("op", "") == "sub")
                    topics += int(frame["topics"].size());
            }
            return gateway.isConnected() && topics >= 3;
        });
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    QString room;
    ChatGateway gateway;
    ChatInboxRouter router{&gateway};
};

TEST_F(ChatInboxRouterStandInTest, StoredMessagesReceiptsAndSystemEventsArriveOnTheirStreams)
{
    InboxRouterRecorder recorder(router);
    router.start(alice.userId);
    router.start(alice.userId); // harmless
    ASSERT_TRUE(subscribed());

    backend->chat().send(bob.userId, Json{{"id", "m1"}, {"room_id", room.toStdString()}, {"content", "hi"}}, QString());
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.events["messages"].size() == 1; }));
    const InboxEvent message = recorder.events["messages"][0];
    EXPECT_EQ(message.kind, QStringLiteral("chat.message"));
    EXPECT_EQ(message.roomId, room);
    EXPECT_EQ(message.recipientId, alice.userId);
    EXPECT_EQ(ChatService::mapServerRow(message.data, std::nullopt)->id, QStringLiteral("m1"));

    // Bob's read reaches Alice as another's receipt covering the new message.
    ASSERT_FALSE(backend->chat().receipt(bob.userId, Json{{"room_id", room.toStdString()}, {"kind", "read"}}));
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.events["receipts"].size() == 1; }));
    const auto receipt = ReceiptEvent::fromInbox(recorder.events["receipts"][0], alice.userId);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->userId, bob.userId);
    EXPECT_TRUE(receipt->coversLatestMessage(QStringLiteral("m1"), 1));

    // Alice's own read made elsewhere: her receipt and her counts.
    ASSERT_FALSE(backend->chat().receipt(alice.userId, Json{{"room_id", room.toStdString()}, {"kind", "read"}}));
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.events["counts"].size() == 1 && recorder.events["receipts"].size() == 2; }));
    EXPECT_TRUE(ReceiptEvent::ownReadFromInbox(recorder.events["receipts"][1], alice.userId));
    const auto counts = CountsEvent::fromInbox(recorder.events["counts"][0]);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->roomId, room);
    EXPECT_EQ(counts->unread, 0);

    backend->events().publishTopic(QStringLiteral("system:ai_cap"), QStringLiteral("ai_cap.changed"), QStringLiteral("ai"),
                                   Json{{"scope", "workspace"}});
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.events["workspaceAiCap"].size() == 1; }));
    EXPECT_EQ(recorder.events["workspaceAiCap"][0].recipientId, std::nullopt);

    // Stopped: the frames still reach the gateway, but no stream.
    bool calendarSeen = false;
    bool secondMessageSeen = false;
    auto direct = gateway.listenInbox(alice.userId, [&](const QString& kind, const QString&, const Json& data) {
        calendarSeen = calendarSeen || kind == QLatin1String("calendar.changed");
        secondMessageSeen = secondMessageSeen || data.value("id", "") == "m2";
    });
    router.stop();
    EXPECT_EQ(router.userId(), std::nullopt);
    backend->publishInbox(alice.userId, QStringLiteral("calendar.changed"), QStringLiteral("calendar"), Json::object());
    backend->chat().send(bob.userId, Json{{"id", "m2"}, {"room_id", room.toStdString()}, {"content", "hi"}}, QString());
    ASSERT_TRUE(test::pumpUntil([&] { return calendarSeen && secondMessageSeen; }));
    EXPECT_TRUE(recorder.events["calendar"].empty());
    EXPECT_EQ(recorder.events["messages"].size(), 1u);
    direct();
}

TEST(ChatInboxRouterFeatures, FeaturesHearTheirOwnRouterAndNothingElse)
{
    ChatGateway gateway;
    ChatInboxRouter router(&gateway);
    ChatInboxRouter otherAccounts(&gateway);

    TeamEventFeed feed(router, gateway, [] { return std::optional<QString>(); });
    std::vector<TeamEvent> teamEvents;
    auto removeTeams = feed.listenTeamEvents([&](const TeamEvent& event) { teamEvents.push_back(event); });
    ClientFloorEvents floorEvents(router);
    std::vector<Json> floors;
    QObject::connect(&floorEvents, &ClientFloorEvents::floorEvent, [&](const Json& data) { floors.push_back(data); });
    router.route(QStringLiteral("team.member"), QStringLiteral("team"), Json{{"team_id", "t1"}}, QStringLiteral("u1"));
    router.route(QStringLiteral("client.floor_changed"), QStringLiteral("system"), Json{{"minimum_build", 9}}, std::nullopt);
    otherAccounts.route(QStringLiteral("team.member"), QStringLiteral("team"), Json{{"team_id", "t2"}},
                        QStringLiteral("u2"));
    otherAccounts.route(QStringLiteral("client.floor_changed"), QStringLiteral("system"), Json{{"minimum_build", 10}},
                        std::nullopt);
    router.route(QStringLiteral("team.member"), QStringLiteral("team"), Json::object(), QStringLiteral("u1"));
    ASSERT_EQ(teamEvents.size(), 2u);
    EXPECT_EQ(teamEvents[0].kind, QStringLiteral("team.member"));
    EXPECT_EQ(teamEvents[0].data, (Json{{"team_id", "t1"}}));
    EXPECT_EQ(teamEvents[1].data, Json::object());
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_EQ(floors[0], (Json{{"minimum_build", 9}}));
    removeTeams();
}

TEST(ChatInboxRouterFeatures, ChatMessageEventsBecomeIncomingMessages)
{
    const InboxEvent event{QStringLiteral("chat.message"), QStringLiteral("r1"),
                           Json{{"sender_id", "bob"}, {"sender_name", "Bob"}, {"created_at", "2024-05-01T10:00:00"},
                                {"message_type", "call"}, {"call_type", "voice"},
                                {"ai_context", "{\"session_status\": \"ringing\"}"}, {"whatsapp_direction", "inbound"}},
                           QStringLiteral("me")};
    const IncomingChatMessage message = incomingChatMessageFrom(event);
    EXPECT_EQ(message.roomId, QStringLiteral("r1"));
    EXPECT_EQ(message.senderId, QStringLiteral("bob"));
    EXPECT_EQ(message.senderName, QStringLiteral("Bob"));
    EXPECT_EQ(message.createdAt, parseIsoStrict(u"2024-05-01T10:00:00Z"));
    EXPECT_TRUE(message.isCallType);
    EXPECT_EQ(message.callType, QStringLiteral("voice"));
    EXPECT_EQ(message.aiContext, (Json{{"session_status", "ringing"}}));
    EXPECT_EQ(message.whatsappDirection, QStringLiteral("inbound"));
}

TEST(ChatInboxRouterFeatures, AStreamListenerHearsOnlyItsStreamUntilRemoved)
{
    ChatInboxRouter router;
    std::vector<Json> companion;
    auto removeCompanion = listenToInboxStream(router, &ChatInboxRouter::companion,
                                               [&](const InboxEvent& event) { companion.push_back(event.data); });
    std::vector<int> ticks;
    auto removeTicks = inboxStreamTicks(router, &ChatInboxRouter::contactRequests)([&](int tick) { ticks.push_back(tick); });

    router.route(QStringLiteral("companion.changed"), QStringLiteral("user:u1"), Json{{"level", 2}}, QStringLiteral("u1"));
    router.route(QStringLiteral("contact.request_changed"), QStringLiteral("user:u1"), Json{{"id", "c1"}},
                 QStringLiteral("u1"));
    ASSERT_EQ(companion.size(), 1u);
    EXPECT_EQ(companion[0], (Json{{"level", 2}}));
    EXPECT_EQ(ticks, std::vector<int>{0});

    removeCompanion();
    removeTicks();
    router.route(QStringLiteral("companion.changed"), QStringLiteral("user:u1"), Json::object(), QStringLiteral("u1"));
    router.route(QStringLiteral("contact.request_changed"), QStringLiteral("user:u1"), Json::object(),
                 QStringLiteral("u1"));
    EXPECT_EQ(companion.size(), 1u);
    EXPECT_EQ(ticks.size(), 1u);
}

} // namespace
} // namespace tolvik
