#include "providers/chat/sends/message_moves_notifier.h"

#include "support/fixtures/chat_holder_fixture.h"
#include "support/fakes/fake_connectivity_source.h"

#include "providers/connectivity/connectivity_notifier.h"

#include <gtest/gtest.h>

namespace tolvik {

class MessageMovesTest : public ChatHolderFixture
{
protected:
    MessageMovesTest() : ChatHolderFixture({.listPeople = true})
    {
        // The same window, with connectivity the test switches.
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      supabaseAuthServiceProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<SupabaseAuthServiceHolder>(service);
                      }),
                      test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
                      connectivityProvider.overrideWith([this](StateContainer&) {
                          connectivity = new test::FakeConnectivitySource;
                          return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
                      }),
                  });
    }

    int moveRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/move"), "POST").size()); }
    void comeBackOnline()
    {
        connectivity->change({ConnectivityResult::none});
        connectivity->change({ConnectivityResult::wifi});
        test::drainEvents();
    }
    void failNextMove(devbackend::ScriptedAnswer answer)
    {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/move"), answer);
    }
    // Every move request loses its connection until the overrides are cleared.
    void dropMoves()
    {
        devbackend::ScriptedAnswer dropped;
        dropped.dropConnection = true;
        dropped.times = 0;
        failNextMove(dropped);
    }
    MessageMovesNotifier::Asked moveToGroup(ChatHolderProbe& notifier, const ChatMessage& message)
    {
        return test::waitForTask(notifier.actions().messageMoves().moveMessages(true, {message}, MoveMode::move, roomId,
                                                                      MoveToRoom{otherRoomId}, QStringLiteral("Other")));
    }

    test::FakeConnectivitySource* connectivity = nullptr;
};

TEST_F(MessageMovesTest, AMoveShowsAtOnceAndSettlesOnTheServersAnswer)
{
    ChatHolderProbe& notifier = signedInHolder();
    const ChatMessage message = sentMessage(notifier, QStringLiteral("belongs elsewhere"));
    cache().setCacheFor(otherRoomId, {});

    const MessageMovesNotifier::Asked asked = moveToGroup(notifier, message);

    EXPECT_FALSE(asked.failure);
    EXPECT_FALSE(notifier.actions().messageMoves().pendingMove(asked.requestId));
    EXPECT_FALSE(chatHolderRow(messages().state().messages, message.id));
    // The local marker gave way to the server's.
    EXPECT_FALSE(chatHolderRow(messages().state().messages, localMoveMarkerId(asked.requestId)));
    const std::optional<ChatMessage> moved = cachedRow(otherRoomId, message.id);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->movedFromRoomId, std::optional<QString>(roomId));
    EXPECT_TRUE(moved->serverSeqId);
    EXPECT_TRUE(serverIds(otherRoomId).contains(message.id));

    // Nothing to move: nothing recorded, nothing sent.
    const MessageMovesNotifier::Asked none = test::waitForTask(
        notifier.actions().messageMoves().moveMessages(true, {}, MoveMode::move, roomId, MoveToRoom{otherRoomId}, std::nullopt));
    EXPECT_FALSE(none.failure);
    EXPECT_FALSE(none.requestId.isEmpty());
    EXPECT_TRUE(notifier.actions().messageMoves().state().isEmpty());
    EXPECT_EQ(moveRequests(), 1);
}

TEST_F(MessageMovesTest, UnreachedMovesRollBackAndRunAgainWhenBackOnline)
{
    ChatHolderProbe& notifier = signedInHolder();
    const ChatMessage first = sentMessage(notifier, QStringLiteral("try again later"));
    const ChatMessage second = sentMessage(notifier, QStringLiteral("and this one"));
    cache().setCacheFor(otherRoomId, {});
    dropMoves();

    const MessageMovesNotifier::Asked asked = moveToGroup(notifier, first);
    const MessageMovesNotifier::Asked other = moveToGroup(notifier, second);

    EXPECT_EQ(asked.failure, std::optional<QString>(QStringLiteral("Couldn't move those messages. Nothing was changed.")));
    const std::optional<PendingMove> failed = notifier.actions().messageMoves().pendingMove(asked.requestId);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, PendingMoveStatus::failed);
    EXPECT_FALSE(failed->refused);
    EXPECT_TRUE(chatHolderRow(messages().state().messages, first.id));
    EXPECT_FALSE(cachedRow(otherRoomId, first.id));

    const int unreached = moveRequests();
    backend->clearOverrides();
    comeBackOnline();

    ASSERT_TRUE(test::pumpUntil([&] { return notifier.actions().messageMoves().state().isEmpty(); }));
    EXPECT_EQ(moveRequests(), unreached + 2);
    for (const ChatMessage& message : {first, second}) {
        EXPECT_TRUE(serverIds(otherRoomId).contains(message.id));
        EXPECT_TRUE(cachedRow(otherRoomId, message.id));
        EXPECT_FALSE(chatHolderRow(messages().state().messages, message.id));
    }
    EXPECT_FALSE(notifier.actions().messageMoves().pendingMove(other.requestId));
}

