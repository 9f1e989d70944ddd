#include "chat_receipts_fixture.h"

#include "database/chat/chat_message_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "providers/features/release_card_notifier.h"
#include "providers/room_info/group_receipts.h"

#include "../../../devbackend/src/dev_backend.h"

#include <map>

namespace tolvik {
namespace {

const QString kTicksReceipts = QStringLiteral("/api/v1/chat/rooms/receipts");

// Answers every receipt read with these read entries (message id -> readers).
devbackend::ScriptedAnswer ticksReadAnswer(const QString& roomId, const std::map<QString, QStringList>& readers)
{
    Json read = Json::object();
    for (const auto& [id, users] : readers) {
        Json entries = Json::array();
        for (const QString& user : users)
            entries.push_back(Json{{"user_id", user.toStdString()}, {"read_at", "2024-05-01T10:00:00Z"}});
        read[id.toStdString()] = entries;
    }
    Json rooms = Json::object();
    rooms[roomId.toStdString()] = Json{{"read", read}, {"delivered", Json::object()}};
    devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, Json{{"rooms", rooms}});
    answer.times = 0;
    return answer;
}

QStringList ticksAskedIds(const devbackend::HttpRequest& request, const QString& roomId)
{
    QStringList ids;
    const Json body = Json::parse(request.body.toStdString());
    for (const Json& id : body["rooms"][roomId.toStdString()])
        ids.append(QString::fromStdString(id.get<std::string>()));
    return ids;
}

class FixedDeliveryStates final : public DeliveryStatesSource
{
public:
    QCoro::Task<std::map<QString, QString>> deliveryStates(QString) override { co_return states; }
    std::map<QString, QString> states;
};

using OwnMessageTicksTest = test::ChatReceiptsFixture;

TEST_F(OwnMessageTicksTest, ReadLookupsAskOnceInFifteenSecondsAndNeedSomeoneOtherThanTheSender)
{
    const QString dm = QStringLiteral("dm");
    rooms().setRooms({room(dm, ChatRoomType::direct)});
    messages().setActiveMessages({ownMessage("m1", dm), ownMessage("m2", dm)});
    backend->overrideRoute("POST", kTicksReceipts, ticksReadAnswer(dm, {{"m1", {alice.userId}}}));

    test::waitForTask(ticks->hydrateDmReadReceipts(dm, {"m1", "m2"}));
    test::waitForTask(ticks->hydrateDmReadReceipts(dm, {"m1", "m2"}));
    EXPECT_EQ(requests(kTicksReceipts), 1) << "the second call within 15 s asks nothing";
    EXPECT_EQ(active("m1")->status, MessageStatus::sent) << "a read naming only the sender is no read";

    clock.advanceMs(14'999);
    test::waitForTask(ticks->hydrateDmReadReceipts(dm, {"m1", "m2"}));
    EXPECT_EQ(requests(kTicksReceipts), 1);

    backend->clearOverrides();
    backend->overrideRoute("POST", kTicksReceipts, ticksReadAnswer(dm, {{"m1", {alice.userId, bob.userId}}}));
    clock.advanceMs(1);
    test::waitForTask(ticks->hydrateDmReadReceipts(dm, {"m1", "m2"}));
    ASSERT_EQ(requests(kTicksReceipts), 2) << "unconfirmed ids are asked again after 15 s";
    EXPECT_EQ(ticksAskedIds(backend->requestsTo(kTicksReceipts, "POST").last(), dm), (QStringList{"m1", "m2"}));
    ASSERT_TRUE(active("m1"));
    EXPECT_EQ(active("m1")->status, MessageStatus::read);
    EXPECT_TRUE(active("m1")->isRead);
    EXPECT_EQ(active("m2")->status, MessageStatus::sent);

    // The read copy is stored; a settled id is never asked again.
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto stored = test::waitForTask(cache->messages().getMessageById(QStringLiteral("m1")));
        return stored && stored->status == MessageStatus::read;
    }));
    clock.advanceMs(15'000);
    test::waitForTask(ticks->hydrateDmReadReceipts(dm, {"m1", "m2"}));
    ASSERT_EQ(requests(kTicksReceipts), 3);
    EXPECT_EQ(ticksAskedIds(backend->requestsTo(kTicksReceipts, "POST").last(), dm), QStringList{"m2"});
}

