#include "services/chat/chat_service.h"

#include "chat_commands_backend_fixture.h"
#include "store.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_api_exception.h"
#include "models/chat/messages/reactions.h"

#include <QObject>

namespace tolvik {
namespace {

using test::ChatCommandsBackendTest;

QStringList chatCommandsTestIds(const char* prefix, int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(QString::fromLatin1(prefix) + QString::number(i));
    return ids;
}

} // namespace

TEST_F(ChatCommandsBackendTest, ForwardGoesInSlicesOfTenWithOneRequestId)
{
    sendAs(alice, roomId, QStringLiteral("fw-src"), QStringLiteral("pass it on"));
    QStringList rooms;
    for (int i = 0; i < 25; ++i)
        rooms.append(backend->createRoom(QStringLiteral("group"), QStringLiteral("R%1").arg(i), QString(),
                                         alice.userId, {alice.userId}));
    backend->clearRequestLog();
    ChatService service = serviceFor(alice);

    const QStringList made = test::waitForTask(service.forwardMessage(QStringLiteral("fw-src"), QStringLiteral("req-1"), rooms));
    EXPECT_EQ(made.size(), 25);
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), 25);
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/fw-src/forward"), "POST");
    ASSERT_EQ(sent.size(), 3);
    const std::vector<size_t> sizes{10, 10, 5};
    for (int i = 0; i < 3; ++i) {
        const Json body = bodyOf(sent[i]);
        EXPECT_EQ(body["room_ids"].size(), sizes[i]);
        EXPECT_EQ(body["request_id"], "req-1");
        EXPECT_EQ(body["room_ids"][0], rooms[i * 10].toStdString());
    }
    // The same request again makes nothing new on the server.
    EXPECT_EQ(test::waitForTask(service.forwardMessage(QStringLiteral("fw-src"), QStringLiteral("req-1"), rooms)), made);

    backend->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(service.forwardMessage(QStringLiteral("fw-src"), QStringLiteral("req-2"), {})).isEmpty());
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ChatCommandsBackendTest, AForwardRefusedPartWayCarriesTheMessagesAlreadyMade)
{
    sendAs(alice, roomId, QStringLiteral("fw-part"), QStringLiteral("pass it on"));
    QStringList rooms;
    for (int i = 0; i < 11; ++i)
        rooms.append(backend->createRoom(QStringLiteral("group"), QStringLiteral("R%1").arg(i), QString(),
                                         alice.userId, {alice.userId}));
    // The second slice names a room alice is not in.
    rooms.append(backend->createRoom(QStringLiteral("group"), QStringLiteral("Bob's"), QString(), bob.userId, {bob.userId}));
    try {
        test::waitForTask(serviceFor(alice).forwardMessage(QStringLiteral("fw-part"), QStringLiteral("req-p"), rooms));
        ADD_FAILURE() << "a forward into a foreign room succeeded";
    } catch (const BatchCommandRefused& refusal) {
        EXPECT_EQ(refusal.statusCode(), 403);
        EXPECT_EQ(refusal.message(), QStringLiteral("You are not a member of this room."));
        ASSERT_EQ(refusal.doneIds().size(), 10);
        for (const QString& id : refusal.doneIds())
            EXPECT_TRUE(backend->store().messageById(id).has_value()) << id.toStdString();
    }
}

