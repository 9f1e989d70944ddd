#include "providers/chat/sends/chat_list_ticks_notifier.h"

#include "chat_receipts_fixture.h"

#include "chat/chat_service.h"

#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Who is signed in, as the test says.
const Provider<ValueNotifier<std::optional<QString>>> listTicksTestUser{
    "listTicksTestUser", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

const QString kListTicksReceipts = QStringLiteral("/api/v1/chat/rooms/receipts");

class ChatListTicksTest : public test::ChatReceiptsFixture
{
protected:
    void SetUp() override
    {
        ChatReceiptsFixture::SetUp();
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("list-ticks-prefs.json")));
        listWindow = std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{
                        ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(listTicksTestUser); }),
                        chatRoomsProvider.overrideWith([](Watch& w) { return w.watch(roomsNotifierProvider).chatRooms; }),
                        chatListTicksProvider.overrideWith([this](StateContainer& c) {
                            return std::make_unique<ChatListTicksNotifier>(c, tickOptions(true));
                        }),
                        chatListTickForRoomProvider.inScope(),
                    });
        signInAs(alice.userId);
        dm = backend->createRoom(QStringLiteral("direct"), QString(), QString(), alice.userId, {alice.userId, bob.userId});
        group = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                    {alice.userId, bob.userId});
    }
    void TearDown() override
    {
        notifier.reset();
        listWindow.reset();
        ChatReceiptsFixture::TearDown();
    }

    void signInAs(const std::optional<QString>& userId) { listWindow->read(listTicksTestUser).setState(userId); }

    ChatListTicksNotifier::Options tickOptions(bool recordShares)
    {
        ChatListTicksNotifier::Options options;
        options.chatService = service.get();
        options.chatDb = cache.get();
        options.prefs = prefs.get();
        options.receipts = [this](std::function<void(const InboxEvent&)> sink) {
            receipt = std::move(sink);
            return std::function<void()>([this] { receipt = nullptr; });
        };
        options.onReconnect = [this](std::function<void()> hook) {
            reconnected = std::move(hook);
            return std::function<void()>([this] { reconnected = nullptr; });
        };
        if (recordShares) {
            options.shareWithRoom = [this](const QString& roomId, const QString& messageId, const QString&,
                                           ChatListTick tick) {
                shares.append(roomId + QLatin1Char('/') + messageId + QLatin1Char('=') + QString::number(int(tick)));
            };
        }
        return options;
    }
    // A notifier whose listed rooms all have their rows on screen, unless `onScreen` names them.
    ChatListTicksNotifier& make(bool recordShares = true, std::optional<QStringList> onScreen = std::nullopt)
    {
        notifier.reset();
        notifier = std::make_unique<ChatListTicksNotifier>(*listWindow, tickOptions(recordShares));
        if (!onScreen) {
            onScreen.emplace();
            for (const ChatRoom& r : rooms().state().chatRooms)
                onScreen->append(r.id);
        }
        for (const QString& id : *onScreen)
            notifier->showRoom(id);
        return *notifier;
    }

    // A message at the stand-in and the same row in alice's chat cache.
    void say(const QString& roomId, const QString& sender, const QString& id, qint64 seq,
             MessageStatus status = MessageStatus::sent)
    {
        backend->chat().send(sender, Json{{"id", id.toStdString()}, {"room_id", roomId.toStdString()}, {"content", "x"}},
                             QString());
        ChatMessage m = ownMessage(id, roomId);
        m.senderId = sender;
        m.serverSeqId = seq;
        m.createdAt = Instant::fromSeconds(1'700'000'000 + seq);
        m.status = status;
        test::waitForTask(cache->messages().saveMessages({m}));
    }
    void list(const QList<std::pair<QString, QString>>& roomAndLast)
    {
        QList<ChatRoom> listed;
        for (const auto& [id, last] : roomAndLast) {
            ChatRoom r = room(id, id == dm ? ChatRoomType::direct : ChatRoomType::group);
            r.teamId.reset();
            r.lastMessageId = last;
            listed.append(r);
        }
        rooms().setRooms(listed);
    }
    void withRosters()
    {
        for (const QString& roomId : {dm, group})
            test::waitForTask(cache->participants().saveParticipants(roomId, {person(alice.userId), person(bob.userId)}));
    }
    std::optional<ChatListTick> tickOf(const QString& roomId) const
    {
        const auto it = notifier->state().constFind(roomId);
        return it == notifier->state().cend() ? std::nullopt : std::optional(it.value());
    }
    void sendReceipt(const QString& roomId, const QString& userId, const Json& messageIds)
    {
        Json data{{"user_id", userId.toStdString()}, {"kind", "read"}};
        if (!messageIds.is_null())
            data["message_ids"] = messageIds;
        receipt(InboxEvent{QStringLiteral("chat.receipt"), roomId, data, alice.userId});
    }

    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<StateContainer> listWindow;
    std::unique_ptr<ChatListTicksNotifier> notifier;
    std::function<void(const InboxEvent&)> receipt;
    std::function<void()> reconnected;
    QStringList shares;
    QString dm;
    QString group;
};

