#include "providers/chat/composer/conversation_starts.h"

#include "support/fixtures/chat_holder_fixture.h"

#include "models/calls/call_session.h"
#include "providers/chat/rooms/call_notifier.h"
#include "providers/chat/composer/composer_send_ops.h"
#include "providers/chat/threads/thread_starter.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_service_errors.h"

#include "store.h"
#include "support/process_tokens.h"
#include "utils/async/async_errors.h"

#include <gtest/gtest.h>

namespace tolvik {

class ConversationStartsTest : public ChatHolderFixture
{
protected:
    ConversationStartsTest() : ChatHolderFixture({.listPeople = true})
    {
        test::showProcessTokens([this]() -> std::optional<QString> {
            const std::optional<AuthSession> session = service->currentSession();
            return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        });
    }
    ~ConversationStartsTest() override { test::hideProcessTokens(); }

    int directRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/chat/direct"), "POST").size()); }
    std::optional<ChatRoom> listed(const QString& id)
    {
        for (const ChatRoom& room : rooms().state().chatRooms) {
            if (room.id == id)
                return room;
        }
        return std::nullopt;
    }
    void answerDirect(int status, const Json& body)
    {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/direct"), devbackend::ScriptedAnswer::json(status, body));
    }
    CallNotifier& call() { return scope->read(callNotifierProvider); }
};

TEST_F(ConversationStartsTest, AListedChatIsAnsweredAtOnceAndABlockRefusalInTheBackgroundMarksItAndIsReported)
{
    ChatHolderProbe& notifier = signedInHolder();
    answerDirect(403, Json{{"detail", "this person is not accepting messages from you"}});
    std::optional<QString> refusal;
    ConversationStarts::DirectChatOptions options;
    options.onRefused = [&refusal](std::exception_ptr error) {
        if (const auto* refused = failureAs<RoomCommandException>(error))
            refusal = refused->message();
    };

    const ChatRoom room = test::waitForTask(notifier.actions().conversations().findOrCreateDirectChat(bob.userId, options));

    EXPECT_EQ(room.id, roomId);
    ASSERT_TRUE(test::pumpUntil([&] { return refusal.has_value(); }));
    EXPECT_EQ(*refusal, QStringLiteral("this person is not accepting messages from you"));
    EXPECT_EQ(directRequests(), 1);
    EXPECT_EQ(listed(roomId)->viewerBlockedByPeer, std::optional<bool>(true));
}

TEST_F(ConversationStartsTest, ServerFirstAsksTheBackendAndFallsBackToTheListedChatOnlyForServerFailures)
{
    ChatHolderProbe& notifier = signedInHolder();
    ConversationStarts::DirectChatOptions serverFirst;
    serverFirst.serverFirst = true;

    answerDirect(503, Json{{"detail", "down"}});
    EXPECT_EQ(test::waitForTask(notifier.actions().conversations().findOrCreateDirectChat(bob.userId, serverFirst)).id, roomId);
    EXPECT_EQ(directRequests(), 1);

    // A refusal is the caller's to show, listed chat or not.
    answerDirect(422, Json{{"detail", "Pick someone else"}});
    try {
        test::waitForTask(notifier.actions().conversations().findOrCreateDirectChat(bob.userId, serverFirst));
        ADD_FAILURE() << "a refusal must reach the caller";
    } catch (const RoomCommandException& refusal) {
        EXPECT_EQ(refusal.statusCode(), 422);
        EXPECT_EQ(refusal.message(), QStringLiteral("Pick someone else"));
    }
    EXPECT_EQ(directRequests(), 2);
}

TEST_F(ConversationStartsTest, AChatListedInAnotherWorkspaceIsNotReusedAndTheBackendsRoomIsListedFirst)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    ChatRoom elsewhere = chatHolderRoom(QStringLiteral("dm-elsewhere"));
    elsewhere.participantIds = {ada.userId, bob.userId};
    elsewhere.teamId = QStringLiteral("team-elsewhere");
    ChatRoom group = chatHolderRoom(otherRoomId, ChatRoomType::group);
    group.participantIds = {ada.userId, bob.userId};
    rooms().setRooms({elsewhere, group});

    EXPECT_FALSE(notifier.actions().conversations().listedDirectChat(bob.userId));
    const ChatRoom room = test::waitForTask(notifier.actions().conversations().findOrCreateDirectChat(bob.userId));

    EXPECT_EQ(directRequests(), 1);
    EXPECT_NE(room.id, elsewhere.id);
    ASSERT_FALSE(rooms().state().chatRooms.isEmpty());
    EXPECT_EQ(rooms().state().chatRooms.first().id, room.id);
    EXPECT_TRUE(listed(elsewhere.id));
}

TEST_F(ConversationStartsTest, WithoutAnswerOrListedChatTheFailureIsPassedOnAndAGroupFailureIsWrapped)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    rooms().setRooms({});
    answerDirect(500, Json{{"detail", "broken"}});
    EXPECT_THROW(test::waitForTask(notifier.actions().conversations().findOrCreateDirectChat(bob.userId)), RoomCommandException);

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "broken"}}));
    ConversationStarts::CreateRoomOptions options;
    options.name = QStringLiteral("Crew");
    try {
        test::waitForTask(notifier.actions().conversations().createChatRoom({bob.userId}, ChatRoomType::group, options));
        ADD_FAILURE() << "the creation must fail";
    } catch (const RoomCommandException&) {
        ADD_FAILURE() << "a server failure is not a refusal";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Failed to create chat room: ")));
    }
    EXPECT_TRUE(rooms().state().chatRooms.isEmpty());
}