TEST_F(ChatCommandsBackendTest, DeleteForMeGoesInSlicesOfFiveHundredAndMergesTheRooms)
{
    const QString other = backend->createRoom(QStringLiteral("group"), QStringLiteral("Other"), QString(), alice.userId,
                                              {alice.userId});
    sendAs(alice, roomId, QStringLiteral("dm-a"), QStringLiteral("a"));
    sendAs(alice, other, QStringLiteral("dm-b"), QStringLiteral("b"));
    QStringList ids = chatCommandsTestIds("gone-", 1200);
    ids[3] = QStringLiteral("dm-a");
    ids[1100] = QStringLiteral("dm-b");
    backend->clearRequestLog();
    ChatService service = serviceFor(alice);

    const QMap<QString, QString> rooms = test::waitForTask(service.deleteMessagesForMe(ids));
    EXPECT_EQ(rooms, (QMap<QString, QString>{{QStringLiteral("dm-a"), roomId}, {QStringLiteral("dm-b"), other}}));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/delete-for-me"), "POST");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(bodyOf(sent[0])["message_ids"].size(), 500u);
    EXPECT_EQ(bodyOf(sent[1])["message_ids"].size(), 500u);
    EXPECT_EQ(bodyOf(sent[2])["message_ids"].size(), 200u);
    EXPECT_EQ(bodyOf(sent[2])["message_ids"].back(), "gone-1199");

    // The second slice refused: the first slice's hidden messages come with the failure.
    int seen = 0;
    QObject::connect(&backend.backend(), &devbackend::DevBackend::requestReceived,
                     [&](const QByteArray& method, const QString& path) {
        if (method == "POST" && path.endsWith(QLatin1String("/delete-for-me")) && ++seen == 2)
            backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(503, Json{{"detail", "busy"}}));
    });
    try {
        test::waitForTask(service.deleteMessagesForMe(ids));
        ADD_FAILURE() << "a refused slice was reported as success";
    } catch (const BatchCommandRefused& refusal) {
        EXPECT_EQ(refusal.statusCode(), 503);
        EXPECT_EQ(refusal.message(), QStringLiteral("busy"));
        EXPECT_EQ(refusal.doneRooms(), (QMap<QString, QString>{{QStringLiteral("dm-a"), roomId}}));
    }
    EXPECT_EQ(seen, 2);

    backend->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(service.deleteMessagesForMe({})).isEmpty());
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ChatCommandsBackendTest, EditReturnsTheEditedRowAndRefusalsAreEditRefused)
{
    sendAs(alice, roomId, QStringLiteral("ed-1"), QStringLiteral("first"));
    const ChatMessage edited = test::waitForTask(serviceFor(alice).updateMessage(QStringLiteral("ed-1"), QStringLiteral("second")));
    EXPECT_EQ(edited.content, QStringLiteral("second"));
    EXPECT_TRUE(edited.isEdited);
    EXPECT_EQ(edited.serverSeqId, 1);

    struct Case
    {
        const char* what;
        std::optional<devbackend::ScriptedAnswer> answer;
        int status;
    };
    Json rowWithoutTime{{"id", "ed-1"}, {"room_id", roomId}, {"content", "x"}};
    const Case cases[] = {
        {"a row without created_at", devbackend::ScriptedAnswer::json(200, rowWithoutTime), 200},
        {"a sender check", std::nullopt, 403},
    };
    for (const Case& c : cases) {
        if (c.answer)
            backend->overrideRoute("PATCH", QStringLiteral("/api/v1/chat/messages/ed-1"), *c.answer);
        try {
            // bob may not edit alice's message; the scripted answer comes first where given.
            test::waitForTask(serviceFor(bob).updateMessage(QStringLiteral("ed-1"), QStringLiteral("third")));
            ADD_FAILURE() << c.what << " gave a message";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), c.status) << c.what;
            EXPECT_EQ(error.code(), QStringLiteral("edit_refused")) << c.what;
            EXPECT_EQ(error.message(), QStringLiteral("PATCH /api/v1/chat/messages/ed-1 failed: %1").arg(c.status)) << c.what;
        }
    }
}

TEST_F(ChatCommandsBackendTest, DeleteGivesTheServersRowOrNoneAndNamesRefusals)
{
    sendAs(alice, roomId, QStringLiteral("del-1"), QStringLiteral("oops"));
    ChatService service = serviceFor(alice);
    const std::optional<ChatMessage> deleted = test::waitForTask(service.deleteMessage(QStringLiteral("del-1")));
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(deleted->isDeleted);
    EXPECT_TRUE(backend->store().messageById(QStringLiteral("del-1"))->value("is_deleted", false));

    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/chat/messages/del-1"), devbackend::ScriptedAnswer{204, {}, {}});
    EXPECT_EQ(test::waitForTask(service.deleteMessage(QStringLiteral("del-1"))), std::nullopt);

    try {
        test::waitForTask(serviceFor(bob).deleteMessage(QStringLiteral("del-1")));
        ADD_FAILURE() << "bob deleted alice's message";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     R"(DELETE /api/v1/chat/messages/del-1 failed: 403 {"detail":"Only the sender can do this."})");
    }
}

