#include "providers/chat/sends/room_sends.h"

#include "support/fixtures/chat_holder_fixture.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/sqlite_db.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/session/process_context.h"
#include "services/account/account_cleanup.h"
#include "services/auth/memory_session_store.h"
#include "services/backend/backend_json_client.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/transport_error.h"
#include "services/notifications/entry_trace.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_registry.h"
#include "support/process_tokens.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include "chat/chat_service.h"

#include "support/auth_provider_override.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/full_disk.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

namespace tolvik {

class RoomSendsTest : public ChatHolderFixture
{
};

TEST_F(RoomSendsTest, TwoSendsInOneMillisecondShowAtOnceUnderConsecutiveIdsAndLandKeepingTheirClientKeys)
{
    ChatHolderProbe& notifier = signedInHolder();
    // What the open list held each time the stand-in took a send.
    QList<QStringList> shownAtRequest;
    QObject watch;
    QObject::connect(&backend.backend(), &devbackend::DevBackend::requestReceived, &watch,
                     [&](const QByteArray& method, const QString& path) {
                         if (method == "POST" && path == QLatin1String("/api/v1/chat/send"))
                             shownAtRequest.append(chatHolderIds(messages().state().messages));
                     });

    QCoro::Task<std::optional<QString>> first = notifier.actions().sends().sendMessage(QStringLiteral("one"), MessageType::text);
    QCoro::Task<std::optional<QString>> second = notifier.actions().sends().sendMessage(QStringLiteral("two"), MessageType::text);
    const std::optional<QString> firstId = test::waitForTask(std::move(first));
    const std::optional<QString> secondId = test::waitForTask(std::move(second));
    ASSERT_TRUE(firstId && secondId);

    const QRegularExpression form(QStringLiteral("^local_(\\d+)_(\\d+)$"));
    const QRegularExpressionMatch a = form.match(*firstId);
    const QRegularExpressionMatch b = form.match(*secondId);
    ASSERT_TRUE(a.hasMatch() && b.hasMatch()) << firstId->toStdString() << " " << secondId->toStdString();
    EXPECT_EQ(a.captured(1).toLongLong(), clock.now().micros() / 1000);
    EXPECT_EQ(a.captured(1), b.captured(1));
    EXPECT_EQ(b.captured(2).toLongLong(), a.captured(2).toLongLong() + 1);

    // Shown pending with a client key in the open list, the room's cached list and the chat cache.
    for (const QString& id : {*firstId, *secondId}) {
        SCOPED_TRACE(id.toStdString());
        const std::optional<ChatMessage> shown = chatHolderRow(messages().state().messages, id);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->roomId, roomId);
        EXPECT_EQ(shown->senderId, ada.userId);
        ASSERT_TRUE(shown->clientKey);
        EXPECT_FALSE(QUuid::fromString(*shown->clientKey).isNull());
        EXPECT_TRUE(cachedRow(roomId, id));
    }
    EXPECT_NE(chatHolderRow(messages().state().messages, *firstId)->clientKey,
              chatHolderRow(messages().state().messages, *secondId)->clientKey);
    // The room's preview follows the newest send.
    EXPECT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatRoom> listed = listedRoom(rooms().state().chatRooms, roomId);
        return listed && listed->lastMessageContent == QStringLiteral("two") && listed->lastMessageSenderId == ada.userId;
    }));

    // Every send reached the stand-in after both rows were on screen.
    ASSERT_TRUE(test::pumpUntil([&] { return serverIds(roomId).size() == 2; }));
    ASSERT_FALSE(shownAtRequest.isEmpty());
    for (const QStringList& shown : shownAtRequest) {
        EXPECT_TRUE(shown.contains(*firstId));
        EXPECT_TRUE(shown.contains(*secondId));
    }
    EXPECT_EQ(serverIds(roomId), (QStringList{*firstId, *secondId}));

    // Landed: sent and delivered under the local id, the client key kept.
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = chatHolderRow(messages().state().messages, *secondId);
        return row && row->status == MessageStatus::sent;
    }));
    for (const QString& id : {*firstId, *secondId}) {
        const std::optional<ChatMessage> row = chatHolderRow(messages().state().messages, id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, MessageStatus::sent);
        EXPECT_TRUE(row->isDelivered);
        EXPECT_TRUE(row->clientKey);
    }
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = stored(*secondId);
        return row && row->status == MessageStatus::sent;
    }));
}

