#include "providers/chat/threads/thread_starter.h"

#include "models/chat/threads/thread_derivations.h"
#include "models/search/chat_list_filter.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/sharing/share_chat_targets.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/api_errors.h"

#include "chat/chat_service.h"
#include "chat_state_backend_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json threadStarterBody(const devbackend::HttpRequest& request)
{
    return Json::parse(request.body.toStdString());
}

const ChatRoom* threadStarterListed(const RoomsNotifier& rooms, const QString& id)
{
    for (const ChatRoom& room : rooms.state().chatRooms) {
        if (room.id == id)
            return &room;
    }
    return nullptr;
}

QStringList threadStarterIds(const QList<ChatRoom>& rooms)
{
    QStringList ids;
    for (const ChatRoom& room : rooms)
        ids.append(room.id);
    ids.sort();
    return ids;
}

} // namespace

// The starter over alice's session at the stand-in, with a group room shared with bob.
class ThreadStarterTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        parentRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), alice.userId,
                                         {alice.userId, bob.userId});
        backend->chat().send(bob.userId, Json{{"id", "src-1"}, {"room_id", parentRoom}, {"content", "Ship it?"}},
                             QString());
        signedIn = alice.userId;
        const QString token = alice.accessToken;
        api = std::make_unique<ApiService>(ApiService::Options{[token] { return std::optional<QString>(token); }});
        starter = std::make_unique<ThreadStarter>(window, host());
    }

    // The window's side of a starter: this fixture's account, stand-in and records.
    ThreadStarterHost host()
    {
        ThreadStarterHost made;
        made.signedInUserId = [this] { return signedIn; };
        // Not a coroutine itself: the starter's copy of this function may go while the creation is out.
        made.startThread = [this](StartThreadRequest request) { return createThread(std::move(request)); };
        made.startStandaloneThread = [this](StandaloneThreadRequest request) {
            return api->startStandaloneThread(std::move(request));
        };
        made.chatService = service.get();
        made.saveRoom = [this](const ChatRoom& room) { savedRooms.append(room.id); };
        made.reloadRoomList = [this] { ++roomListReloads; };
        made.openStore = [this] { return PendingThreadStore(*prefs); };
        return made;
    }

    ChatMessage reply(const QString& id, const QString& roomId)
    {
        ChatMessage m;
        m.id = id;
        m.roomId = roomId;
        m.senderId = alice.userId;
        m.senderName = QStringLiteral("Alice");
        m.content = QStringLiteral("first reply");
        m.status = MessageStatus::pending;
        m.createdAt = at("2026-01-05T10:00:00Z");
        return m;
    }

    ChatRoom threadPlaceholder(bool inherits = true)
    {
        ChatRoom room;
        room.id = QStringLiteral("pending-thread:src-1");
        room.name = QStringLiteral("Ship it?");
        room.parentRoomId = parentRoom;
        room.sourceMessageId = QStringLiteral("src-1");
        room.inheritsMembership = inherits;
        room.isPending = true;
        return room;
    }

    ChatRoom standalonePlaceholder(const QString& id = QStringLiteral("pending-standalone:1767607200000000"))
    {
        ChatRoom room;
        room.id = id;
        room.name = QStringLiteral("New conversation");
        room.parentRoomId = parentRoom;
        room.isPending = true;
        return room;
    }

    PendingThreadReply keptReply(const QString& messageId)
    {
        PendingThreadReply kept;
        kept.sourceMessageId = QStringLiteral("src-1");
        kept.parentRoomId = parentRoom;
        kept.messageId = messageId;
        kept.content = QStringLiteral("first reply");
        kept.senderId = alice.userId;
        kept.senderName = QStringLiteral("Alice");
        kept.createdAt = at("2026-01-05T10:00:00Z");
        return kept;
    }

    QCoro::Task<Json> createThread(StartThreadRequest request)
    {
        Json answer = co_await api->startThread(std::move(request));
        if (switchAccountDuringCreate)
            signedIn = bob.userId;
        co_return answer;
    }

    int threadRequests()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/threads")).size()
            + backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone")).size();
    }

    test::DevBackendAccount bob;
    QString parentRoom;
    std::optional<QString> signedIn;
    bool switchAccountDuringCreate = false;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<ThreadStarter> starter;
    QStringList savedRooms;
    int roomListReloads = 0;
};