TEST_F(ChatCommandsBackendTest, DeleteAndRestoreCheckThePermitBeforeAnyRequest)
{
    sendAs(alice, roomId, QStringLiteral("perm-1"), QStringLiteral("x"));
    backend->clearRequestLog();
    ChatService service = serviceFor(alice);
    const SendPermit withheld{alice.userId, [] { return false; }, {}, {}};
    EXPECT_THROW(test::waitForTask(service.deleteMessage(QStringLiteral("perm-1"), withheld)), SendWithheldException);
    EXPECT_THROW(test::waitForTask(service.restoreMessage(QStringLiteral("perm-1"), withheld)), SendWithheldException);
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ChatCommandsBackendTest, RestoreReturnsTheRestoredRowAndOtherConflictsFail)
{
    sendAs(alice, roomId, QStringLiteral("rs-1"), QStringLiteral("back again"));
    ChatService service = serviceFor(alice);
    test::waitForTask(service.deleteMessage(QStringLiteral("rs-1")));
    const ChatMessage restored = test::waitForTask(service.restoreMessage(QStringLiteral("rs-1")));
    EXPECT_FALSE(restored.isDeleted);
    EXPECT_EQ(restored.content, QStringLiteral("back again"));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/rs-1/restore"),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "message is locked"}}));
    try {
        test::waitForTask(service.restoreMessage(QStringLiteral("rs-1")));
        ADD_FAILURE() << "a conflicting restore succeeded";
    } catch (const RoomCommandException& refusal) {
        EXPECT_EQ(refusal.statusCode(), 409);
        EXPECT_EQ(refusal.message(), QStringLiteral("message is locked"));
        EXPECT_FALSE(isAlreadyRestored(refusal));
    }
}

// A restore that reached the server twice: its second answer is 409 "message
// is not deleted", and the server's copy decides.
TEST_F(ChatCommandsBackendTest, ARestoreRefusedAsNotDeletedReadsTheMessage)
{
    sendAs(alice, roomId, QStringLiteral("rs-live"), QStringLiteral("still here"));
    sendAs(alice, roomId, QStringLiteral("rs-dead"), QStringLiteral("gone"));
    ChatService service = serviceFor(alice);
    test::waitForTask(service.deleteMessage(QStringLiteral("rs-dead")));

    const ChatMessage live = test::waitForTask(service.restoreMessage(QStringLiteral("rs-live")));
    EXPECT_EQ(live.id, QStringLiteral("rs-live"));
    EXPECT_FALSE(live.isDeleted);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/rs-live"), "GET").size(), 1);

    for (const char* id : {"rs-dead", "rs-missing"}) {
        const QString messageId = QString::fromLatin1(id);
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/%1/restore").arg(messageId),
                               devbackend::ScriptedAnswer::json(409, Json{{"detail", "message is not deleted"}}));
        try {
            test::waitForTask(service.restoreMessage(messageId));
            ADD_FAILURE() << id << ": the refusal was taken for a restore";
        } catch (const RoomCommandException& refusal) {
            EXPECT_TRUE(isAlreadyRestored(refusal)) << id;
            EXPECT_EQ(refusal.message(), QStringLiteral("message is not deleted")) << id;
        }
        EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/") + messageId, "GET").size(), 1) << id;
    }
}

