#include "screens/chat/views/transcript/transcript_fetches.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "providers/room_info/group_receipts.h"
#include "screens/chat/views/transcript/message_list_view.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(OwnReceiptIdsTest, OnlyTheUsersSentMessagesFromBeforeTheRoomOpened)
{
    const Instant openedAt = Instant::fromSeconds(1'717'000'000 + 5 * 60);
    QList<ChatMessage> rows;
    for (int n = 1; n <= 7; ++n)
        rows.append(detailTestMessage(QStringLiteral("r1"), n, n == 2 ? "bob" : "me"));
    rows[2].isOptimistic = true; // m3: not on the server yet
    // m5 was created at the opening instant, m6 and m7 after it.
    EXPECT_EQ(ownReceiptIds(rows, QStringLiteral("me"), openedAt), (QStringList{"m1", "m4"}));
    EXPECT_TRUE(ownReceiptIds(rows, std::nullopt, openedAt).isEmpty());
}

using TranscriptFetchesTest = ChatDetailScreenTest;

TEST_F(TranscriptFetchesTest, ListAsksReceiptsDeliveryStatesAndMediaOnce)
{
    test::FakeClock clock(Instant::fromSeconds(1'717'000'000 + 10 * 60));
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    QStringList asks;
    QStringList refreshed;
    QStringList cached;
    TranscriptFetches::Targets targets;
    targets.receipts = [&asks](const QString& roomId, const QStringList& ids, bool group) {
        asks.append(roomId + (group ? QStringLiteral(" group ") : QStringLiteral(" direct ")) + ids.join(','));
    };
    targets.deliveryStates = [&refreshed](const QString& roomId) { refreshed.append(roomId); };
    targets.cacheMedia = [&cached](const ChatMessage& message) { cached.append(message.id); };
    QStringList reconciled;
    targets.reconcile = [&reconciled](const QString& roomId) { reconciled.append(roomId); };
    list.fetches().setTargets(targets);

    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.room.hasExternalParticipants = true;
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    for (int n = 1; n <= 4; ++n) {
        ChatMessage message = detailTestMessage(QStringLiteral("r1"), n, n % 2 ? "me" : "bob");
        if (n >= 3) {
            message.messageType = n == 3 ? MessageType::image : MessageType::video;
            message.fileUrl = QStringLiteral("http://127.0.0.1:1/%1").arg(n);
        }
        inputs.messages.append(message);
    }
    list.setInputs(inputs);
    test::drainEvents();
    EXPECT_EQ(asks, QStringList{"r1 group m1,m3"});
    EXPECT_EQ(refreshed, QStringList{"r1"});
    EXPECT_EQ(cached, (QStringList{"m3", "m4"}));

    // A group room's statuses follow its receipts.
    EXPECT_TRUE(reconciled.isEmpty());
    GroupReceiptMap read;
    read.insert(QStringLiteral("m1"), {QStringLiteral("bob")});
    scope->read(groupReadReceiptsProvider(QStringLiteral("r1"))).merge(read);
    test::drainEvents();
    EXPECT_EQ(reconciled, QStringList{"r1"});

    // The same count again asks nothing; rows bound again do not cache twice.
    list.setInputs(inputs);
    test::drainEvents();
    EXPECT_EQ(asks.size(), 1);
    EXPECT_EQ(cached.size(), 2);

    // A message sent during the visit is not asked about.
    ChatMessage sent = detailTestMessage(QStringLiteral("r1"), 20, "me");
    inputs.messages.append(sent);
    list.setInputs(inputs);
    EXPECT_EQ(asks.value(1), QStringLiteral("r1 group m1,m3"));

    // An embedded room never refreshes delivery states; a direct room asks the direct receipts.
    MessageListInputs embed = inputs;
    embed.room = detailTestRoom("r2");
    embed.room.type = ChatRoomType::embed;
    embed.room.hasExternalParticipants = true;
    for (ChatMessage& message : embed.messages)
        message.roomId = QStringLiteral("r2");
    list.setInputs(embed);
    test::drainEvents();
    EXPECT_EQ(refreshed, QStringList{"r1"});

    MessageListInputs direct = inputs;
    direct.room = detailTestRoom("r3");
    direct.room.type = ChatRoomType::direct;
    direct.room.hasExternalParticipants = true;
    clock.advanceMs(20 * 60 * 1000);
    list.setInputs(direct);
    test::drainEvents();
    EXPECT_EQ(asks.last(), QStringLiteral("r3 direct m1,m3,m20"))
        << "opening another room later takes its own opening time";
    EXPECT_EQ(refreshed, (QStringList{"r1", "r3"}));
    EXPECT_EQ(cached.size(), 2) << "media is asked once per message for the list's life";
}

} // namespace
} // namespace tolvik