TEST_F(ThreadStarterTest, RefusesBeforeAnyRequestWithoutParentOrAsAnotherAccount)
{
    ChatRoom orphan = standalonePlaceholder();
    orphan.parentRoomId.reset();
    try {
        test::waitForTask(starter->startWithReply(orphan, reply(QStringLiteral("r-0"), orphan.id)));
        FAIL() << "a standalone thread without a parent room started";
    } catch (const SendStateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("pending standalone thread has no parent room"));
    }

    signedIn = bob.userId;
    EXPECT_THROW(test::waitForTask(starter->startWithReply(threadPlaceholder(), reply(QStringLiteral("r-0"), {}))),
                 AccountChangedException);
    signedIn.reset();
    EXPECT_THROW(test::waitForTask(starter->startWithReply(standalonePlaceholder(), reply(QStringLiteral("r-0"), {}))),
                 AccountChangedException);
    EXPECT_EQ(threadRequests(), 0);
}

TEST_F(ThreadStarterTest, ThreadFromMessageCarriesReplyAndListsTheCreatedRoom)
{
    const ChatRoom placeholder = threadPlaceholder();
    window.read(pendingThreadSeatsProvider).setState({{placeholder.id, {bob.userId}}});
    window.read(pendingThreadTasksProvider).setState({{placeholder.id, QStringLiteral("task-9")}});
    test::waitForTask(starter->keepPendingReply(keptReply(QStringLiteral("r-1"))));
    ChatMessage first = reply(QStringLiteral("r-1"), placeholder.id);
    first.audience = QStringLiteral("external");

    const ThreadStarter::Started started = test::waitForTask(starter->startWithReply(placeholder, first));

    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/chat/threads"), "POST");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].header("Idempotency-Key"), QByteArray("r-1"));
    const Json body = threadStarterBody(posts[0]);
    EXPECT_EQ(body["source_message_id"], "src-1");
    EXPECT_EQ(body["id"], "r-1");
    EXPECT_EQ(body["content"], "first reply");
    EXPECT_EQ(body["audience"], "external");
    EXPECT_FALSE(body.contains("private"));

    // The reply itself, moved into the created room and sent; the server stored it there.
    const QString threadId = started.thread.id;
    EXPECT_EQ(started.thread.parentRoomId, parentRoom);
    EXPECT_EQ(started.sent.id, QStringLiteral("r-1"));
    EXPECT_EQ(started.sent.roomId, threadId);
    EXPECT_EQ(started.sent.status, MessageStatus::sent);
    const QList<Json> stored = backend->roomMessages(threadId);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["id"], "r-1");

    // The placeholder's seats, task and kept reply are gone; the room is listed and cached.
    EXPECT_FALSE(window.read(pendingThreadSeatsProvider).state().contains(placeholder.id));
    EXPECT_FALSE(window.read(pendingThreadTasksProvider).state().contains(placeholder.id));
    EXPECT_FALSE(test::waitForTask(starter->pendingReplyFor(QStringLiteral("src-1"))).has_value());
    const ChatRoom* listed = threadStarterListed(rooms, threadId);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->lastMessageId, QStringLiteral("r-1"));
    EXPECT_EQ(listed->replyCount, 1);
    EXPECT_EQ(savedRooms, QStringList{threadId});
    EXPECT_EQ(roomListReloads, 1);
    ASSERT_EQ(lists.cacheFor(threadId).size(), 1);
    EXPECT_EQ(lists.cacheFor(threadId)[0].id, QStringLiteral("r-1"));
}

