#include "providers/chat/rooms/chat_node_session.h"

#include "support/fixtures/chat_node_fixture.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/rooms/pending_rooms.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "services/chat/data/pending_thread_store.h"
#include "utils/async/spawn.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

class ChatNodeSessionTest : public ChatNodeFixture
{
};

TEST_F(ChatNodeSessionTest, RepliesTypedWhileTheThreadIsCreatedFollowInOrderUnderTheirOwnIds)
{
    std::shared_ptr<ChatNodeSession> session = open(pending);
    EXPECT_FALSE(session->acceptsFiles());
    spawn(sendText(session, QStringLiteral("first")), "test first reply");
    ASSERT_TRUE(session->isStarting());
    for (const char* text : {"second", "third", "fourth"})
        test::waitForTask(sendText(session, QString::fromLatin1(text)));
    ASSERT_EQ(session->queued().size(), 3);
    QStringList queuedIds;
    for (const ChatMessage& message : session->queued()) {
        queuedIds.append(message.id);
        EXPECT_EQ(row(pending.id, message.id)->status, MessageStatus::pending);
    }
    // Queued text replies are kept on the device with the first one.
    const std::optional<PendingThreadReply> kept = store().find(ada.userId, QStringLiteral("src-1"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->held.size(), 3);

    ASSERT_TRUE(test::pumpUntil([&] { return !session->room().isPending && !session->isStarting(); }));
    const QString threadId = session->room().id;
    EXPECT_FALSE(isPendingRoomId(threadId));
    EXPECT_EQ(createdRooms, QStringList{threadId});
    ASSERT_TRUE(test::pumpUntil([&] { return serverContents(threadId).size() == 4; }));
    EXPECT_EQ(serverContents(threadId),
              (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
                           QStringLiteral("fourth")}));
    QStringList serverIds;
    for (const Json& message : backend->roomMessages(threadId))
        serverIds.append(QString::fromStdString(message.value("id", std::string())));
    EXPECT_EQ(serverIds.mid(1), queuedIds);
    EXPECT_TRUE(session->queued().isEmpty());
    EXPECT_FALSE(store().find(ada.userId, QStringLiteral("src-1"))) << "a created thread forgets its kept reply";
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> last = row(threadId, queuedIds.last());
        return last && last->status == MessageStatus::sent;
    }));
}

TEST_F(ChatNodeSessionTest, TransientRefusalRetriesOnceAtTheNextReconnectAndAFinalOneNever)
{
    struct Case
    {
        int status;
        bool retryable;
    };
    for (const Case c : {Case{503, true}, Case{429, true}, Case{403, false}}) {
        SCOPED_TRACE(c.status);
        notices.clear();
        reconnectHooks.clear();
        const int before = threadCreations();
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads"),
                               devbackend::ScriptedAnswer::json(c.status, Json{{"detail", "Thread refused"}}));
        std::shared_ptr<ChatNodeSession> session = open(pending);
        test::waitForTask(sendText(session, QStringLiteral("reply ") + QString::number(c.status)));
        ASSERT_TRUE(session->isFailed());
        EXPECT_EQ(session->isRetryable(), c.retryable);
        ASSERT_TRUE(session->held());
        EXPECT_EQ(row(pending.id, session->held()->id)->status, MessageStatus::failed);
        EXPECT_EQ(threadCreations(), before + 1);
        if (c.retryable) {
            EXPECT_TRUE(notices.isEmpty()) << "a transient failure only marks the row";
        } else {
            EXPECT_EQ(notices, QStringList{QStringLiteral("Couldn't send: Thread refused / 6000")});
        }

        reconnect();
        if (!c.retryable) {
            test::drainEvents();
            EXPECT_EQ(threadCreations(), before + 1) << "a final refusal is never retried by itself";
            EXPECT_TRUE(session->isFailed());
            // The user's own retry goes through.
            session->retryFirstReply()(*session->held());
        }
        ASSERT_TRUE(test::pumpUntil([&] { return !session->room().isPending; }));
        EXPECT_EQ(threadCreations(), before + 2);
        reconnect();
        test::drainEvents();
        EXPECT_EQ(threadCreations(), before + 2) << "exactly one retry";
        quiesce();
        sessions.clear();
        // Each case starts from the same message again: its thread now exists, so use a new one.
        source.id = QStringLiteral("src-") + QString::number(c.status);
        backend->chat().send(bob.userId, Json{{"id", source.id.toStdString()}, {"room_id", otherRoomId.toStdString()},
                                             {"content", "again"}},
                             QString());
        pending = buildPendingThreadRoom(ada.userId, parent, false, source, Instant::fromMicros(1));
    }
}

