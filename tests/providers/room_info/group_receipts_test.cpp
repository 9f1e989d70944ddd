#include "providers/chat/chat_receipts_fixture.h"

#include "database/chat/chat_sync_state_store.h"
#include "providers/room_info/group_receipts.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "utils/json/json_read.h"

#include "../../../devbackend/src/dev_backend.h"
#include "../../../devbackend/src/store.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace tolvik {
namespace {

const QString kGroupReceiptsPath = QStringLiteral("/api/v1/chat/rooms/receipts");

// The receipt read answered with these entries (message id -> user ids) for one room.
devbackend::ScriptedAnswer groupReceiptsAnswer(const QString& roomId, const QMap<QString, QStringList>& read,
                                               const QMap<QString, QStringList>& delivered)
{
    const auto entries = [](const QMap<QString, QStringList>& byMessage, const char* timeKey) {
        Json out = Json::object();
        for (auto it = byMessage.cbegin(); it != byMessage.cend(); ++it) {
            Json list = Json::array();
            for (const QString& user : it.value())
                list.push_back(Json{{"user_id", user.toStdString()}, {timeKey, "2024-05-01T10:00:00Z"}});
            out[it.key().toStdString()] = list;
        }
        return out;
    };
    Json rooms = Json::object();
    rooms[roomId.toStdString()] = Json{{"read", entries(read, "read_at")}, {"delivered", entries(delivered, "delivered_at")}};
    devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, Json{{"rooms", rooms}});
    answer.times = 0;
    return answer;
}

InboxEvent groupReceiptEvent(const QString& roomId, const Json& data)
{
    return InboxEvent{QStringLiteral("chat.receipt"), roomId, data, QStringLiteral("me")};
}

class GroupReceiptsTest : public test::ChatReceiptsFixture
{
protected:
    void SetUp() override
    {
        ChatReceiptsFixture::SetUp();
        group = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                    {alice.userId, bob.userId});
        readHolder = std::make_unique<GroupReadReceiptsNotifier>(group, service.get(), cache.get(), &router);
        deliveryHolder = std::make_unique<GroupDeliveryReceiptsNotifier>(group, service.get(), cache.get(), &router);
    }

    void TearDown() override
    {
        readHolder.reset();
        deliveryHolder.reset();
        ChatReceiptsFixture::TearDown();
    }

    QMap<QString, QStringList> cached(const QString& kind, const QStringList& ids)
    {
        return test::waitForTask(cache->syncState().getGroupReceiptsForMessages(group, kind, ids));
    }

    void settleCacheWrites()
    {
        // The holders write without waiting; a read queued behind them sees them done.
        static_cast<void>(cached(QStringLiteral("read"), {QStringLiteral("-")}));
        static_cast<void>(cached(QStringLiteral("delivery"), {QStringLiteral("-")}));
    }

    ChatInboxRouter router{nullptr};
    QString group;
    std::unique_ptr<GroupReadReceiptsNotifier> readHolder;
    std::unique_ptr<GroupDeliveryReceiptsNotifier> deliveryHolder;
};

TEST_F(GroupReceiptsTest, FetchAsksEachIdOnceAndReadsTheCacheFirst)
{
    const Json send{{"id", "m1"}, {"room_id", group.toStdString()}, {"content", "hi"}};
    test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), send));
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(group)));
    test::waitForTask(cache->syncState().upsertGroupReceipts(group, "m1", "read", {"carol"}));
    backend->clearRequestLog();

    QSignalSpy published(readHolder.get(), &StateNotifierBase::changed);
    // Nothing to ask: no cache read, no request, no state.
    test::waitForTask(readHolder->fetchFor({}));
    EXPECT_EQ(requests(kGroupReceiptsPath), 0);

    // Two overlapping calls for the same ids make one request.
    QCoro::Task<void> first = readHolder->fetchFor({"m1", "m2"});
    QCoro::Task<void> second = readHolder->fetchFor({"m2", "m1"});
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(first));
    EXPECT_EQ(requests(kGroupReceiptsPath), 1);
    EXPECT_EQ(readHolder->state().value("m1"), (QSet<QString>{"carol", bob.userId}));
    ASSERT_TRUE(readHolder->state().contains("m2")) << "asked and nobody read it";
    EXPECT_TRUE(readHolder->state().value("m2").isEmpty());

    // All asked before: nothing new is read or published.
    const qsizetype changes = published.size();
    test::waitForTask(readHolder->fetchFor({"m1", "m2"}));
    EXPECT_EQ(requests(kGroupReceiptsPath), 1);
    EXPECT_EQ(published.size(), changes);

    settleCacheWrites();
    const QStringList written = cached("read", {"m1"}).value("m1");
    EXPECT_EQ(QSet<QString>(written.cbegin(), written.cend()), (QSet<QString>{"carol", bob.userId}));
    EXPECT_FALSE(cached("read", {"m2"}).contains("m2")) << "an empty set is never written";
}