TEST_F(ThreadStarterTest, PrivateThreadAndRetriedCreationShareOneThread)
{
    // A creation answered but lost on the way is retried with the same id: the same thread comes back.
    const ChatRoom placeholder = threadPlaceholder(false);
    const ThreadStarter::Started first =
        test::waitForTask(starter->startWithReply(placeholder, reply(QStringLiteral("r-2"), placeholder.id)));
    const ThreadStarter::Started again =
        test::waitForTask(starter->startWithReply(placeholder, reply(QStringLiteral("r-2"), placeholder.id)));
    EXPECT_EQ(again.thread.id, first.thread.id);
    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/chat/threads"), "POST");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(threadStarterBody(posts[0])["private"], true);
    EXPECT_FALSE(threadStarterBody(posts[0]).contains("audience"));
    EXPECT_EQ(posts[1].header("Idempotency-Key"), QByteArray("r-2"));
    EXPECT_EQ(backend->roomMessages(first.thread.id).size(), 1);
}

TEST_F(ThreadStarterTest, StandaloneRetryAfterFailedReplyCreatesNoSecondThread)
{
    const ChatRoom placeholder = standalonePlaceholder();
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "send failed"}}));
    EXPECT_ANY_THROW(test::waitForTask(starter->startWithReply(placeholder, reply(QStringLiteral("r-3"), placeholder.id))));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone")).size(), 1);

    const ThreadStarter::Started started =
        test::waitForTask(starter->startWithReply(placeholder, reply(QStringLiteral("r-3"), placeholder.id)));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone")).size(), 1);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/send")).size(), 2);
    const QList<Json> stored = backend->roomMessages(started.thread.id);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["id"], "r-3");
    EXPECT_EQ(started.sent.id, QStringLiteral("r-3"));
    EXPECT_EQ(started.sent.roomId, started.thread.id);
    const ChatRoom* listed = threadStarterListed(rooms, started.thread.id);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->replyCount, 0);

    // Once the reply is sent the placeholder is forgotten: another start makes another thread.
    test::waitForTask(starter->startWithReply(placeholder, reply(QStringLiteral("r-4"), placeholder.id)));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone")).size(), 2);
}

