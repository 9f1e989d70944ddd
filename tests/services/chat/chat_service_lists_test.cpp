#include "services/chat/chat_service.h"

#include "chat_commands_backend_fixture.h"
#include "services/backend/backend_json_client.h"

namespace tolvik {

using test::ChatCommandsBackendTest;

TEST_F(ChatCommandsBackendTest, SearchAsksOnlyForTextAndSendsTheQueryAsTyped)
{
    sendAs(alice, roomId, QStringLiteral("s-1"), QStringLiteral("lunch at noon"));
    sendAs(bob, roomId, QStringLiteral("s-2"), QStringLiteral("no lunch for me"));
    sendAs(bob, roomId, QStringLiteral("s-3"), QStringLiteral("something else"));
    backend->clearRequestLog();
    ChatService service = serviceFor(alice);

    EXPECT_TRUE(test::waitForTask(service.searchMessagesInChat(roomId, QStringLiteral("   "))).isEmpty());
    EXPECT_TRUE(backend->requestLog().isEmpty());

    const QList<ChatMessage> hits = test::waitForTask(service.searchMessagesInChat(roomId, QStringLiteral(" LUNCH ")));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].id, QStringLiteral("s-2")); // the server's order: newest first
    EXPECT_EQ(hits[1].id, QStringLiteral("s-1"));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/search"), "GET");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("q")), QStringLiteral(" LUNCH "));
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("room_id")), roomId);
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("limit")), QStringLiteral("50"));

    // "+" and "&" reach the server as typed.
    test::waitForTask(service.searchMessagesInChat(roomId, QStringLiteral("a+b&c"), 5));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/search"), "GET").last().queryValue(QStringLiteral("q")),
              QStringLiteral("a+b&c"));
}

TEST_F(ChatCommandsBackendTest, StarredAndPinnedListsFollowTheMarks)
{
    sendAs(bob, roomId, QStringLiteral("p-1"), QStringLiteral("first"));
    sendAs(bob, roomId, QStringLiteral("p-2"), QStringLiteral("second"));
    ChatService service = serviceFor(alice);
    test::waitForTask(service.starMessage(QStringLiteral("p-2")));
    test::waitForTask(service.starMessage(QStringLiteral("p-1")));
    test::waitForTask(service.pinMessage(QStringLiteral("p-1")));

    EXPECT_EQ(test::waitForTask(service.getStarredMessageIds(roomId)), (QStringList{QStringLiteral("p-2"), QStringLiteral("p-1")}));
    const std::vector<Json> starred = test::waitForTask(service.getStarredMessages(roomId));
    ASSERT_EQ(starred.size(), 2u);
    EXPECT_EQ(starred[1]["message"]["content"], "first");
    EXPECT_TRUE(test::waitForTask(serviceFor(bob).getStarredMessageIds(roomId)).isEmpty()); // stars are per user

    QList<ChatMessage> pinned = test::waitForTask(serviceFor(bob).getPinnedMessages(roomId));
    ASSERT_EQ(pinned.size(), 1);
    EXPECT_EQ(pinned[0].id, QStringLiteral("p-1"));
    EXPECT_TRUE(pinned[0].isPinned);
    EXPECT_EQ(pinned[0].pinnedBy, alice.userId);

    test::waitForTask(service.unstarMessage(QStringLiteral("p-2")));
    test::waitForTask(service.unpinMessage(QStringLiteral("p-1")));
    EXPECT_EQ(test::waitForTask(service.getStarredMessageIds(roomId)), QStringList{QStringLiteral("p-1")});
    EXPECT_TRUE(test::waitForTask(service.getPinnedMessages(roomId)).isEmpty());
}