TEST_F(RoomSendsTest, BeforeAnOutboxALookupFailureWaitsOfflineAndARefusalKeepsTheTextFailedForARetry)
{
    ChatHolderProbe& notifier = signedInHolder();
    notifier.accountOutbox().forget();

    // The host cannot be looked up: pending, queued offline, nothing shown as an error.
    transport.lookupFails = true;
    const std::optional<QString> offline =
        test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("later"), MessageType::text));
    ASSERT_TRUE(offline);
    EXPECT_EQ(chatHolderRow(messages().state().messages, *offline)->status, MessageStatus::pending);
    EXPECT_FALSE(notifier.state().error);
    std::optional<Json> queued;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const Json& row : test::waitForTask(db->queues().getPendingMessages())) {
            if (row.value("id", std::string()) == offline->toStdString())
                queued = row;
        }
        return queued.has_value();
    }));
    EXPECT_EQ(queued->value("status", std::string()), "pending");
    EXPECT_EQ(queued->value("retry_count", -1), 0);
    EXPECT_EQ(queued->value("content", std::string()), "later");
    EXPECT_EQ(stored(*offline)->status, MessageStatus::pending);

    // The backend fails: the text stays, failed, and the error says why.
    transport.lookupFails = false;
    refuseSends(500, Json{{"detail", "boom"}});
    const std::optional<QString> refused =
        test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("keep me"), MessageType::text));
    EXPECT_FALSE(refused);
    const QList<ChatMessage>& shown = messages().state().messages;
    ASSERT_EQ(shown.size(), 2);
    const ChatMessage failed = shown.last();
    EXPECT_EQ(failed.content, QStringLiteral("keep me"));
    EXPECT_EQ(failed.status, MessageStatus::failed);
    EXPECT_EQ(cachedRow(roomId, failed.id)->status, MessageStatus::failed);
    ASSERT_TRUE(notifier.state().error);
    EXPECT_TRUE(notifier.state().error->startsWith(QStringLiteral("Failed to send message: ")))
        << notifier.state().error->toStdString();
    EXPECT_TRUE(notifier.state().error->contains(QStringLiteral("500")));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = stored(failed.id);
        return row && row->status == MessageStatus::failed && !row->isDeleted;
    }));

    // Once the outbox exists, a retry sends the kept row itself.
    notifier.accountOutbox().ensureRepoAndOutbox(ada.userId);
    test::waitForTask(notifier.actions().sends().retryV2FailedMessage(roomId, failed.id));
    ASSERT_TRUE(test::pumpUntil([&] { return serverIds(roomId).contains(failed.id); }));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = chatHolderRow(messages().state().messages, failed.id);
        return row && row->status == MessageStatus::sent;
    }));
    EXPECT_EQ(chatHolderRow(messages().state().messages, failed.id)->content, QStringLiteral("keep me"));
}

// First, so every file the chat fixture opens can be made full.
struct RoomSendsDisk
{
    test::FullDisk disk;
};

class RoomSendsOnAFullDisk : protected RoomSendsDisk, public ChatHolderFixture
{
};

// Offline before an outbox, the retry copy in the chat cache is all a restart would send from: when
// the disk refuses it the send is not reported as queued, the user is told, and the text goes back
// to the message box instead of waiting only in memory.
TEST_F(RoomSendsOnAFullDisk, AnOfflineSendWhoseRetryCopyTheDiskRefusesIsToldAndHandedBack)
{
    ChatHolderProbe& notifier = signedInHolder();
    notifier.accountOutbox().forget();
    transport.lookupFails = true;
    ValueNotifier<int>& told = scope->read(unsavedSendsProvider);
    auto& handedBack = scope->read(externalComposeRequestProvider);

    disk.setFull(true);
    EXPECT_FALSE(test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("typed while full"), MessageType::text)));
    EXPECT_EQ(told.state(), 1);
    ASSERT_TRUE(handedBack.state());
    EXPECT_EQ(handedBack.state()->roomId, roomId);
    EXPECT_TRUE(handedBack.state()->givenBack);
    EXPECT_EQ(handedBack.state()->content, QStringLiteral("typed while full"));
    for (const ChatMessage& shown : messages().state().messages)
        EXPECT_NE(shown.content, QStringLiteral("typed while full")) << "a send kept nowhere leaves the room";
    EXPECT_GT(test::FullDisk::refusedWrites(), 0);

    // Once the disk has room an offline send is queued as before.
    disk.setFull(false);
    const std::optional<QString> later =
        test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("later"), MessageType::text));
    ASSERT_TRUE(later);
    QStringList queued;
    ASSERT_TRUE(test::pumpUntil([&] {
        queued.clear();
        for (const Json& row : test::waitForTask(db->queues().getPendingMessages()))
            queued.append(QString::fromStdString(row.value("content", std::string())));
        return queued.contains(QStringLiteral("later"));
    }));
    EXPECT_FALSE(queued.contains(QStringLiteral("typed while full")));
    EXPECT_EQ(told.state(), 1);
}

