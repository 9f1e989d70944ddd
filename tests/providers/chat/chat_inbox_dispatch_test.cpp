#include "providers/chat/holder/chat_inbox_dispatch.h"

#include "models/chat/messages/chat_message.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/completer.h"

#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {

// A dispatch over a router of its own, every handler recording what it was given.
class InboxDispatchTest : public ::testing::Test
{
protected:
    InboxDispatchTest()
    {
        InboxDispatchHost host;
        host.selectedChatId = [this] { return selected; };
        host.listedRoomIds = [this] { return listed; };
        host.setSyncTrigger = [this](const QString& trigger) { calls << QStringLiteral("trigger ") + trigger; };
        host.startRouter = [this] { ++routerStarts; };
        host.onGatewayReconnect = [this](std::function<void()> hook) {
            reconnectHooks.append(std::move(hook));
            return std::function<void()>([this] { ++hookRemovals; });
        };
        dispatch = std::make_unique<ChatInboxDispatch>(std::move(host), recordingHandlers(), &router);
    }

    InboxHandlers recordingHandlers()
    {
        InboxHandlers h;
        const auto roomAndData = [this](const char* name) {
            return [this, name](const QString& roomId, const Json& data) {
                calls << QStringLiteral("%1 %2 %3").arg(QLatin1String(name), roomId, QString::fromStdString(data.dump()));
            };
        };
        const auto event = [this](const char* name) {
            return [this, name](const InboxEvent& e) { calls << QLatin1String(name) + QLatin1Char(' ') + e.roomId; };
        };
        h.bumpThreadReplies = [this](const InboxEvent& e) { calls << QStringLiteral("bump ") + e.kind; };
        h.acknowledgeDelivery = roomAndData("ack");
        h.handleActiveMessageInsert = roomAndData("active");
        h.handleGlobalMessageInsert = roomAndData("global");
        h.applyMoveMarker = roomAndData("marker");
        h.applyPlacedMessage = [this](const QString& roomId, const std::optional<Json>& row,
                                      const std::optional<QString>& placedBy) {
            calls << QStringLiteral("placed %1 %2 by %3")
                         .arg(roomId, row ? QString::fromStdString((*row)["id"].dump()) : QStringLiteral("none"),
                              placedBy.value_or(QStringLiteral("none")));
        };
        h.applyMovedEvent = roomAndData("moved");
        h.applyUnplaced = [this](const QString& roomId, const QString& id) { calls << "unplaced " + roomId + " " + id; };
        h.dropHiddenForMe = [this](const QString& roomId, const QStringList& ids) {
            calls << "hidden " + roomId + " [" + ids.join(QLatin1Char(',')) + "]";
        };
        h.forgetDeletedMessage = roomAndData("forget");
        h.applyMessageUpdate = [this](const QString& roomId, const Json&) { calls << "update " + roomId; };
        h.rewindPreviewOffDeleted = [this](const QString& roomId, const QString& id) {
            calls << "rewind " + roomId + " " + id;
        };
        h.refreshPreviewFromUpdate = [this](const QString& roomId, const Json& row) {
            calls << "refresh " + roomId + " " + QString::fromStdString(row.dump());
        };
        h.refreshParticipantsForChat = [this](const QString& roomId) { calls << "roster " + roomId; };
        h.applyInboxReaction = event("reaction");
        h.onInboxReceipt = event("receipt");
        h.applyPushedSeat = event("seat");
        h.applyPushedBlock = event("block");
        h.applyPushedArchive = event("archive");
        h.applyPushedListSection = event("section");
        h.applyPushedClear = event("clear");
        h.scheduleRoomListReload = [this] { calls << QStringLiteral("reload list"); };
        h.applyInboxCounts = event("counts");
        h.applyInboxDismissal = event("dismissal");
        h.applyInboxStar = event("star");
        h.reloadSelectedRoom = [this](QString roomId) -> QCoro::Task<void> {
            calls << "reopen " + roomId;
            const Completer<void> gate = reopenGate;
            co_await gate.task();
        };
        h.syncRecentChats = [this](int count) { calls << QStringLiteral("recent %1").arg(count); };
        h.hydrateRoomRosters = [this](const QStringList& ids) { calls << "rosters " + ids.join(QLatin1Char(',')); };
        return h;
    }

    QStringList take() { return std::exchange(calls, {}); }

    void route(const char* kind, const char* room, const char* data)
    {
        router.route(QString::fromLatin1(kind), QStringLiteral("chat:") + QLatin1String(room), Json::parse(data),
                     QStringLiteral("u-alice"));
    }

    void deliver(const char* kind, const char* data)
    {
        dispatch->onInboxMessage(InboxEvent{QString::fromLatin1(kind), QStringLiteral("r1"), Json::parse(data), {}});
    }