TEST_F(ChatListTicksTest, OwnLatestMessagesGetTheirTicksFromReceiptsAndAreKeptPerUser)
{
    withRosters();
    const QString theirs = backend->createRoom(QStringLiteral("group"), QStringLiteral("T"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    const QString pending = backend->createRoom(QStringLiteral("group"), QStringLiteral("P"), QString(), alice.userId,
                                                {alice.userId, bob.userId});
    say(dm, alice.userId, QStringLiteral("d1"), 1);
    say(group, alice.userId, QStringLiteral("g1"), 1);
    say(theirs, alice.userId, QStringLiteral("t1"), 1);
    say(theirs, bob.userId, QStringLiteral("t2"), 2);
    say(pending, alice.userId, QStringLiteral("p1"), 1, MessageStatus::pending);
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(dm)));
    test::waitForTask(bobService->markRoomDelivered(group, bob.userId, QStringLiteral("test")));
    list({{dm, "d1"}, {group, "g1"}, {theirs, "t2"}, {pending, "p1"}});

    make();
    EXPECT_TRUE(notifier->state().isEmpty());
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->state().size() == 2; }));
    EXPECT_EQ(tickOf(dm), ChatListTick::read);
    EXPECT_EQ(tickOf(group), ChatListTick::delivered);
    EXPECT_EQ(tickOf(theirs), std::nullopt) << "someone else wrote last";
    EXPECT_EQ(tickOf(pending), std::nullopt) << "not sent yet";
    shares.sort();
    QStringList expectedShares{dm + "/d1=2", group + "/g1=1"};
    expectedShares.sort();
    EXPECT_EQ(shares, expectedShares);

    // Kept for alice: a new notifier shows them at once, before any recomputation.
    const auto stored = ChatListTicksNotifier::decode(prefs->getString(ChatListTicksNotifier::prefKey(alice.userId)).value_or(QString()));
    EXPECT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.value(dm).second, QStringLiteral("d1"));
    make();
    EXPECT_EQ(tickOf(dm), ChatListTick::read);
    EXPECT_EQ(tickOf(group), ChatListTick::delivered);
}

TEST_F(ChatListTicksTest, StoredFormSkipsWhatItCannotRead)
{
    const auto parsed = ChatListTicksNotifier::decode(QStringLiteral(
        R"({"a":{"t":2,"m":"x"},"b":{"t":3,"m":"y"},"c":{"t":"1","m":"z"},"d":{"t":1},"e":[1],"f":{"t":0,"m":"w"}})"));
    EXPECT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed.value(QStringLiteral("a")), std::make_pair(ChatListTick::read, QStringLiteral("x")));
    EXPECT_EQ(parsed.value(QStringLiteral("f")), std::make_pair(ChatListTick::single, QStringLiteral("w")));
    EXPECT_TRUE(ChatListTicksNotifier::decode(QStringLiteral("not json")).isEmpty());
    EXPECT_EQ(ChatListTicksNotifier::encode({{QStringLiteral("a"), ChatListTick::delivered},
                                             {QStringLiteral("no-id"), ChatListTick::read}},
                                            {{QStringLiteral("a"), QStringLiteral("m1")}}),
              QStringLiteral(R"({"a":{"t":1,"m":"m1"}})"));
}