TEST_F(RoomSendsTest, RefusalsAreRecordedAndTheTwoBlockTextsSetTheRoomsFlags)
{
    enum class Refusal { viewerBlocks, peerBlocks, otherDetail };
    struct Case
    {
        Refusal refusal;
        const char* detail;
        std::optional<bool> blockedByPeer;
        std::optional<bool> blocksPeer;
    };
    const Case cases[] = {
        {Refusal::viewerBlocks, "you blocked this person; unblock them to send a message", std::nullopt, true},
        {Refusal::peerBlocks, "this person is not accepting messages from you", true, std::nullopt},
        {Refusal::otherDetail, "Messages are paused in this room.", std::nullopt, std::nullopt},
    };
    ChatHolderProbe& notifier = signedInHolder(false);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        // A direct room with a new peer each time.
        const test::DevBackendAccount peer =
            backend.createAccount(QStringLiteral("peer%1@example.com").arg(++n), QStringLiteral("Peer"));
        const QString direct = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId,
                                                   {ada.userId, peer.userId});
        if (c.refusal == Refusal::viewerBlocks)
            backend->chat().block(ada.userId, peer.userId);
        else if (c.refusal == Refusal::peerBlocks)
            backend->chat().block(peer.userId, ada.userId);
        else
            refuseSends(403, Json{{"detail", c.detail}});
        rooms().setRooms({chatHolderRoom(direct)});
        notifier.opening().prepareChatFromPush(direct);

        const std::optional<QString> id =
            test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("hi"), MessageType::text));
        ASSERT_TRUE(id);
        ASSERT_TRUE(test::pumpUntil([&] { return refusals().contains(*id); }));
        EXPECT_EQ(refusals().value(*id), QString::fromUtf8(c.detail));
        ASSERT_TRUE(test::pumpUntil([&] {
            const std::optional<ChatMessage> shown = chatHolderRow(messages().state().messages, *id);
            return shown && shown->status == MessageStatus::failed;
        }));
        EXPECT_EQ(cachedRow(direct, *id)->status, MessageStatus::failed);
        ASSERT_TRUE(test::pumpUntil([&] {
            const std::optional<ChatMessage> row = stored(*id);
            return row && row->status == MessageStatus::failed;
        }));
        const ChatRoom listed = *listedRoom(rooms().state().chatRooms, direct);
        EXPECT_EQ(listed.viewerBlockedByPeer, c.blockedByPeer);
        EXPECT_EQ(listed.viewerBlocksPeer, c.blocksPeer);
        EXPECT_EQ(notifier.state().selectedChat->viewerBlocksPeer, c.blocksPeer);
        EXPECT_TRUE(backend->roomMessages(direct).isEmpty());
    }
    EXPECT_EQ(refusals().size(), 3) << "each refusal is kept";
}

TEST_F(RoomSendsTest, ADuplicateRefusalFinalizesTheQueuedRowAsSentUnderItsLocalId)
{
    ChatHolderProbe& notifier = signedInHolder();
    // Bob already holds a message under the id the next send takes.
    const QString taken = QStringLiteral("local_%1_0").arg(clock.now().micros() / 1000);
    backend->chat().send(bob.userId, Json{{"id", taken}, {"room_id", otherRoomId}, {"content", "bob's"}}, QString());

    const std::optional<QString> id =
        test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("mine"), MessageType::text));
    ASSERT_EQ(id, taken);
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = chatHolderRow(messages().state().messages, taken);
        return row && row->status == MessageStatus::sent;
    }));
    const ChatMessage row = *chatHolderRow(messages().state().messages, taken);
    EXPECT_TRUE(row.isDelivered);
    EXPECT_EQ(row.content, QStringLiteral("mine"));
    EXPECT_TRUE(row.clientKey);
    EXPECT_FALSE(serverIds(roomId).contains(taken));
    EXPECT_TRUE(refusals().isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> saved = stored(taken);
        return saved && saved->status == MessageStatus::sent;
    }));
}

TEST_F(RoomSendsTest, ATextSentDuringSignOutIsKeptAndShownAndSentAtTheAuthorsNextSignIn)
{
    ChatHolderProbe& notifier = signedInHolder();
    AuthNotifier& auth = scope->read(authProvider);
    Completer<void> signOutHeld;
    slots.add(AccountSlot::ShareShortcutSignOut, [signOutHeld](AccountSlotContext) -> QCoro::Task<void> {
        co_await signOutHeld.task();
    });
    QCoro::Task<void> signingOut = auth.signOut();
    ASSERT_TRUE(auth.isEndingSession());

    const std::optional<QString> id =
        test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("goodbye"), MessageType::text));
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->startsWith(QStringLiteral("local_")));
    EXPECT_FALSE(chatHolderRow(messages().state().messages, *id)) << "not shown while the session ends";
    EXPECT_FALSE(cachedRow(roomId, *id));
    // No new origin, and a reply queued into another room is kept the same way.
    EXPECT_FALSE(notifier.actions().sends().originIn(roomId));
    test::waitForTask(notifier.actions().sends().queueTextInRoom(otherRoomId, QStringLiteral("reply"), QStringLiteral("q-out")));
    EXPECT_FALSE(cachedRow(otherRoomId, QStringLiteral("q-out")));

    signOutHeld.complete();
    test::waitForTask(std::move(signingOut));
    ASSERT_TRUE(test::pumpUntil([&] { return !auth.state().isAuthenticated && !notifier.accountOutbox().outbox(); }));
    EXPECT_TRUE(serverIds(roomId).isEmpty());
    EXPECT_TRUE(serverIds(otherRoomId).isEmpty());

    // Ada again: the text shows in its room and goes out.
    test::waitForTask(client->signInWithPassword(ada.email, ada.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated && notifier.accountOutbox().outbox(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return serverIds(roomId).contains(*id); }));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = cachedRow(roomId, *id);
        return row && row->status == MessageStatus::sent;
    }));
    EXPECT_EQ(cachedRow(roomId, *id)->content, QStringLiteral("goodbye"));
    ASSERT_TRUE(test::pumpUntil([&] { return serverIds(otherRoomId).contains(QStringLiteral("q-out")); }));
}