    test::RecordingAnalytics analytics;
    ChatInboxRouter router;
    std::optional<QString> selected;
    QStringList listed{QStringLiteral("r1"), QStringLiteral("r2")};
    QStringList calls;
    int routerStarts = 0;
    int hookRemovals = 0;
    QList<std::function<void()>> reconnectHooks;
    Completer<void> reopenGate;
    std::unique_ptr<ChatInboxDispatch> dispatch;
};

TEST_F(InboxDispatchTest, EachStreamIsSubscribedOnceAndGoesToItsHandlers)
{
    dispatch->setupGatewayInbox();
    dispatch->setupGatewayInbox();
    EXPECT_EQ(routerStarts, 2);
    EXPECT_EQ(reconnectHooks.size(), 1);

    route("chat.roster", "r1", "{}");
    route("chat.reaction", "r1", R"({"message_id":"m1","reactions":{}})");
    route("chat.star", "r1", R"({"message_id":"m1","starred":true})");
    route("chat.counts", "r1", R"({"unread_count":0})");
    route("chat.participant", "r2", R"({"is_archived":true})");
    EXPECT_EQ(take(), (QStringList{"roster r1", "reaction r1", "star r1", "counts r1", "seat r2", "block r2",
                                   "archive r2", "section r2", "clear r2", "reload list"}));

    // A router event of the message family reaches the dispatch exactly once.
    route("chat.message.unplaced", "r1", R"({"message_id":"m9"})");
    EXPECT_EQ(take(), (QStringList{"bump chat.message.unplaced", "unplaced r1 m9"}));

    // Teardown: nothing more arrives and the reconnect hook is removed.
    dispatch->dispose();
    route("chat.roster", "r1", "{}");
    route("chat.message.unplaced", "r1", R"({"message_id":"m9"})");
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(hookRemovals, 1);
}

TEST_F(InboxDispatchTest, MessageFamilyKindsGoToTheirHandlersInOrder)
{
    selected = QStringLiteral("r1");
    struct Case
    {
        const char* kind;
        const char* data;
        QStringList expected;
    };
    const QList<Case> cases{
        {"chat.message", R"({"id":"m1"})",
         {"bump chat.message", R"(ack r1 {"id":"m1"})", R"(active r1 {"id":"m1"})", R"(marker r1 {"id":"m1"})"}},
        {"chat.message.deleted", R"({"new":{"id":"m1","is_deleted":true}})",
         {"bump chat.message.deleted", R"(forget r1 {"new":{"id":"m1","is_deleted":true}})", "update r1",
          "rewind r1 m1"}},
        {"chat.message.deleted", R"({"record":{"id":"m1","is_deleted":false}})",
         {"bump chat.message.deleted", R"(forget r1 {"record":{"id":"m1","is_deleted":false}})", "update r1",
          R"(refresh r1 {"id":"m1","is_deleted":false})"}},
        // Deleted, but without a text id: the preview is refreshed from the row instead.
        {"chat.message.updated", R"({"id":7,"is_deleted":true})",
         {"bump chat.message.updated", "update r1", R"(refresh r1 {"id":7,"is_deleted":true})"}},
        {"chat.message.updated", R"({"new":"not a row"})", {"bump chat.message.updated", "update r1"}},
        {"chat.message.placed",
         R"({"message":{"id":"m2"},"placement":{"server_seq_id":4,"created_by_actor_id":"u-bob"}})",
         {"bump chat.message.placed", R"(placed r1 "m2" by u-bob)"}},
        {"chat.message.moved", R"({"from_room_id":"r0"})",
         {"bump chat.message.moved", R"(moved r1 {"from_room_id":"r0"})"}},
        {"chat.message.dismissed", R"({"message_ids":["m1",3,"m2",null]})",
         {"bump chat.message.dismissed", "hidden r1 [m1,m2]"}},
        {"chat.message.dismissed", "{}", {"bump chat.message.dismissed", "hidden r1 []"}},
        {"chat.message.unplaced", "{}", {"bump chat.message.unplaced"}},
        {"chat.message.unplaced", R"({"message_id":5})", {"bump chat.message.unplaced"}},
        {"chat.message.unknown", R"({"id":"m1"})", {"bump chat.message.unknown"}},
    };
    for (const Case& c : cases) {
        deliver(c.kind, c.data);
        EXPECT_EQ(take(), c.expected) << c.kind << " " << c.data;
    }

    // Another room, or a room not selected yet: the cache-only insertion.
    selected.reset();
    deliver("chat.message", R"({"id":"m3"})");
    EXPECT_EQ(take(), (QStringList{"bump chat.message", R"(ack r1 {"id":"m3"})", R"(global r1 {"id":"m3"})",
                                   R"(marker r1 {"id":"m3"})"}));
}