TEST_F(ChatListTicksTest, ATickNeverGoesBackForTheSameMessageAndANewMessageHidesIt)
{
    withRosters();
    say(group, alice.userId, QStringLiteral("g1"), 1);
    test::waitForTask(bobService->markRoomDelivered(group, bob.userId, QStringLiteral("test")));
    // Stored as read, while the server now knows only the delivery.
    prefs->setString(ChatListTicksNotifier::prefKey(alice.userId), QStringLiteral(R"({")") + group
                                                                      + QStringLiteral(R"(":{"t":2,"m":"g1"}})"));
    list({{group, "g1"}});
    make();
    EXPECT_EQ(tickOf(group), ChatListTick::read);
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return shares.size() == 1; }));
    EXPECT_EQ(tickOf(group), ChatListTick::read) << "kept for the same message";

    // A newer own message: the old tick is hidden at once, then computed for the new one.
    say(group, alice.userId, QStringLiteral("g2"), 2);
    list({{group, "g2"}});
    EXPECT_EQ(tickOf(group), std::nullopt);
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return tickOf(group).has_value(); }));
    EXPECT_EQ(tickOf(group), ChatListTick::single);

    // Someone else writes last: the tick goes, from the stored ticks too.
    say(group, bob.userId, QStringLiteral("g3"), 3);
    list({{group, "g3"}});
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] {
        return !prefs->getString(ChatListTicksNotifier::prefKey(alice.userId)).value_or(QString()).contains(group);
    }));
    EXPECT_EQ(tickOf(group), std::nullopt);

    // A room that leaves the list takes its tick along, from the stored ticks too; one still listed keeps its own.
    say(group, alice.userId, QStringLiteral("g4"), 4);
    say(dm, alice.userId, QStringLiteral("d1"), 5);
    list({{group, "g4"}, {dm, "d1"}});
    notifier->showRoom(dm);
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return tickOf(group).has_value() && tickOf(dm).has_value(); }));
    list({{dm, "d1"}});
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] {
        return !prefs->getString(ChatListTicksNotifier::prefKey(alice.userId)).value_or(QString()).contains(group);
    }));
    EXPECT_EQ(tickOf(group), std::nullopt);
    EXPECT_EQ(tickOf(dm), ChatListTick::single);
}

// An arrival in any room changes the list; the ticks look up only their own rooms, never every
// room listed, and a tick stays while its room's latest message does.
TEST_F(ChatListTicksTest, AChangeOfTheListLooksUpOnlyTheRoomsWithATick)
{
    withRosters();
    say(group, alice.userId, QStringLiteral("g1"), 1);
    prefs->setString(ChatListTicksNotifier::prefKey(alice.userId), QStringLiteral(R"({")") + group
                                                                      + QStringLiteral(R"(":{"t":2,"m":"g1"}})"));
    list({{group, "g1"}});
    make();
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return shares.size() == 1; }));
    ASSERT_EQ(tickOf(group), ChatListTick::read);

    const quint64 before = notifier->roomsReadToPublish();
    constexpr int kOthers = 300;
    constexpr int kChanges = 10;
    for (int change = 0; change < kChanges; ++change) {
        QList<std::pair<QString, QString>> listed{{group, "g1"}};
        for (int i = 0; i < kOthers; ++i)
            listed.append({QStringLiteral("other-%1").arg(i), QStringLiteral("o-%1-%2").arg(i).arg(i == 0 ? change : 0)});
        list(listed);
    }
    EXPECT_LE(notifier->roomsReadToPublish() - before, quint64(kChanges)) << "one lookup a change, not every room";
    EXPECT_EQ(tickOf(group), ChatListTick::read) << "another room's arrival leaves the tick";

    list({{group, "g2"}});
    EXPECT_EQ(tickOf(group), std::nullopt) << "a newer message in its room hides it";
}

TEST_F(ChatListTicksTest, ReceiptsRecomputeOnlyTheRoomsTheyNameUnlessOwnOrAlreadyRead)
{
    withRosters();
    say(dm, alice.userId, QStringLiteral("d1"), 1);
    say(group, alice.userId, QStringLiteral("g1"), 1);
    list({{dm, "d1"}, {group, "g1"}});
    make();
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->state().size() == 2; }));
    ASSERT_EQ(tickOf(group), ChatListTick::single);
    backend->clearRequestLog();

    struct Case
    {
        const char* what;
        bool own;
        Json ids;
        bool asks;
    };
    for (const Case& c : {Case{"own receipt", true, Json::array({"g1"}), false},
                          Case{"names an older message", false, Json::array({"g0"}), false},
                          Case{"names the latest", false, Json::array({"g1"}), true},
                          Case{"names no message", false, Json(), true}}) {
        SCOPED_TRACE(c.what);
        backend->clearRequestLog();
        sendReceipt(group, c.own ? alice.userId : bob.userId, c.ids);
        clock.advanceMs(ChatListTicksNotifier::kSettleMs);
        if (c.asks) {
            ASSERT_TRUE(test::pumpUntil([&] { return requests(kListTicksReceipts) == 1; }));
        }
        test::drainEvents();
        EXPECT_EQ(requests(kListTicksReceipts), c.asks ? 1 : 0);
    }

    // Bob reads: the receipt raises the tick; a further receipt leaves a read tick alone.
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(group)));
    sendReceipt(group, bob.userId, Json::array({"g1"}));
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return tickOf(group) == ChatListTick::read; }));
    backend->clearRequestLog();
    sendReceipt(group, bob.userId, Json());
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    test::drainEvents();
    EXPECT_EQ(requests(kListTicksReceipts), 0);

    // A reconnect computes every own room again.
    ASSERT_TRUE(reconnected);
    reconnected();
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return requests(kListTicksReceipts) == 1; }));
}