TEST_F(ChatCommandsBackendTest, PinnedRowsThatDoNotReadAreDropped)
{
    const Json rows = Json::array({Json{{"id", "a"}, {"created_at", "2024-05-01T10:00:00Z"}, {"content", "kept"}},
                                   Json{{"id", "b"}, {"content", "no time"}}, Json("text"),
                                   Json{{"id", "c"}, {"created_at", "2024-05-01T11:00:00Z"}, {"status", "failed"}}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/pinned"),
                           devbackend::ScriptedAnswer::json(200, Json{{"messages", rows}}));
    const QList<ChatMessage> pinned = test::waitForTask(serviceFor(alice).getPinnedMessages(roomId));
    ASSERT_EQ(pinned.size(), 2);
    EXPECT_EQ(pinned[0].id, QStringLiteral("a"));
    EXPECT_EQ(pinned[1].id, QStringLiteral("c"));
    EXPECT_EQ(pinned[1].status, MessageStatus::sent); // the local-only key is not read
}

// A refused or unreachable list read fails, so a panel keeps what it showed.
TEST_F(ChatCommandsBackendTest, RefusedListReadsFailInsteadOfLookingEmpty)
{
    const QString base = QStringLiteral("/api/v1/chat/rooms/") + roomId;
    ChatService service = serviceFor(alice);
    struct Case
    {
        const char* what;
        QString path;
        std::function<QCoro::Task<void>()> read;
    };
    const Case cases[] = {
        {"starred ids", base + QStringLiteral("/starred"),
         [&]() -> QCoro::Task<void> { co_await service.getStarredMessageIds(roomId); }},
        {"starred entries", base + QStringLiteral("/starred"),
         [&]() -> QCoro::Task<void> { co_await service.getStarredMessages(roomId); }},
        {"pinned", base + QStringLiteral("/pinned"),
         [&]() -> QCoro::Task<void> { co_await service.getPinnedMessages(roomId); }},
        {"search", QStringLiteral("/api/v1/chat/search"),
         [&]() -> QCoro::Task<void> { co_await service.searchMessagesInChat(roomId, QStringLiteral("x")); }},
        {"media", base + QStringLiteral("/media"), [&]() -> QCoro::Task<void> { co_await service.getRoomMedia(roomId); }},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("GET", c.path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
        try {
            test::waitForTask(c.read());
            ADD_FAILURE() << c.what << ": a 500 read as a list";
        } catch (const ChatHttpException& error) {
            EXPECT_EQ(error.message(), QStringLiteral("GET %1 failed: 500").arg(c.path)) << c.what;
        }
    }
    // A room alice is not in is refused by the stand-in itself.
    const QString foreign = backend->createRoom(QStringLiteral("group"), QStringLiteral("B"), QString(), bob.userId, {bob.userId});
    EXPECT_THROW(test::waitForTask(service.getPinnedMessages(foreign)), ChatHttpException);

    backend->overrideRoute("GET", base + QStringLiteral("/starred"),
                           devbackend::ScriptedAnswer::json(200, Json{{"message_ids", {"a", 3}}}));
    EXPECT_THROW(test::waitForTask(service.getStarredMessageIds(roomId)), JsonFormatError);
}

TEST_F(ChatCommandsBackendTest, RoomMediaReadsFilesThroughTheReceivedMediaRule)
{
    sendAs(alice, roomId, QStringLiteral("md-1"), QString(),
           Json{{"message_type", "image"}, {"file_url", "https://cdn.example.com/a.png"}, {"file_name", "a.png"}});
    sendAs(alice, roomId, QStringLiteral("md-2"), QString(),
           Json{{"message_type", "file"}, {"file_url", "http://evil.example.com/b.pdf"}});
    sendAs(alice, roomId, QStringLiteral("md-3"), QStringLiteral("see https://example.org"));
    sendAs(alice, roomId, QStringLiteral("md-4"), QStringLiteral("plain words"));
    backend->clearRequestLog();

    const RoomMedia media = test::waitForTask(serviceFor(bob).getRoomMedia(roomId, 10, 20));
    ASSERT_EQ(media.files.size(), 2u);
    EXPECT_EQ(media.files[0]["message_id"], "md-2");
    EXPECT_TRUE(media.files[0]["file_url"].is_null());
    EXPECT_EQ(media.files[1]["file_url"], "https://cdn.example.com/a.png");
    EXPECT_EQ(media.files[1]["file_name"], "a.png"); // other keys pass unchanged
    ASSERT_EQ(media.texts.size(), 1u);
    EXPECT_EQ(media.texts[0]["content"], "see https://example.org");
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/media"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query, QStringLiteral("file_limit=10&text_limit=20"));
}

} // namespace tolvik