TEST_F(ChatNodeSessionTest, AKeptFailedReplyComesBackFailedWithItsQueueAndSucceedsOnRetry)
{
    PendingThreadReply first;
    first.sourceMessageId = QStringLiteral("src-1");
    first.parentRoomId = otherRoomId;
    first.messageId = QStringLiteral("kept-1");
    first.content = QStringLiteral("kept first");
    first.senderId = ada.userId;
    first.senderName = QStringLiteral("Ada");
    first.createdAt = Instant::fromMicros(1767607200000000);
    PendingThreadReply behind = first;
    behind.messageId = QStringLiteral("kept-2");
    behind.content = QStringLiteral("kept second");
    store().save(ada.userId, first.withHeld({behind}));

    std::shared_ptr<ChatNodeSession> session = open(pending);
    ASSERT_TRUE(session->held());
    EXPECT_TRUE(session->isFailed());
    EXPECT_TRUE(session->isRetryable()) << "a restored reply counts as a transient failure";
    EXPECT_EQ(row(pending.id, QStringLiteral("kept-1"))->status, MessageStatus::failed);
    EXPECT_EQ(row(pending.id, QStringLiteral("kept-2"))->status, MessageStatus::pending);

    std::function<void(const ChatMessage&)> retry = session->retryFirstReply();
    ASSERT_TRUE(retry);
    retry(*session->held());
    ASSERT_TRUE(test::pumpUntil([&] { return !session->room().isPending; }));
    const QString threadId = session->room().id;
    ASSERT_TRUE(test::pumpUntil([&] { return serverContents(threadId).size() == 2; }));
    EXPECT_EQ(serverContents(threadId), (QStringList{QStringLiteral("kept first"), QStringLiteral("kept second")}));
    EXPECT_FALSE(store().find(ada.userId, QStringLiteral("src-1")));
}

TEST_F(ChatNodeSessionTest, ACreationOutlivesItsViewAndStillSendsTheQueue)
{
    std::shared_ptr<ChatNodeSession> session = open(pending);
    spawn(sendText(session, QStringLiteral("first")), "test first reply");
    test::waitForTask(sendText(session, QStringLiteral("behind")));
    ASSERT_EQ(session->queued().size(), 1);
    const QString queuedId = session->queued().first().id;
    std::weak_ptr<ChatNodeSession> weak = session;
    session->setOnScreen(false);
    sessions.clear();
    session.reset();
    ASSERT_FALSE(weak.expired()) << "the running creation holds the session";

    ASSERT_TRUE(test::pumpUntil([&] {
        for (const ChatRoom& room : rooms().state().chatRooms) {
            if (room.sourceMessageId == QStringLiteral("src-1") && !room.isPending)
                return serverContents(room.id).size() == 2;
        }
        return false;
    }));
    EXPECT_TRUE(createdRooms.isEmpty()) << "nobody is told of a room no view shows";
    for (const ChatRoom& room : rooms().state().chatRooms) {
        if (room.sourceMessageId == QStringLiteral("src-1")) {
            EXPECT_EQ(QString::fromStdString(backend->roomMessages(room.id).last().value("id", std::string())),
                      queuedId);
        }
    }
    quiesce();
    EXPECT_TRUE(test::pumpUntil([&] { return weak.expired(); }));
}

TEST_F(ChatNodeSessionTest, AnotherAccountEmptiesTheNodeAndFilesAreRefusedBeforeTheThreadExists)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads"),
                           devbackend::ScriptedAnswer::json(503, Json{{"detail", "busy"}}));
    std::shared_ptr<ChatNodeSession> session = open(pending);
    test::waitForTask(sendText(session, QStringLiteral("first")));
    ASSERT_TRUE(session->isFailed());

    NodeSend file;
    file.authorId = ada.userId;
    file.localFilePath = QStringLiteral("/tmp/photo.jpg");
    file.pendingId = QStringLiteral("upload-1");
    test::waitForTask(session->send(QStringLiteral("photo"), MessageType::image, file));
    EXPECT_FALSE(row(pending.id, QStringLiteral("upload-1"))) << "no file row under an id the server does not know";
    EXPECT_FALSE(test::waitForTask(session->sendThroughNode(
        [](QString) -> QCoro::Task<void> { co_return; }, std::nullopt)));

    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    ASSERT_TRUE(test::pumpUntil([&] { return window->read(chatViewerIdProvider).state() == bob.userId; }));
    EXPECT_FALSE(session->held());
    EXPECT_FALSE(session->isFailed());
    EXPECT_TRUE(session->queued().isEmpty());
    EXPECT_TRUE(transcript(pending.id).isEmpty());
    // Ada's kept reply stays hers.
    EXPECT_TRUE(store().find(ada.userId, QStringLiteral("src-1")));
}

TEST_F(ChatNodeSessionTest, ADraftWhoseRoomIsRefusedGivesItsTextsBackWithTheServersWords)
{
    NewChatDraftNotifier& drafts = holder->actions().newChatDraft();
    const NewChatDraft draft = drafts.begin();
    User person;
    person.id = bob.userId;
    person.email = bob.email;
    person.displayName = QStringLiteral("Bob");
    drafts.add(person);
    std::optional<ChatRoom> standIn = drafts.standIn(draft.id);
    ASSERT_TRUE(standIn);
    standIn->isPending = true;
    devbackend::ScriptedAnswer refusal =
        devbackend::ScriptedAnswer::json(403, Json{{"detail", "Bob is not accepting messages from you"}});
    refusal.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/direct"), refusal);

    std::shared_ptr<ChatNodeSession> session = open(*standIn);
    spawn(sendText(session, QStringLiteral("Hello Bob")), "test draft first");
    ASSERT_TRUE(session->isStarting());
    test::waitForTask(sendText(session, QStringLiteral("Are you there?")));
    ASSERT_TRUE(test::pumpUntil([&] { return !session->isStarting(); }));

    EXPECT_TRUE(transcript(draft.id).isEmpty()) << "the draft's rows are taken back";
    const std::optional<ExternalComposeRequest> back = window->read(externalComposeRequestProvider).state();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->content, QStringLiteral("Hello Bob\n\nAre you there?"));
    EXPECT_EQ(back->roomId, draft.id);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Bob is not accepting messages from you / 4000")});
    EXPECT_FALSE(session->held());
    EXPECT_TRUE(session->queued().isEmpty());
}

} // namespace tolvik