TEST_F(InboxDispatchTest, AFailingHandlerStopsNoneOfTheOthers)
{
    dispatch->handlers().applyPushedSeat = [](const InboxEvent&) { throw std::runtime_error("bad seat"); };
    dispatch->handlers().acknowledgeDelivery = [](const QString&, const Json&) { throw std::runtime_error("ack"); };
    dispatch->setupGatewayInbox();
    route("chat.participant", "r1", R"({"membership_class":5})");
    EXPECT_EQ(take(), (QStringList{"block r1", "archive r1", "section r1", "clear r1", "reload list"}));
    deliver("chat.message", R"({"id":"m1"})");
    EXPECT_EQ(take(), (QStringList{"bump chat.message", R"(global r1 {"id":"m1"})", R"(marker r1 {"id":"m1"})"}));
}

TEST_F(InboxDispatchTest, ReconnectsDuringAPassRunExactlyOneMorePass)
{
    selected = QStringLiteral("r2");
    QCoro::Task<void> first = dispatch->reconnectRealtimeSubscriptions();
    EXPECT_TRUE(dispatch->isReconnecting());
    EXPECT_EQ(take(), (QStringList{"trigger reconnect", "reopen r2"}));
    for (int i = 0; i < 3; ++i)
        test::waitForTask(dispatch->reconnectRealtimeSubscriptions());
    EXPECT_TRUE(calls.isEmpty());

    // The first pass ends; one more runs (its reopen passes the completed gate at once).
    reopenGate.complete();
    test::waitForTask(std::move(first));
    EXPECT_EQ(take(), (QStringList{"recent 2", "rosters r1,r2", "trigger reconnect", "reopen r2", "recent 2",
                                   "rosters r1,r2"}));
    EXPECT_FALSE(dispatch->isReconnecting());
    EXPECT_EQ(routerStarts, 2);
    EXPECT_EQ(reconnectHooks.size(), 1);
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_reconnect")).size(), 2);

    // Without a selected room nothing is reopened; the hook itself starts a pass.
    selected.reset();
    reconnectHooks.first()();
    test::drainEvents();
    EXPECT_EQ(take(), (QStringList{"recent 2", "rosters r1,r2"}));
}

TEST_F(InboxDispatchTest, AFailingReopenEndsThePassAndTheNextReconnectRunsNormally)
{
    selected = QStringLiteral("r1");
    reopenGate.fail(std::runtime_error("room gone"));
    EXPECT_THROW(test::waitForTask(dispatch->reconnectRealtimeSubscriptions()), std::runtime_error);
    EXPECT_EQ(take(), (QStringList{"trigger reconnect", "reopen r1"}));
    EXPECT_FALSE(dispatch->isReconnecting());

    reopenGate = Completer<void>();
    reopenGate.complete();
    test::waitForTask(dispatch->reconnectRealtimeSubscriptions());
    EXPECT_EQ(take(), (QStringList{"trigger reconnect", "reopen r1", "recent 2", "rosters r1,r2"}));
}

TEST(InboxRecordTest, TheRowIsTakenFromNewThenRecordThenTheDataItself)
{
    struct Case
    {
        const char* data;
        std::optional<const char*> row;
    };
    const QList<Case> cases{
        {R"({"new":{"id":"n"},"record":{"id":"r"}})", R"({"id":"n"})"},
        {R"({"new":null,"record":{"id":"r"}})", R"({"id":"r"})"},
        {R"({"id":"d","content":"x"})", R"({"id":"d","content":"x"})"},
        // A "new" that is no map hides the record.
        {R"({"new":"text","record":{"id":"r"}})", std::nullopt},
        {R"({"new":null,"record":[1]})", std::nullopt},
        {R"(["id"])", std::nullopt},
        {R"("text")", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Json> row = inboxRecordOf(Json::parse(c.data));
        ASSERT_EQ(row.has_value(), c.row.has_value()) << c.data;
        if (row) {
            EXPECT_EQ(*row, Json::parse(*c.row)) << c.data;
        }
    }
}

TEST(InboxRecordTest, ARowWithoutIdOrCreationTimeOrWithBadValuesMapsToNothing)
{
    EXPECT_TRUE(mapRealtimeRow(Json::parse(R"({"id":"m1","room_id":"r1","sender_id":"u","content":"hi",
                                               "created_at":"2024-05-01T10:00:00Z"})"), std::nullopt));
    EXPECT_FALSE(mapRealtimeRow(Json::parse(R"({"id":"m1","content":"hi"})"), std::nullopt));
    EXPECT_FALSE(mapRealtimeRow(Json::parse(R"({"content":"hi","created_at":"2024-05-01T10:00:00Z"})"), std::nullopt));
    EXPECT_FALSE(mapRealtimeRow(Json::parse(R"({"id":"m1","created_at":"yesterday"})"), std::nullopt));
}

} // namespace tolvik