TEST_F(RoomSendsTest, AQueuedTextRefusedForGoodLeavesTheRoomAndTellsTheCaller)
{
    ChatHolderProbe& notifier = signedInHolder();
    refuseSends(400, Json{{"detail", "no"}});
    QCoro::Task<void> queued = notifier.actions().sends().queueTextInRoom(roomId, QStringLiteral("reply"), QStringLiteral("q-1"));
    EXPECT_TRUE(chatHolderRow(messages().state().messages, QStringLiteral("q-1")));
    EXPECT_TRUE(cachedRow(roomId, QStringLiteral("q-1")));
    try {
        test::waitForTask(std::move(queued));
        ADD_FAILURE() << "the refusal reached nobody";
    } catch (const SendStateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The reply could not be sent."));
    }
    EXPECT_FALSE(chatHolderRow(messages().state().messages, QStringLiteral("q-1")));
    EXPECT_FALSE(cachedRow(roomId, QStringLiteral("q-1")));
    EXPECT_TRUE(notifier.accountOutbox().outbox()->failed().isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = stored(QStringLiteral("q-1"));
        return !row || row->isDeleted;
    }));

    // Signed out, nothing is queued.
    notifier.accountOutbox().forget();
    try {
        test::waitForTask(notifier.actions().sends().queueTextInRoom(roomId, QStringLiteral("reply"), QStringLiteral("q-2")));
        ADD_FAILURE() << "queued without an outbox";
    } catch (const SendStateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("You are signed out."));
    }
}

// Sends the queue can't write are never shown as waiting only to be lost by a kill: each is
// told, leaves the room, and its text goes back to the room's composer in the order typed; once
// the queue writes again a send is queued and sent as usual.
TEST_F(RoomSendsTest, ASendTheQueueCannotWriteIsToldAndHandedBackAndNothingIsSentOrKept)
{
    ChatHolderProbe& notifier = signedInHolder();
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.accountOutbox().outbox() != nullptr; }));
    const QString staging = *adaSession->outbox().queueFilePath(notifier.accountOutbox().outbox()->userId()) + QStringLiteral(".tmp");
    // A folder where the queue's staging file goes: every write of the queue fails.
    ASSERT_TRUE(QDir().mkpath(staging + QStringLiteral("/blocker")));
    ValueNotifier<int>& told = scope->read(unsavedSendsProvider);
    ASSERT_EQ(told.state(), 0);
    auto& handedBack = scope->read(externalComposeRequestProvider);

    const qsizetype sendsBefore = backend.backend().requestLog().size();
    for (const QString& text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
        EXPECT_FALSE(test::waitForTask(notifier.actions().sends().sendMessage(text, MessageType::text))) << text.toStdString();
    EXPECT_EQ(told.state(), 3) << "each send is told";
    ASSERT_TRUE(handedBack.state());
    EXPECT_EQ(handedBack.state()->roomId, roomId);
    EXPECT_TRUE(handedBack.state()->givenBack);
    EXPECT_EQ(handedBack.state()->content, QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(notifier.accountOutbox().outbox()->length(), 0) << "nothing waits only in memory";
    for (const ChatMessage& shown : messages().state().messages)
        EXPECT_FALSE(QStringList({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}).contains(shown.content))
            << "a send not kept leaves the room: " << shown.content.toStdString();
    // A reply queued from elsewhere (a notification's reply box) is refused the same way.
    try {
        test::waitForTask(notifier.actions().sends().queueTextInRoom(roomId, QStringLiteral("reply"), QStringLiteral("q-1")));
        ADD_FAILURE() << "a reply kept nowhere was taken";
    } catch (const SendStateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The reply could not be saved on this device, so it was not sent."));
    }
    EXPECT_FALSE(chatHolderRow(messages().state().messages, QStringLiteral("q-1")));
    // A file whose upload ends now stays in the room as failed, with its file, for a retry.
    RoomSends::SendOptions photo;
    photo.localFilePath = QStringLiteral("/tmp/photo.jpg");
    photo.pendingId = QStringLiteral("upload-unkept");
    photo.fileName = QStringLiteral("photo.jpg");
    ASSERT_EQ(test::waitForTask(notifier.actions().sends().sendMessage(QString(), MessageType::image, photo)), photo.pendingId);
    test::waitForTask(notifier.actions().sends().replacePendingMessageAndSend(*photo.pendingId, QStringLiteral("chat-media/photo.jpg"),
                                                                    QStringLiteral("photo.jpg"), 2048));
    const std::optional<ChatMessage> held = chatHolderRow(messages().state().messages, *photo.pendingId);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, MessageStatus::failed);
    clock.advanceMs(10000);
    test::drainEvents();
    for (qsizetype i = sendsBefore; i < backend.backend().requestLog().size(); ++i)
        EXPECT_NE(backend.backend().requestLog().at(i).path, QStringLiteral("/api/v1/chat/send"));

    ASSERT_TRUE(QDir(staging).removeRecursively());
    // The write that failed last may still be on the pool when the space comes back, and only its
    // end arms the next try: time goes on until a try is kept.
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(1000);
        return told.state() == 0;
    }, 20000));
    EXPECT_FALSE(notifier.accountOutbox().outbox()->isUnsaved());
    const std::optional<QString> sent = test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("again"), MessageType::text));
    ASSERT_TRUE(sent);
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<ChatMessage> shown = messages().state().messages;
        return std::any_of(shown.cbegin(), shown.cend(), [](const ChatMessage& m) {
            return m.content == QStringLiteral("again") && m.status == MessageStatus::sent;
        });
    }, 20000));
}