TEST_F(OwnMessageTicksTest, DeliveryLookupHoldsReadsOfTheSameIdsForFifteenSeconds)
{
    const QString dm = QStringLiteral("dm");
    rooms().setRooms({room(dm, ChatRoomType::direct)});
    messages().setActiveMessages({ownMessage("m1", dm)});
    Json answer = Json::parse(R"({"rooms": {"dm": {"read": {}, "delivered": {"m1": [{"user_id": "someone"}]}}}})");
    auto scripted = devbackend::ScriptedAnswer::json(200, answer);
    scripted.times = 0;
    backend->overrideRoute("POST", kTicksReceipts, scripted);

    test::waitForTask(ticks->hydrateDmDeliveryReceipts(dm, {"m1"}));
    ASSERT_TRUE(active("m1")->deliveredRecipientAt.has_value()) << "a delivery naming anyone counts";
    EXPECT_EQ(active("m1")->status, MessageStatus::delivered);
    test::waitForTask(ticks->hydrateDmReadReceipts(dm, {"m1"}));
    EXPECT_EQ(requests(kTicksReceipts), 1) << "the read lookup shares the delivery lookup's ask time";
}

TEST_F(OwnMessageTicksTest, AdvancingReachesEachHeldCopyAndNeverLowersATick)
{
    const QString dm = QStringLiteral("dm");
    ChatMessage readAlready = ownMessage("read", dm);
    readAlready.status = MessageStatus::read;
    readAlready.isRead = true;
    const ChatMessage both = ownMessage("both", dm);
    const ChatMessage cachedOnly = ownMessage("cached", dm);
    ChatMessage fromBob = ownMessage("bobs", dm);
    fromBob.senderId = bob.userId;
    messages().setActiveMessages({readAlready, both, fromBob});
    messageCache().setCacheFor(dm, {both, cachedOnly});
    const ChatMessage storedOnly = ownMessage("stored", dm);
    test::waitForTask(cache->messages().saveMessages({storedOnly}));

    // Delivery of a read message still fills the delivery time; the status stays read.
    ticks->advanceOwnMessageTick(dm, "read", alice.userId, MessageStatus::delivered);
    EXPECT_EQ(active("read")->status, MessageStatus::read);
    EXPECT_TRUE(active("read")->deliveredRecipientAt.has_value());
    EXPECT_TRUE(active("read")->isDelivered);

    ticks->advanceOwnMessageTick(dm, "both", alice.userId, MessageStatus::read);
    ticks->advanceOwnMessageTick(dm, "cached", alice.userId, MessageStatus::delivered);
    ticks->advanceOwnMessageTick(dm, "bobs", alice.userId, MessageStatus::read);
    ticks->advanceOwnMessageTick(dm, "stored", alice.userId, MessageStatus::delivered);
    ticks->advanceOwnMessageTick(dm, "both", alice.userId, MessageStatus::delivered);

    EXPECT_EQ(active("both")->status, MessageStatus::read) << "a later delivery does not lower it";
    EXPECT_EQ(active("bobs")->status, MessageStatus::sent) << "matched by sender too";
    const QList<ChatMessage> cached = messageCache().state().messagesByChatId.value(dm);
    ASSERT_EQ(cached.size(), 2);
    EXPECT_EQ(cached[0].status, MessageStatus::read);
    EXPECT_EQ(cached[1].status, MessageStatus::delivered);

    // The room's ordered store got the advanced copies.
    const auto store = stores->getOrSeedDmStore(dm, {});
    QHash<QString, MessageStatus> inStore;
    for (const ChatMessage& m : store->toList())
        inStore.insert(m.id, m.status);
    EXPECT_EQ(inStore.value(QStringLiteral("both")), MessageStatus::read);
    EXPECT_EQ(inStore.value(QStringLiteral("cached")), MessageStatus::delivered);

    // A message held nowhere in memory is advanced in the chat cache.
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto stored = test::waitForTask(cache->messages().getMessageById(QStringLiteral("stored")));
        return stored && stored->status == MessageStatus::delivered && stored->deliveredRecipientAt;
    }));
}