TEST_F(GroupReceiptsTest, DeliveryJoinsReceiversAndReadersAndCachesUnderItsOwnKind)
{
    backend->overrideRoute("POST", kGroupReceiptsPath,
                           groupReceiptsAnswer(group, {{"m1", {"reader"}}}, {{"m1", {"receiver"}}, {"m2", {"late"}}}));
    test::waitForTask(deliveryHolder->fetchFor({"m1", "m2"}));
    test::waitForTask(readHolder->fetchFor({"m1", "m2"}));
    EXPECT_EQ(deliveryHolder->state().value("m1"), (QSet<QString>{"reader", "receiver"}));
    EXPECT_EQ(deliveryHolder->state().value("m2"), QSet<QString>{"late"});
    EXPECT_EQ(readHolder->state().value("m1"), QSet<QString>{"reader"});
    EXPECT_TRUE(readHolder->state().value("m2").isEmpty());

    settleCacheWrites();
    EXPECT_EQ(cached("delivery", {"m1", "m2"}).keys(), (QStringList{"m1", "m2"}));
    EXPECT_EQ(cached("read", {"m1", "m2"}).keys(), QStringList{"m1"});
}

TEST_F(GroupReceiptsTest, AFailedReadPublishesNothingAndIsAskedAgain)
{
    devbackend::ScriptedAnswer failure = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    backend->overrideRoute("POST", kGroupReceiptsPath, failure);
    QSignalSpy published(readHolder.get(), &StateNotifierBase::changed);
    test::waitForTask(readHolder->fetchFor({"m1"}));
    EXPECT_EQ(requests(kGroupReceiptsPath), 1);
    EXPECT_TRUE(readHolder->state().isEmpty()) << "a failure is not \"nobody read it\"";
    EXPECT_EQ(published.size(), 0);

    backend->overrideRoute("POST", kGroupReceiptsPath, groupReceiptsAnswer(group, {{"m1", {"bob"}}}, {}));
    test::waitForTask(readHolder->fetchFor({"m1"}));
    EXPECT_EQ(requests(kGroupReceiptsPath), 2);
    EXPECT_EQ(readHolder->state().value("m1"), QSet<QString>{"bob"});
}

TEST_F(GroupReceiptsTest, AClosedRoomsHoldersGoAndHoldersMadeAgainShowWhatTheFirstLearned)
{
    {
        // The window's holders live while the room's transcript listens.
        StateContainer window;
        auto transcript = std::make_unique<QObject>();
        listen(window.read(groupReadReceiptsProvider(group)), transcript.get(), [](const GroupReceiptMap&) {});
        listen(window.read(groupDeliveryReceiptsProvider(group)), transcript.get(), [](const GroupReceiptMap&) {});
        transcript.reset();
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.contains(groupReadReceiptsProvider(group)));
        EXPECT_FALSE(window.contains(groupDeliveryReceiptsProvider(group)));
    }

    backend->overrideRoute("POST", kGroupReceiptsPath,
                           groupReceiptsAnswer(group, {{"m1", {"bob"}}}, {{"m1", {"carol"}}}));
    test::waitForTask(readHolder->fetchFor({"m1"}));
    test::waitForTask(deliveryHolder->fetchFor({"m1"}));
    settleCacheWrites();
    readHolder.reset();
    deliveryHolder.reset();

    // Made again while the backend is down: what the first holders learned comes from the chat cache.
    backend->overrideRoute("POST", kGroupReceiptsPath, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    readHolder = std::make_unique<GroupReadReceiptsNotifier>(group, service.get(), cache.get(), &router);
    deliveryHolder = std::make_unique<GroupDeliveryReceiptsNotifier>(group, service.get(), cache.get(), &router);
    test::waitForTask(readHolder->fetchFor({"m1"}));
    test::waitForTask(deliveryHolder->fetchFor({"m1"}));
    EXPECT_EQ(readHolder->state().value("m1"), QSet<QString>{"bob"});
    EXPECT_EQ(deliveryHolder->state().value("m1"), (QSet<QString>{"bob", "carol"}));
}