TEST_F(RoomSendsTest, AnUploadedPlaceholderIsSentIntoItsOwnRoomWhateverIsOpenNow)
{
    struct Case
    {
        const char* what;
        bool withOutbox;
        bool closeRoom; // else another room is opened
    };
    const Case cases[] = {
        {"outbox, another room open", true, false},
        {"no outbox, no room open", false, true},
    };
    ChatHolderProbe& notifier = signedInHolder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.withOutbox)
            notifier.accountOutbox().forget();
        notifier.opening().prepareChatFromPush(roomId);
        const QString pendingId = QStringLiteral("upload-%1").arg(++n);
        RoomSends::SendOptions options;
        options.localFilePath = QStringLiteral("/tmp/photo.jpg");
        options.pendingId = pendingId;
        options.fileName = QStringLiteral("photo.jpg");
        ASSERT_EQ(test::waitForTask(notifier.actions().sends().sendMessage(QString(), MessageType::image, options)), pendingId);
        const std::optional<ChatMessage> placeholder = chatHolderRow(messages().state().messages, pendingId);
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(placeholder->fileUrl, QStringLiteral("file:///tmp/photo.jpg"));
        EXPECT_EQ(placeholder->status, MessageStatus::pending);
        EXPECT_EQ(sendRequests(), 0) << "nothing sent before the upload ends";

        if (c.closeRoom)
            notifier.opening().clearSelectedChat();
        else
            notifier.opening().prepareChatFromPush(otherRoomId);
        test::waitForTask(notifier.actions().sends().replacePendingMessageAndSend(
            pendingId, QStringLiteral("chat-media/photo.jpg"), QStringLiteral("photo.jpg"), 2048));
        ASSERT_TRUE(test::pumpUntil([&] { return serverIds(roomId).contains(pendingId); }));
        EXPECT_FALSE(serverIds(otherRoomId).contains(pendingId));
        ASSERT_TRUE(test::pumpUntil([&] {
            const std::optional<ChatMessage> row = cachedRow(roomId, pendingId);
            return row && row->status == MessageStatus::sent;
        }));
        EXPECT_FALSE(cachedRow(otherRoomId, pendingId));
        EXPECT_FALSE(notifier.state().error);
        backend->clearRequestLog();
    }
}