TEST_F(OwnMessageTicksTest, GroupStatusesFollowEveryRecipientAndAnEmailFailureSticks)
{
    const QString group = QStringLiteral("g");
    auto states = std::make_shared<FixedDeliveryStates>();
    installDeliveryStatesSource(states);
    rooms().setRooms({room(group, ChatRoomType::group)});
    ChatParticipant agent = person(QStringLiteral("agent"));
    agent.actorKind = QStringLiteral("agent");
    participants = {person(alice.userId), person(QStringLiteral("ann")), person(QStringLiteral("bob")), agent,
                    person(QStringLiteral("late"), clock.now().plusMillis(60'000))};
    const ChatMessage m1 = ownMessage("m1", group);
    const ChatMessage m2 = ownMessage("m2", group);
    const ChatMessage m3 = ownMessage("m3", group);
    ChatMessage elsewhere = ownMessage("m4", QStringLiteral("other"));
    messages().setActiveMessages({m1, m2, m3, elsewhere});
    messageCache().setCacheFor(group, {m1});

    window.read(groupReadReceiptsProvider(group)).merge({{"m1", {"ann", "bob"}}, {"m4", {"ann", "bob"}}});
    window.read(groupDeliveryReceiptsProvider(group)).merge({{"m1", {"ann"}}, {"m2", {"ann", "bob"}}, {"m3", {"ann"}}});
    ticks->reconcileGroupMessageStatuses(group);

    EXPECT_EQ(active("m1")->status, MessageStatus::read) << "read by all, even with a delivery missing";
    EXPECT_EQ(active("m2")->status, MessageStatus::delivered);
    EXPECT_EQ(active("m3")->status, MessageStatus::sent) << "bob has not received it";
    EXPECT_EQ(active("m4")->status, MessageStatus::sent) << "another room's message is left alone";
    EXPECT_EQ(messageCache().state().messagesByChatId.value(group).first().status, MessageStatus::read);

    // An e-mail delivery failure marks a read message failed, and a rerun keeps it.
    states->states = {{QStringLiteral("m1"), QStringLiteral("failed")}};
    test::waitForTask(window.read(externalDeliveryProvider(group)).refreshStates());
    ticks->reconcileGroupMessageStatuses(group);
    EXPECT_EQ(active("m1")->status, MessageStatus::failed);
    ticks->reconcileGroupMessageStatuses(group);
    EXPECT_EQ(active("m1")->status, MessageStatus::failed);
    installDeliveryStatesSource(nullptr);

    // A read receipt of a listed group room settles from the maps, never directly.
    window.read(groupDeliveryReceiptsProvider(group)).merge({{"m3", {"bob"}}});
    ticks->applyReadStatusUpdate(group, "m2", alice.userId);
    EXPECT_EQ(active("m2")->status, MessageStatus::delivered);
    EXPECT_EQ(active("m3")->status, MessageStatus::delivered);
}

TEST_F(OwnMessageTicksTest, GroupWithOnlyAgentsOrLateJoinersWaitsForNobody)
{
    const QString group = QStringLiteral("g");
    ChatParticipant agent = person(QStringLiteral("agent"));
    agent.actorKind = QStringLiteral("agent");
    participants = {person(alice.userId), agent, person(QStringLiteral("late"), clock.now().plusMillis(1))};
    messages().setActiveMessages({ownMessage("m1", group)});
    window.read(groupReadReceiptsProvider(group)).merge({{"m1", {"agent"}}});
    ticks->reconcileGroupMessageStatuses(group);
    EXPECT_EQ(active("m1")->status, MessageStatus::sent);
}

TEST_F(OwnMessageTicksTest, PeerReadRefreshIsDebouncedAndOnlyForDirectChats)
{
    const QString dm = backend->createRoom(QStringLiteral("direct"), QString(), QString(), alice.userId,
                                           {alice.userId, bob.userId});
    const QString group = QStringLiteral("g");
    rooms().setRooms({room(dm, ChatRoomType::direct), room(group, ChatRoomType::group)});
    const Json send{{"id", "m1"}, {"room_id", dm.toStdString()}, {"content", "hi"}};
    test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), send));
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(dm)));
    participants = {person(alice.userId), person(bob.userId)};
    messages().setActiveMessages({ownMessage("m1", dm)});
    backend->clearRequestLog();

    ticks->refreshMessageReadStatus(group, alice.userId, messages().state().messages, participants);
    EXPECT_EQ(clock.pendingTimers(), 0) << "a group arms nothing";

    for (int i = 0; i < 10; ++i) {
        ticks->refreshMessageReadStatus(dm, alice.userId, messages().state().messages, participants);
        clock.advanceMs(20);
    }
    EXPECT_EQ(requests(kTicksReceipts), 0);
    clock.advanceMs(300);
    ASSERT_TRUE(test::pumpUntil([&] { return active("m1")->status == MessageStatus::read; }));
    EXPECT_EQ(requests(kTicksReceipts), 1) << "ten calls, one lookup";
    EXPECT_EQ(messageCache().state().messagesByChatId.value(dm).first().status, MessageStatus::read);
}