TEST_F(ConversationStartsTest, ANewGroupIsListedFirstWithTheUserAmongItsMembers)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    ConversationStarts::CreateRoomOptions options;
    options.name = QStringLiteral("Crew");
    const ChatRoom room
        = test::waitForTask(notifier.actions().conversations().createChatRoom({bob.userId}, ChatRoomType::group, options));

    EXPECT_EQ(rooms().state().chatRooms.first().id, room.id);
    EXPECT_EQ(rooms().state().chatRooms.size(), 3);
    const QStringList members = backend->store().participants(room.id);
    EXPECT_TRUE(members.contains(ada.userId));
    EXPECT_TRUE(members.contains(bob.userId));
}

TEST_F(ConversationStartsTest, ACallFromTheOpenRoomRingsTheOtherPeopleAndAFailedOneShowsNothing)
{
    ChatHolderProbe& notifier = signedInHolder();
    ChatParticipant me;
    me.id = ada.userId;
    ChatParticipant peer;
    peer.id = bob.userId;
    notifier.publishRosters({{roomId, {me, peer}}}, {me, peer});

    test::waitForTask(notifier.actions().conversations().initiateCall());

    EXPECT_EQ(call().state().callState.state, CallScreenState::ringing);
    EXPECT_EQ(call().state().callState.type, std::optional<CallType>(CallType::voice));
    EXPECT_EQ(call().state().callState.participants, QStringList{bob.userId});
    ASSERT_TRUE(call().state().sessionId);
    const QList<devbackend::HttpRequest> puts
        = backend->requestsTo(QStringLiteral("/api/v1/calls/") + *call().state().sessionId, "PUT");
    ASSERT_EQ(puts.size(), 1);
    const Json body = Json::parse(puts.first().body.toStdString());
    EXPECT_EQ(body["chat_id"], roomId.toStdString());
    EXPECT_EQ(body["callee_ids"], Json::array({bob.userId.toStdString()}));
    EXPECT_EQ(body["media"], "voice");

    // A room the backend does not know: no call is created.
    notifier.opening().prepareChatFromPush(QStringLiteral("room-unknown"));
    test::waitForTask(notifier.actions().conversations().initiateCall());
    EXPECT_EQ(call().state(), CallHolderState{});
    EXPECT_EQ(notifier.state().error,
              std::optional<QString>(QStringLiteral("Failed to initiate call: Could not start the call")));
}

TEST_F(ConversationStartsTest, AJoinedCallIsMirroredAndClearingAnEmptyHolderChangesNothing)
{
    ChatHolderProbe& notifier = signedInHolder();
    int changes = 0;
    QObject::connect(&call(), &StateNotifierBase::changed, [&changes] { ++changes; });
    notifier.actions().conversations().clearActiveCall();
    EXPECT_EQ(changes, 0);

    CallSession session;
    session.sessionId = QStringLiteral("call-1");
    session.callType = QStringLiteral("video");
    session.participants = {ada.userId, bob.userId};
    notifier.actions().conversations().setActiveCallSession(session);
    EXPECT_EQ(call().state().callState.state, CallScreenState::connected);
    EXPECT_EQ(call().state().callState.type, std::optional<CallType>(CallType::video));
    EXPECT_EQ(call().state().sessionId, std::optional<QString>(QStringLiteral("call-1")));

    notifier.actions().conversations().clearActiveCall();
    EXPECT_EQ(call().state(), CallHolderState{});
}

TEST_F(ConversationStartsTest, TheComposerReachesDirectChatsAndStagedThreadSeatsThroughItsHooks)
{
    ChatHolderProbe& notifier = signedInHolder();
    const QString pending = QStringLiteral("pending-thread:1");
    scope->read(pendingThreadSeatsProvider).setState({{pending, {bob.userId}}});
    scope->read(pendingThreadTasksProvider).setState({{pending, QStringLiteral("task-9")}});
    ComposerRouting::Hooks& hooks = notifier.actions().composerRouting().hooks();

    ASSERT_TRUE(hooks.pendingThreadSeats && hooks.pendingThreadTask && hooks.forgetPendingThread);
    EXPECT_EQ(hooks.pendingThreadSeats(pending), QStringList{bob.userId});
    EXPECT_EQ(hooks.pendingThreadTask(pending), std::optional<QString>(QStringLiteral("task-9")));
    EXPECT_FALSE(hooks.pendingThreadTask(QStringLiteral("pending-thread:2")));
    hooks.forgetPendingThread(pending);
    EXPECT_TRUE(scope->read(pendingThreadSeatsProvider).state().isEmpty());
    EXPECT_TRUE(scope->read(pendingThreadTasksProvider).state().isEmpty());

    ASSERT_TRUE(hooks.findOrCreateDirectChat);
    EXPECT_EQ(test::waitForTask(hooks.findOrCreateDirectChat(bob.userId, QStringLiteral("Bob"))).id, roomId);
}

} // namespace tolvik