TEST_F(RoomSendsTest, OriginsSendOnlyUnderTheirAuthorAndKeepOnlyPlainTexts)
{
    ChatHolderProbe& notifier = signedInHolder();
    RoomSends& sends = notifier.actions().sends();
    EXPECT_FALSE(sends.originIn(roomId, QStringLiteral("someone-else")));
    const SendOrigin first = *sends.originIn(otherRoomId, ada.userId);
    const SendOrigin second = *sends.originIn(otherRoomId);
    EXPECT_NE(first.localId(), second.localId());
    EXPECT_TRUE(first.localId().startsWith(QStringLiteral("local_%1_").arg(clock.now().micros())));

    // Another room than the origin's: nothing is sent.
    EXPECT_FALSE(test::waitForTask(sends.postTextToRoom(roomId, QStringLiteral("x"), first)));
    EXPECT_EQ(sendRequests(), 0);

    // A plain text of an origin for a room that is not open goes there under its own id.
    RoomSends::SendOptions fromOrigin;
    fromOrigin.origin = first;
    EXPECT_EQ(test::waitForTask(sends.sendMessage(QStringLiteral("elsewhere"), MessageType::text, fromOrigin)),
              first.localId());
    EXPECT_TRUE(serverIds(otherRoomId).contains(first.localId()));
    EXPECT_FALSE(chatHolderRow(messages().state().messages, first.localId()));
    // With a reply it is not sent at all.
    fromOrigin.origin = second;
    fromOrigin.replyToId = QStringLiteral("m-parent");
    EXPECT_FALSE(test::waitForTask(sends.sendMessage(QStringLiteral("reply"), MessageType::text, fromOrigin)));
    EXPECT_FALSE(serverIds(otherRoomId).contains(second.localId()));

    // Kept for the author: only a plain text of a real room with its own reply parent.
    struct Case
    {
        const char* what;
        QString room;
        RoomSends::KeepOptions options;
        bool kept;
    };
    ChatMessage parent;
    parent.id = QStringLiteral("m-parent");
    parent.roomId = roomId;
    parent.audience = QStringLiteral("private");
    parent.privateTo = QStringList{bob.userId, ada.userId};
    const Case cases[] = {
        {"a file", roomId, {.fileUrl = QStringLiteral("chat-media/a.png")}, false},
        {"a local path", roomId, {.localFilePath = QStringLiteral("/tmp/a.png")}, false},
        {"a pending room", QStringLiteral("pending:abc"), {}, false},
        {"a pending thread", QStringLiteral("pending-thread:m1"), {}, false},
        {"another reply", roomId, {.replyToId = QStringLiteral("m-other")}, false},
        {"the origin's reply", roomId, {.replyToId = QStringLiteral("m-parent")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User author;
        author.id = ada.userId;
        author.displayName = QStringLiteral("Ada");
        const SendOrigin origin(author, c.room, parent);
        const std::optional<QString> kept =
            test::waitForTask(sends.keepWritten(origin, QStringLiteral("later"), MessageType::text, c.options));
        EXPECT_EQ(kept.has_value(), c.kept);
        if (c.kept) {
            // The author is signed in, so the kept text goes out at once, private like its parent.
            ASSERT_TRUE(test::pumpUntil([&] { return serverIds(roomId).contains(*kept); }));
            for (const Json& row : backend->roomMessages(roomId)) {
                if (row.value("id", std::string()) != kept->toStdString())
                    continue;
                EXPECT_EQ(row.value("audience", std::string()), "private");
                EXPECT_EQ(row.value("reply_to_message_id", std::string()), "m-parent");
            }
        }
    }
}

TEST_F(RoomSendsTest, ALandedSendTakesTheServerCopysMetadataOnlyWhenThatCopyArrivedFirst)
{
    struct Case
    {
        const char* what;
        std::optional<qint64> heldSeq;
        std::optional<QString> sentKey;
        Json expectedMetadata;
        QString expectedKey;
    };
    const Json heldMetadata{{"from", "server"}};
    const Json sentMetadata{{"from", "send"}};
    const Case cases[] = {
        {"server copy held", 7, QStringLiteral("key-sent"), heldMetadata, QStringLiteral("key-sent")},
        {"only the local row held", std::nullopt, std::nullopt, sentMetadata, QStringLiteral("key-held")},
    };
    ChatHolderProbe& notifier = signedInHolder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QStringLiteral("landed-%1").arg(++n);
        ChatMessage held;
        held.id = id;
        held.roomId = roomId;
        held.senderId = ada.userId;
        held.content = QStringLiteral("hello");
        held.createdAt = clock.now();
        held.serverSeqId = c.heldSeq;
        held.metadata = heldMetadata;
        held.clientKey = QStringLiteral("key-held");
        held.status = MessageStatus::pending;
        held.isDelivered = false;
        notifier.history().stores().dmStoreUpsert(roomId, {held}, {});
        messages().appendActive(held);

        ChatMessage landed = held;
        landed.serverSeqId = 7;
        landed.metadata = sentMetadata;
        landed.clientKey = c.sentKey;
        notifier.actions().sends().finalizeSentRow(landed);

        for (const std::optional<ChatMessage>& row :
             {cachedRow(roomId, id), chatHolderRow(messages().state().messages, id)}) {
            ASSERT_TRUE(row);
            EXPECT_EQ(row->status, MessageStatus::sent);
            EXPECT_TRUE(row->isDelivered);
            EXPECT_EQ(row->metadata, c.expectedMetadata);
            EXPECT_EQ(row->clientKey, c.expectedKey);
        }
        ASSERT_TRUE(test::pumpUntil([&] {
            const std::optional<ChatMessage> saved = stored(id);
            return saved && saved->status == MessageStatus::sent;
        }));
    }
}

TEST_F(RoomSendsTest, UploadReplacementsRunInCallOrderAndOnlyForTheirOwnSender)
{
    ChatHolderProbe& notifier = signedInHolder();
    // The first placeholder is held only by the chat cache, so its replacement waits on a read.
    ChatMessage onDisk;
    onDisk.id = QStringLiteral("upload-disk");
    onDisk.roomId = roomId;
    onDisk.senderId = ada.userId;
    onDisk.senderName = QStringLiteral("Ada");
    onDisk.messageType = MessageType::image;
    onDisk.fileUrl = QStringLiteral("file:///tmp/one.jpg");
    onDisk.createdAt = clock.now();
    onDisk.status = MessageStatus::pending;
    test::waitForTask(db->messages().saveMessages({onDisk}));
    RoomSends::SendOptions shown;
    shown.localFilePath = QStringLiteral("/tmp/two.jpg");
    shown.pendingId = QStringLiteral("upload-shown");
    ASSERT_TRUE(test::waitForTask(notifier.actions().sends().sendMessage(QString(), MessageType::image, shown)));
    // A placeholder of someone else.
    ChatMessage bobs = onDisk;
    bobs.id = QStringLiteral("upload-bob");
    bobs.senderId = bob.userId;
    messages().appendActive(bobs);

    QCoro::Task<void> first = notifier.actions().sends().replacePendingMessageAndSend(
        onDisk.id, QStringLiteral("chat-media/one.jpg"), QStringLiteral("one.jpg"), 1);
    QCoro::Task<void> second = notifier.actions().sends().replacePendingMessageAndSend(
        QStringLiteral("upload-shown"), QStringLiteral("chat-media/two.jpg"), QStringLiteral("two.jpg"), 2);
    QCoro::Task<void> third = notifier.actions().sends().replacePendingMessageAndSend(
        bobs.id, QStringLiteral("chat-media/three.jpg"), QStringLiteral("three.jpg"), 3);
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(third));

    ASSERT_TRUE(test::pumpUntil([&] { return serverIds(roomId).size() == 2; }));
    EXPECT_EQ(serverIds(roomId), (QStringList{onDisk.id, QStringLiteral("upload-shown")}));
    for (const Json& row : backend->roomMessages(roomId)) {
        if (row.value("id", std::string()) == "upload-shown") {
            EXPECT_EQ(row.value("file_name", std::string()), "two.jpg");
        }
    }
    EXPECT_FALSE(notifier.state().error);
}