TEST_F(ThreadStarterTest, StandaloneCreationSendsTaskOrParentAndSeatsOnlyWhenRecorded)
{
    struct Case
    {
        const char* name;
        std::optional<QString> task;
        QStringList seats;
        Json expected;
    };
    const QList<Case> cases{
        {"plain", std::nullopt, {}, Json{{"parent_room_id", parentRoom}}},
        {"task and seat", QStringLiteral("task-7"), {QStringLiteral("agent-1")},
         Json{{"task_id", "task-7"}, {"seat_actor_ids", {"agent-1"}}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatRoom placeholder = standalonePlaceholder(QStringLiteral("pending-standalone:%1").arg(++n));
        if (c.task)
            window.read(pendingThreadTasksProvider).setState({{placeholder.id, *c.task}});
        if (!c.seats.isEmpty())
            window.read(pendingThreadSeatsProvider).setState({{placeholder.id, c.seats}});
        backend->clearRequestLog();
        test::waitForTask(starter->startWithReply(placeholder, reply(QStringLiteral("r-s%1").arg(n), placeholder.id)));
        const auto posts = backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone"), "POST");
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(threadStarterBody(posts[0]), c.expected);
        EXPECT_TRUE(window.read(pendingThreadSeatsProvider).state().isEmpty());
        EXPECT_TRUE(window.read(pendingThreadTasksProvider).state().isEmpty());
    }
}

TEST_F(ThreadStarterTest, AccountSwitchDuringCreationFailsAndListsNothing)
{
    switchAccountDuringCreate = true;
    const ChatRoom placeholder = threadPlaceholder();
    EXPECT_THROW(test::waitForTask(starter->startWithReply(placeholder, reply(QStringLiteral("r-5"), placeholder.id))),
                 AccountChangedException);
    EXPECT_TRUE(rooms.state().chatRooms.isEmpty());
    EXPECT_TRUE(savedRooms.isEmpty());
    EXPECT_EQ(roomListReloads, 0);
}

// The window closes or the account signs out while a creation is out, freeing the starter: its
// answer reads nothing of the starter (under valgrind: no invalid read), lists and opens nothing,
// and a reply that went with the thread is not kept to be offered again.
TEST_F(ThreadStarterTest, ACreationAnsweredAfterTheStarterWentTouchesNothingOfIt)
{
    struct Case
    {
        const char* name;
        QString path;
        bool fromMessage;
        bool thenSend;
    };
    const QList<Case> cases{
        {"from a message", QStringLiteral("/api/v1/chat/threads"), true, false},
        {"standalone", QStringLiteral("/api/v1/chat/threads/standalone"), false, false},
        {"then send", QStringLiteral("/api/v1/chat/threads/standalone"), false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        auto going = std::make_unique<ThreadStarter>(window, host());
        const QString messageId = QStringLiteral("r-gone-%1").arg(n);
        if (c.fromMessage)
            test::waitForTask(going->keepPendingReply(keptReply(messageId)));

        backend->holdAnswers("POST", c.path);
        QStringList steps;
        // Named: the coroutine reads its captures through the lambda, which must outlive it.
        const auto start = [&]() -> QCoro::Task<void> {
            if (c.thenSend) {
                const auto made = co_await going->startThreadAndSend(
                    reply(QStringLiteral("src-1"), parentRoom),
                    [&steps](QString) -> QCoro::Task<void> {
                        steps.append(QStringLiteral("send"));
                        co_return;
                    },
                    [&steps](const ChatRoom&) { steps.append(QStringLiteral("open")); }, false);
                EXPECT_FALSE(made.has_value());
                co_return;
            }
            const ChatRoom placeholder =
                c.fromMessage ? threadPlaceholder() : standalonePlaceholder(QStringLiteral("pending-standalone:%1").arg(n));
            EXPECT_THROW(co_await going->startWithReply(placeholder, reply(messageId, placeholder.id)),
                         AccountChangedException);
        };
        QCoro::Task<void> running = start();
        ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }, 30000));
        going.reset();
        backend->stopHolding();
        test::waitForTask(std::move(running));
        EXPECT_TRUE(steps.isEmpty());
        EXPECT_TRUE(rooms.state().chatRooms.isEmpty());
        EXPECT_TRUE(savedRooms.isEmpty());
        EXPECT_EQ(roomListReloads, 0);
        EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/send")).isEmpty()) << "no reply sent for the gone starter";
        if (c.fromMessage)
            EXPECT_FALSE(test::waitForTask(starter->pendingReplyFor(QStringLiteral("src-1"))).has_value());
    }
}