TEST_F(OwnMessageTicksTest, OpeningARoomAsksReceiptsOnlyForRecentUnsettledOwnMessages)
{
    const QString dm = QStringLiteral("dm");
    rooms().setRooms({room(dm, ChatRoomType::direct)});
    participants = {person(alice.userId), person(bob.userId)};
    ChatMessage old = ownMessage("old", dm);
    old.createdAt = clock.now().plusMillis(-601'000);
    messages().setActiveMessages({old});
    test::waitForTask(ticks->settleReceipts(dm, alice.userId));
    EXPECT_EQ(requests(kTicksReceipts), 0) << "older than 600 s";
    EXPECT_EQ(clock.pendingTimers(), 1) << "the peer read refresh is still armed";

    // A recent unread one: its delivery is asked, and the read lookup right after shares that ask time.
    backend->overrideRoute("POST", kTicksReceipts, ticksReadAnswer(dm, {}));
    messages().setActiveMessages({old, ownMessage("new", dm)});
    test::waitForTask(ticks->settleReceipts(dm, alice.userId));
    ASSERT_EQ(requests(kTicksReceipts), 1);
    EXPECT_EQ(ticksAskedIds(backend->requestsTo(kTicksReceipts, "POST").last(), dm), QStringList{"new"});
}

TEST_F(OwnMessageTicksTest, GroupReceiptMapsMergeTheCacheAndTheBackendOnce)
{
    const QString group = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                              {alice.userId, bob.userId});
    const Json send{{"id", "m1"}, {"room_id", group.toStdString()}, {"content", "hi"}};
    test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), send));
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(group)));
    test::waitForTask(cache->syncState().upsertGroupReceipts(group, "m1", "read", {"carol"}));
    backend->clearRequestLog();

    GroupReadReceiptsNotifier reads(group, service.get(), cache.get());
    test::waitForTask(reads.fetchFor({"m1", ""}));
    ASSERT_TRUE(test::pumpUntil([&] { return reads.state().value("m1").size() == 2; }));
    EXPECT_EQ(reads.state().value("m1"), (QSet<QString>{"carol", bob.userId}));
    test::waitForTask(reads.fetchFor({"m1"}));
    EXPECT_EQ(requests(kTicksReceipts), 1) << "an id is fetched once";
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto cached = test::waitForTask(cache->syncState().getGroupReceiptsForMessages(group, "read", {"m1"}));
        return cached.value("m1").contains(bob.userId);
    }));
}

} // namespace
} // namespace tolvik