TEST_F(RoomSendsTest, OpeningARoomGivesStuckSendsAFreshStartAndDrainsTheOfflineQueue)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    ChatSendQueueStore::QueuedMessage stuck;
    stuck.id = QStringLiteral("stuck-1");
    stuck.chatId = roomId;
    stuck.content = QStringLiteral("stuck");
    stuck.messageType = QStringLiteral("text");
    stuck.senderId = ada.userId;
    stuck.senderName = QStringLiteral("Ada");
    test::waitForTask(db->queues().queueMessageForRetry(stuck));
    for (int i = 0; i < 5; ++i)
        test::waitForTask(db->queues().incrementMessageQueueRetry(stuck.id));
    const auto due = [&] {
        for (const Json& row : test::waitForTask(db->queues().getPendingMessages())) {
            if (row.value("id", std::string()) == "stuck-1")
                return std::optional<Json>(row);
        }
        return std::optional<Json>();
    };
    ASSERT_FALSE(due()) << "five tries are the end of the road";
    const int drainsBefore = offlineDrains;

    test::waitForTask(notifier.opening().selectChat(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return due().has_value(); }));
    EXPECT_EQ(due()->value("retry_count", -1), 0);
    EXPECT_TRUE(test::pumpUntil([&] { return offlineDrains > drainsBefore; }));
}