TEST_F(ChatListTicksTest, AnotherUserEmptiesTheTicksAtOnceThenShowsTheirOwn)
{
    prefs->setString(ChatListTicksNotifier::prefKey(alice.userId), QStringLiteral(R"({"r1":{"t":2,"m":"a"}})"));
    prefs->setString(ChatListTicksNotifier::prefKey(bob.userId), QStringLiteral(R"({"r2":{"t":1,"m":"b"}})"));
    // The window's holder, watched per room as the sidebar rows do.
    auto& r1 = listWindow->read(chatListTickForRoomProvider(QStringLiteral("r1")));
    auto& r2 = listWindow->read(chatListTickForRoomProvider(QStringLiteral("r2")));
    EXPECT_EQ(r1.state(), ChatListTick::read);
    EXPECT_EQ(r2.state(), std::nullopt);

    signInAs(QStringLiteral("u-carol"));
    EXPECT_TRUE(listWindow->read(chatListTicksProvider).state().isEmpty()) << "alice's ticks go at once";
    EXPECT_EQ(r1.state(), std::nullopt);
    signInAs(bob.userId);
    EXPECT_EQ(r1.state(), std::nullopt);
    EXPECT_EQ(r2.state(), ChatListTick::delivered);
}

TEST_F(ChatListTicksTest, WithoutTheChatStateHolderTicksShowButNothingIsAdvanced)
{
    withRosters();
    say(dm, alice.userId, QStringLiteral("d1"), 1);
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(dm)));
    list({{dm, "d1"}});
    make(false);
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return tickOf(dm) == ChatListTick::read; }));
    EXPECT_FALSE(listWindow->contains(chatProvider)) << "the holder is not made for this";
    EXPECT_FALSE(window.contains(chatProvider));
}

TEST_F(ChatListTicksTest, OnlyRowsOnScreenGetTicksAndARowScrolledIntoViewGetsItsOwn)
{
    withRosters();
    say(dm, alice.userId, QStringLiteral("d1"), 1);
    say(group, alice.userId, QStringLiteral("g1"), 1);
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(dm)));
    test::waitForTask(bobService->markRoomDelivered(group, bob.userId, QStringLiteral("test")));
    list({{dm, "d1"}, {group, "g1"}});
    make(true, QStringList{dm});
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return tickOf(dm).has_value(); }));
    test::drainEvents();
    EXPECT_EQ(tickOf(dm), ChatListTick::read);
    EXPECT_EQ(tickOf(group), std::nullopt) << "off screen: not read, not asked";
    EXPECT_EQ(shares, QStringList{dm + "/d1=2"});

    // The group's row scrolls into view: its tick is worked out, the dm's is not asked again.
    backend->clearRequestLog();
    notifier->showRoom(group);
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return tickOf(group).has_value(); }));
    EXPECT_EQ(tickOf(group), ChatListTick::delivered);
    EXPECT_EQ(tickOf(dm), ChatListTick::read) << "kept while shown";
    EXPECT_EQ(requests(kListTicksReceipts), 1);

    // Bob reads the group while its row is off screen: nothing is asked then, the row is right once back.
    notifier->hideRoom(group);
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(group)));
    backend->clearRequestLog();
    sendReceipt(group, bob.userId, Json::array({"g1"}));
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    test::drainEvents();
    EXPECT_EQ(requests(kListTicksReceipts), 0);
    EXPECT_EQ(tickOf(group), ChatListTick::delivered) << "the last worked out, kept off screen";
    notifier->showRoom(group);
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return tickOf(group) == ChatListTick::read; }));

    // A room no longer listed loses its tick, on screen or not.
    list({{dm, "d1"}});
    clock.advanceMs(ChatListTicksNotifier::kSettleMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !tickOf(group).has_value(); }));
    EXPECT_EQ(tickOf(dm), ChatListTick::read);
}

TEST_F(ChatListTicksTest, ARowHoldingItsRoomsTickShowsTheRoomUntilItLetsGo)
{
    auto& ticks = listWindow->read(chatListTicksProvider);
    EXPECT_FALSE(ticks.isShown(dm));
    {
        auto& tick = listWindow->read(chatListTickForRoomProvider(dm));
        QObject row;
        listen(tick, &row, [](const std::optional<ChatListTick>&) {});
        EXPECT_TRUE(ticks.isShown(dm));
        EXPECT_FALSE(ticks.isShown(group));
    }
    // The row went: its member is let go on a later turn, and the room with it.
    ASSERT_TRUE(test::pumpUntil([&] { return !ticks.isShown(dm); }));
}

} // namespace
} // namespace tolvik