TEST_F(MessageMovesTest, ARefusedMoveShowsTheServersMessageAndIsNotRetriedWhenBackOnline)
{
    ChatHolderProbe& notifier = signedInHolder();
    const ChatMessage message = sentMessage(notifier, QStringLiteral("not allowed"));
    cache().setCacheFor(otherRoomId, {});
    failNextMove(devbackend::ScriptedAnswer::json(422, Json{{"detail", "These messages can't go there"}}));

    const MessageMovesNotifier::Asked asked = moveToGroup(notifier, message);

    EXPECT_EQ(asked.failure, std::optional<QString>(QStringLiteral("These messages can't go there")));
    ASSERT_TRUE(notifier.actions().messageMoves().pendingMove(asked.requestId));
    EXPECT_TRUE(notifier.actions().messageMoves().pendingMove(asked.requestId)->refused);
    EXPECT_TRUE(chatHolderRow(messages().state().messages, message.id));
    // The marker stays until the move is dismissed.
    EXPECT_TRUE(chatHolderRow(messages().state().messages, localMoveMarkerId(asked.requestId)));

    comeBackOnline();
    quiesce();
    EXPECT_EQ(moveRequests(), 1);

    notifier.actions().messageMoves().dismiss(asked.requestId);
    EXPECT_FALSE(notifier.actions().messageMoves().pendingMove(asked.requestId));
    EXPECT_FALSE(chatHolderRow(messages().state().messages, localMoveMarkerId(asked.requestId)));
}

TEST_F(MessageMovesTest, AMoveRecordedByAnotherAccountIsNeitherSentNorChanged)
{
    ChatHolderProbe& notifier = signedInHolder();
    const ChatMessage message = sentMessage(notifier, QStringLiteral("ada's to move"));
    dropMoves();
    const MessageMovesNotifier::Asked asked = moveToGroup(notifier, message);
    ASSERT_TRUE(asked.failure);
    const int unreached = moveRequests();
    backend->clearOverrides();

    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.signedInUserId() == std::optional<QString>(bob.userId); }));

    EXPECT_EQ(test::waitForTask(notifier.actions().messageMoves().run(asked.requestId)),
              std::optional<QString>(QStringLiteral("Another account is signed in, so nothing was moved.")));
    comeBackOnline();
    quiesce();
    EXPECT_EQ(moveRequests(), unreached);
    ASSERT_TRUE(notifier.actions().messageMoves().pendingMove(asked.requestId));
    EXPECT_EQ(notifier.actions().messageMoves().pendingMove(asked.requestId)->status, PendingMoveStatus::failed);
}

TEST_F(MessageMovesTest, AFailedRemovalOfAPlacedCopyPutsItBack)
{
    ChatHolderProbe& notifier = signedInHolder();
    ChatMessage placed = sentMessage(notifier, QStringLiteral("placed"));
    placed.roomId = otherRoomId;
    placed.placementSeqId = 3;
    placed.placedAt = clock.now();
    cache().setCacheFor(otherRoomId, {placed});
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/chat/rooms/") + otherRoomId + QStringLiteral("/placements/") + placed.id,
                           devbackend::ScriptedAnswer::json(503, Json{{"detail", "down"}}));

    EXPECT_EQ(test::waitForTask(notifier.actions().messageMoves().unplace(otherRoomId, placed)),
              std::optional<QString>(QStringLiteral("Couldn't remove it from this thread.")));
    EXPECT_TRUE(cachedRow(otherRoomId, placed.id));
}

} // namespace tolvik