TEST_F(RoomSendsTest, APollIsShownAtOnceAndCreatedOnlyWithAQuestionAndTwoOptions)
{
    ChatHolderProbe& notifier = signedInHolder();
    // The poll client reads its token from the process's source.
    test::showProcessTokens([this] { return std::optional<QString>(service->currentSession()->accessToken); });
    const std::shared_ptr<void> restoreTokens(nullptr, [](void*) { test::hideProcessTokens(); });
    // One option left after trimming: nothing at all.
    test::waitForTask(notifier.actions().sends().createPollOptimistic(false, {QStringLiteral(" Tea "), QStringLiteral("  ")},
                                                            std::nullopt, QStringLiteral("Drinks?"), roomId));
    EXPECT_TRUE(messages().state().messages.isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/polls"), "POST").isEmpty());

    QStringList shownAtRequest;
    QObject watch;
    QObject::connect(&backend.backend(), &devbackend::DevBackend::requestReceived, &watch,
                     [&](const QByteArray& method, const QString& path) {
                         if (method == "POST" && path == QLatin1String("/api/v1/polls"))
                             shownAtRequest = chatHolderIds(messages().state().messages);
                     });
    test::waitForTask(notifier.actions().sends().createPollOptimistic(
        true, {QStringLiteral(" Tea "), QString(), QStringLiteral("Coffee")}, std::nullopt,
        QStringLiteral("Drinks?"), roomId));
    ASSERT_EQ(messages().state().messages.size(), 1) << notifier.state().error.value_or(QString()).toStdString();
    const ChatMessage row = messages().state().messages.first();
    EXPECT_EQ(shownAtRequest, QStringList{row.id});
    EXPECT_EQ(row.messageType, MessageType::poll);
    EXPECT_EQ(row.status, MessageStatus::pending);
    ASSERT_TRUE(row.metadata);
    const Json& poll = (*row.metadata)["poll"];
    EXPECT_EQ(poll["question"], "Drinks?");
    EXPECT_EQ(poll["allow_multiple"], true);
    ASSERT_EQ(poll["options"].size(), 2u);
    EXPECT_EQ(poll["options"][0]["text"], "Tea");
    EXPECT_EQ(poll["options"][1]["text"], "Coffee");
    EXPECT_EQ(poll["options"][1]["position"], 1);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/polls"), "POST").size(), 1);
    // The server kept the message id: only the chat cache's status moves on.
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> saved = stored(row.id);
        return saved && saved->status == MessageStatus::sent;
    }));
    EXPECT_FALSE(notifier.state().error);
}

TEST_F(RoomSendsTest, ATextOfAnAuthorWhoIsNotSignedInIsKeptForThemAndNeverShownOrSent)
{
    ChatHolderProbe& notifier = signedInHolder();
    User bobUser;
    bobUser.id = bob.userId;
    bobUser.displayName = QStringLiteral("Bob");
    const SendOrigin bobs(bobUser, roomId);
    RoomSends::SendOptions options;
    options.origin = bobs;
    EXPECT_EQ(test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("from bob"), MessageType::text, options)),
              bobs.localId());
    // Without an origin a text of another author is dropped.
    RoomSends::SendOptions authored;
    authored.authorId = bob.userId;
    EXPECT_FALSE(test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("x"), MessageType::text, authored)));

    test::drainEvents();
    EXPECT_TRUE(messages().state().messages.isEmpty());
    EXPECT_TRUE(notifier.actions().sends().keptIn(roomId).isEmpty());
    EXPECT_EQ(sendRequests(), 0);
    // Bob's own file holds it for his next sign-in.
    // Bob is not signed in here: his queue's sends have no token to go with.
    BackendMessageSourceOptions signedOut;
    signedOut.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    signedOut.transport = &adaSession->process().transport;
    signedOut.chat = &adaSession->chat();
    OptimisticOutbox bobsOutbox(adaSession->outbox(), bob.userId, std::make_shared<BackendMessageSource>(signedOut));
    test::waitForTask(bobsOutbox.restoreAndDrain());
    const std::optional<ChatMessage> kept = chatHolderRow(bobsOutbox.kept(), bobs.localId());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->content, QStringLiteral("from bob"));
    bobsOutbox.release();
}

TEST_F(RoomSendsTest, ARefusedRowIsSentAgainOnRetryAndGoneEverywhereOnDiscard)
{
    ChatHolderProbe& notifier = signedInHolder();
    refuseSends(400, Json{{"detail", "not now"}}, 2);
    const QString retried = *test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("again"), MessageType::text));
    const QString dropped = *test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("never"), MessageType::text));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier.accountOutbox().outbox()->failed().size() == 2; }));
    // The open list hears of each failure after the queue does.
    for (const QString& id : {retried, dropped})
        EXPECT_TRUE(test::pumpUntil([&] {
            const std::optional<ChatMessage> row = chatHolderRow(messages().state().messages, id);
            return row && row->status == MessageStatus::failed;
        })) << id.toStdString();

    test::waitForTask(notifier.actions().sends().retryV2FailedMessage(roomId, retried));
    EXPECT_TRUE(serverIds(roomId).contains(retried));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = chatHolderRow(messages().state().messages, retried);
        return row && row->status == MessageStatus::sent;
    }));

    test::waitForTask(notifier.actions().sends().discardV2FailedMessage(roomId, dropped));
    EXPECT_FALSE(chatHolderRow(messages().state().messages, dropped));
    EXPECT_FALSE(cachedRow(roomId, dropped));
    EXPECT_TRUE(notifier.accountOutbox().outbox()->failed().isEmpty());
    const std::optional<ChatMessage> saved = stored(dropped);
    EXPECT_TRUE(!saved || saved->isDeleted);
    EXPECT_FALSE(serverIds(roomId).contains(dropped));
}

} // namespace tolvik