TEST_F(ThreadStarterTest, KeptRepliesBelongToTheSignedInUser)
{
    test::waitForTask(starter->keepPendingReply(keptReply(QStringLiteral("r-6"))));
    const auto found = test::waitForTask(starter->pendingReplyFor(QStringLiteral("src-1")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->messageId, QStringLiteral("r-6"));
    EXPECT_FALSE(test::waitForTask(starter->pendingReplyFor(QStringLiteral("other"))).has_value());

    signedIn = bob.userId;
    EXPECT_FALSE(test::waitForTask(starter->pendingReplyFor(QStringLiteral("src-1"))).has_value());
    signedIn.reset();
    EXPECT_FALSE(test::waitForTask(starter->pendingReplyFor(QStringLiteral("src-1"))).has_value());
}

TEST_F(ThreadStarterTest, StartThenSendOpensTheCreatedRoomBeforeSending)
{
    ChatMessage source = reply(QStringLiteral("src-1"), parentRoom);
    QStringList steps;
    const auto id = test::waitForTask(starter->startThreadAndSend(
        source,
        [&steps](QString roomId) -> QCoro::Task<void> {
            steps.append(QStringLiteral("send ") + roomId);
            co_return;
        },
        [&steps](const ChatRoom& room) { steps.append(QStringLiteral("open ") + room.id); }, true));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(steps, (QStringList{QStringLiteral("open ") + *id, QStringLiteral("send ") + *id}));
    EXPECT_EQ(threadStarterBody(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone"))[0]),
              (Json{{"source_message_id", "src-1"}, {"private", true}}));
    EXPECT_NE(threadStarterListed(rooms, *id), nullptr);

    // A refused creation never reaches the send.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads/standalone"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "no"}}));
    steps.clear();
    EXPECT_FALSE(test::waitForTask(starter->startThreadAndSend(
                                       source,
                                       [&steps](QString) -> QCoro::Task<void> {
                                           steps.append(QStringLiteral("send"));
                                           co_return;
                                       },
                                       {}, false))
                     .has_value());
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(ThreadStarterTest, StartedThreadsAreListedUnderTheirParentWithTheirCountsAndNeverAtTopLevel)
{
    // One thread started with its first reply, another the way a reply with files starts one.
    const ChatRoom placeholder = threadPlaceholder();
    const ThreadStarter::Started started =
        test::waitForTask(starter->startWithReply(placeholder, reply(QStringLiteral("r-1"), placeholder.id)));
    backend->chat().send(bob.userId, Json{{"id", "r-b"}, {"room_id", started.thread.id}, {"content", "agreed"}}, QString());
    backend->chat().send(bob.userId, Json{{"id", "src-2"}, {"room_id", parentRoom}, {"content", "Logo?"}}, QString());
    const std::optional<QString> withFiles = test::waitForTask(starter->startThreadAndSend(
        message(QStringLiteral("src-2"), parentRoom, 2, "2026-01-05T10:00:00Z"),
        [this](QString roomId) -> QCoro::Task<void> {
            backend->chat().send(alice.userId, Json{{"id", "r-f"}, {"room_id", roomId}, {"content", "logo.png"}}, QString());
            co_return;
        },
        {}, false));
    ASSERT_TRUE(withFiles.has_value());

    // The room list as the client reads it afresh from the backend.
    const QList<ChatRoom> fresh = test::waitForTask(service->getChatRooms(alice.userId));
    const RoomsByMessage bySource = threadsBySourceMessage(fresh);
    struct Case
    {
        const char* source;
        QString threadId;
        qint64 replies;
    };
    for (const Case& c : {Case{"src-1", started.thread.id, 2}, Case{"src-2", *withFiles, 1}}) {
        SCOPED_TRACE(c.source);
        const auto found = bySource.constFind(QString::fromLatin1(c.source));
        ASSERT_NE(found, bySource.constEnd());
        EXPECT_EQ(found->id, c.threadId);
        EXPECT_EQ(found->parentRoomId, parentRoom);
        EXPECT_EQ(found->threadDepth, 1);
        EXPECT_EQ(found->replyCount, c.replies);
    }
    // The room's thread list holds both; the chat list and the share targets only the room itself.
    EXPECT_EQ(threadStarterIds(threadsByParent(fresh).value(parentRoom)),
              threadStarterIds(QList<ChatRoom>{bySource.value(QStringLiteral("src-1")), bySource.value(QStringLiteral("src-2"))}));
    EXPECT_EQ(threadStarterIds(filterChatListRooms(fresh, QString(), [](const ChatRoom& room) { return room.id; })),
              QStringList{parentRoom});
    EXPECT_EQ(threadStarterIds(shareableRooms(fresh, {}, alice.userId)), QStringList{parentRoom});
}

} // namespace tolvik