TEST_F(ChatCommandsBackendTest, ReactionsFollowTheServersMap)
{
    sendAs(alice, roomId, QStringLiteral("rx-1"), QStringLiteral("react"));
    ChatService asAlice = serviceFor(alice);
    ChatService asBob = serviceFor(bob);
    const QString thumbs = QStringLiteral("👍");
    using R = MessageReactions;
    EXPECT_EQ(test::waitForTask(asAlice.addReaction(QStringLiteral("rx-1"), thumbs)), (R{{thumbs, {alice.userId}}}));
    EXPECT_EQ(test::waitForTask(asBob.addReaction(QStringLiteral("rx-1"), thumbs)), (R{{thumbs, {alice.userId, bob.userId}}}));
    EXPECT_EQ(test::waitForTask(asAlice.addReaction(QStringLiteral("rx-1"), thumbs)), (R{{thumbs, {bob.userId, alice.userId}}}));
    EXPECT_EQ(test::waitForTask(asBob.removeReaction(QStringLiteral("rx-1"), thumbs)), (R{{thumbs, {alice.userId}}}));
    EXPECT_EQ(test::waitForTask(asAlice.removeReaction(QStringLiteral("rx-1"), thumbs)), R{});
    // The removal names the emoji in the DELETE's body.
    const auto removals = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/rx-1/reactions"), "DELETE");
    ASSERT_EQ(removals.size(), 2);
    EXPECT_EQ(bodyOf(removals[0]), (Json{{"emoji", thumbs.toStdString()}}));

    // A bare map answers too.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/rx-1/reactions"),
                           devbackend::ScriptedAnswer::json(200, Json{{"🎉", {"u9", 4}}, {"x", "y"}}));
    EXPECT_EQ(test::waitForTask(asAlice.addReaction(QStringLiteral("rx-1"), QStringLiteral("🎉"))),
              (R{{QStringLiteral("🎉"), {QStringLiteral("u9")}}}));
    try {
        test::waitForTask(asAlice.removeReaction(QStringLiteral("nope"), thumbs));
        ADD_FAILURE() << "a reaction on an unknown message succeeded";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_EQ(error.code(), QStringLiteral("reaction_refused"));
        EXPECT_EQ(error.message(), QStringLiteral("DELETE /api/v1/chat/messages/nope/reactions failed: 404"));
    }
}

TEST_F(ChatCommandsBackendTest, DismissAndRefusalsOfRoomCommands)
{
    sendAs(alice, roomId, QStringLiteral("dis-1"), QStringLiteral("an alert"));
    test::waitForTask(serviceFor(bob).dismissMessage(QStringLiteral("dis-1")));
    try {
        test::waitForTask(serviceFor(bob).dismissMessage(QStringLiteral("missing")));
        ADD_FAILURE() << "dismissing an unknown message succeeded";
    } catch (const RoomCommandException& refusal) {
        EXPECT_EQ(refusal.statusCode(), 404);
        EXPECT_EQ(refusal.message(), QStringLiteral("Message not found"));
    }
}

TEST(ChatReactionMaps, ParseKeepsTextIdsOfListsOnly)
{
    const Json object{{"👍", {"u1", 2, "u2"}}, {"😀", {1, 2}}, {"🎉", "u3"}, {"❤", Json::array()}};
    EXPECT_EQ(parseReactionMap(object), (MessageReactions{{QStringLiteral("👍"), {QStringLiteral("u1"), QStringLiteral("u2")}}}));
    for (const Json& value : {Json("{\"👍\":[\"u1\"]}"), Json(3), Json(), Json::array({"u1"})})
        EXPECT_TRUE(parseReactionMap(value).isEmpty()) << value.dump();
}

TEST(ChatReactionMaps, ToggleMovesAddsAndRemovesOneUser)
{
    const QString e = QStringLiteral("👍");
    const MessageReactions start{{e, {QStringLiteral("a"), QStringLiteral("b")}}, {QStringLiteral("🎉"), {QStringLiteral("a")}}};
    struct Case
    {
        const char* what;
        QString emoji;
        QString user;
        bool add;
        MessageReactions expected;
    };
    const Case cases[] = {
        {"again moves to the end", e, QStringLiteral("a"), true,
         {{e, {QStringLiteral("b"), QStringLiteral("a")}}, {QStringLiteral("🎉"), {QStringLiteral("a")}}}},
        {"a new emoji", QStringLiteral("😀"), QStringLiteral("c"), true,
         {{e, {QStringLiteral("a"), QStringLiteral("b")}}, {QStringLiteral("🎉"), {QStringLiteral("a")}},
          {QStringLiteral("😀"), {QStringLiteral("c")}}}},
        {"the last user takes the emoji away", QStringLiteral("🎉"), QStringLiteral("a"), false,
         {{e, {QStringLiteral("a"), QStringLiteral("b")}}}},
        {"removing what is not there", e, QStringLiteral("z"), false, start},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toggledReaction(start, c.emoji, c.user, c.add), c.expected) << c.what;
    EXPECT_EQ(start.value(e), (QStringList{QStringLiteral("a"), QStringLiteral("b")})); // never changed
}

} // namespace tolvik