TEST_F(GroupReceiptsTest, HydrationThatBringsNothingNewPublishesNothing)
{
    test::waitForTask(cache->syncState().upsertGroupReceipts(group, "m1", "read", {"ann"}));
    backend->overrideRoute("POST", kGroupReceiptsPath, groupReceiptsAnswer(group, {{"m1", {"ann"}}}, {}));
    router.route(QStringLiteral("chat.receipt"), QStringLiteral("chat:") + group,
                 Json{{"kind", "read"}, {"user_id", "ann"}, {"message_ids", {"m1"}}}, QStringLiteral("me"));
    QSignalSpy published(readHolder.get(), &StateNotifierBase::changed);
    test::waitForTask(readHolder->fetchFor({"m1"}));
    EXPECT_EQ(published.size(), 0) << "the cache and the backend add nobody new";
    EXPECT_EQ(readHolder->state().value("m1"), QSet<QString>{"ann"});
}

TEST_F(GroupReceiptsTest, ReceiptEventsReachTheHoldersTheirKindAccepts)
{
    struct Case
    {
        const char* name;
        QString roomId;
        Json data;
        bool read;
        bool delivered;
    };
    const QString other = QStringLiteral("other-room");
    const QList<Case> cases{
        {"read reaches both", group, Json{{"kind", "read"}, {"user_id", "u1"}, {"message_ids", {"m1"}}}, true, true},
        {"delivered reaches delivery only", group,
         Json{{"kind", "delivered"}, {"user_id", "u2"}, {"message_ids", {"m1"}}}, false, true},
        {"other kinds reach neither", group, Json{{"kind", "room_read"}, {"user_id", "u3"}, {"message_ids", {"m1"}}},
         false, false},
        {"another room", other, Json{{"kind", "read"}, {"user_id", "u4"}, {"message_ids", {"m1"}}}, false, false},
        {"no user", group, Json{{"kind", "read"}, {"message_ids", {"m1"}}}, false, false},
        {"ids not a list", group, Json{{"kind", "read"}, {"user_id", "u5"}, {"message_ids", "m1"}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString user = JsonRead::text(c.data, "user_id").value_or(QString());
        router.receipts(groupReceiptEvent(c.roomId, c.data));
        EXPECT_EQ(readHolder->state().value("m1").contains(user) && !user.isEmpty(), c.read);
        EXPECT_EQ(deliveryHolder->state().value("m1").contains(user) && !user.isEmpty(), c.delivered);
    }
    // Elements that are not texts are skipped; a frame publishes once however many messages it names.
    QSignalSpy published(deliveryHolder.get(), &StateNotifierBase::changed);
    router.receipts(groupReceiptEvent(group, Json{{"kind", "delivered"}, {"user_id", "u6"}, {"message_ids", {"m2", 7, "m3"}}}));
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(deliveryHolder->state().value("m2"), QSet<QString>{"u6"});
    EXPECT_EQ(deliveryHolder->state().value("m3"), QSet<QString>{"u6"});

    settleCacheWrites();
    EXPECT_EQ(cached("read", {"m1"}).value("m1"), QStringList{"u1"});
}

TEST_F(GroupReceiptsTest, AFrameOfManyMessagesEndsAsItsMessagesOneByOne)
{
    // A read mark names every message it passed; its state and cache equal those of one frame per message.
    QStringList ids;
    for (int i = 0; i < 40; ++i)
        ids.append(QStringLiteral("m%1").arg(i));
    router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u1"}, {"message_ids", {"m3"}}}));
    Json many = Json::array();
    for (const QString& id : ids)
        many.push_back(id.toStdString());
    QSignalSpy published(readHolder.get(), &StateNotifierBase::changed);
    router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u2"}, {"message_ids", many}}));
    EXPECT_EQ(published.size(), 1);
    settleCacheWrites();
    const GroupReceiptMap batched = readHolder->state();
    const QMap<QString, QStringList> batchedCache = cached("read", ids);

    readHolder = std::make_unique<GroupReadReceiptsNotifier>(group, service.get(), cache.get(), &router);
    deliveryHolder.reset();
    test::waitForTask(cache->syncState().deleteGroupReceiptsForRoom(group));
    router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u1"}, {"message_ids", {"m3"}}}));
    for (const QString& id : ids)
        router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u2"}, {"message_ids", {id.toStdString()}}}));
    settleCacheWrites();
    EXPECT_EQ(readHolder->state(), batched);
    EXPECT_EQ(batched.value("m3"), (QSet<QString>{"u1", "u2"}));
    const QMap<QString, QStringList> oneByOne = cached("read", ids);
    ASSERT_EQ(oneByOne.keys(), batchedCache.keys());
    for (auto it = oneByOne.cbegin(); it != oneByOne.cend(); ++it) {
        const QStringList& other = batchedCache.value(it.key());
        EXPECT_EQ(QSet<QString>(it.value().cbegin(), it.value().cend()), QSet<QString>(other.cbegin(), other.cend())) << it.key().toStdString();
    }
}

TEST_F(GroupReceiptsTest, AKnownMemberPublishesAndWritesNothing)
{
    router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u1"}, {"message_ids", {"m1"}}}));
    settleCacheWrites();
    test::waitForTask(cache->syncState().deleteGroupReceiptsForRoom(group));
    QSignalSpy published(readHolder.get(), &StateNotifierBase::changed);
    router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u1"}, {"message_ids", {"m1"}}}));
    settleCacheWrites();
    EXPECT_EQ(published.size(), 0);
    EXPECT_TRUE(cached("read", {"m1"}).isEmpty()) << "a repeat is not written again";
}

// Receipts join the held map in place: a copy a reader kept before still shows what it showed,
// and a listener hears of each receipt that added someone, with the map as it now stands.
TEST_F(GroupReceiptsTest, AReceiptJoinsInPlaceAndLeavesReadersCopiesAsTheyWere)
{
    router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u1"}, {"message_ids", {"m1"}}}));
    const GroupReceiptMap kept = readHolder->state();
    QList<GroupReceiptMap> heard;
    auto watch = std::make_unique<QObject>();
    listen(*readHolder, watch.get(), [&heard](const GroupReceiptMap& now) { heard.append(now); });
    for (const char* id : {"m1", "m2", "m3"})
        router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u2"}, {"message_ids", {id}}}));
    router.receipts(groupReceiptEvent(group, Json{{"kind", "read"}, {"user_id", "u2"}, {"message_ids", {"m2"}}}));
    QCoreApplication::processEvents();

    EXPECT_EQ(kept, (GroupReceiptMap{{"m1", {"u1"}}}));
    const GroupReceiptMap now = readHolder->state();
    EXPECT_EQ(now, (GroupReceiptMap{{"m1", {"u1", "u2"}}, {"m2", {"u2"}}, {"m3", {"u2"}}}));
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last(), now);
}

TEST_F(GroupReceiptsTest, TheStandInTellsTheSenderWhoReadThroughTheInbox)
{
    const Json send{{"id", "m1"}, {"room_id", group.toStdString()}, {"content", "hi"}};
    test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), send));
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(group)));
    // Alice's durable inbox, routed as the gateway hands frames over.
    for (const auto& [id, entry] : backend->store().inboxAfter(alice.userId, 0, 0, 100)) {
        router.route(QString::fromStdString(entry.value("type", "")), QString::fromStdString(entry.value("scope", "")),
                     entry.value("data", Json::object()), alice.userId);
    }
    EXPECT_TRUE(readHolder->state().value("m1").contains(bob.userId));
    EXPECT_TRUE(deliveryHolder->state().value("m1").contains(bob.userId));
}

} // namespace
} // namespace tolvik
