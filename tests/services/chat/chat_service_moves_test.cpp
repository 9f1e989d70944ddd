#include "services/chat/chat_service.h"

#include "chat_commands_backend_fixture.h"
#include "store.h"
#include "services/auth_http/send_withheld_exception.h"

namespace tolvik {

using test::ChatCommandsBackendTest;

TEST_F(ChatCommandsBackendTest, MovingIntoANewPrivateThreadNamesTheThreadAndNoRoom)
{
    const QString solo = backend->createRoom(QStringLiteral("group"), QStringLiteral("Solo"), QString(), alice.userId,
                                             {alice.userId});
    for (const char* id : {"mv-1", "mv-2", "mv-3"})
        sendAs(alice, solo, QString::fromLatin1(id), QStringLiteral("note"));
    test::waitForTask(serviceFor(alice).pinMessage(QStringLiteral("mv-2")));
    const QStringList ids{QStringLiteral("mv-1"), QStringLiteral("mv-2"), QStringLiteral("mv-3")};
    const MoveTarget thread = MoveToNewThread{QStringLiteral("Plan"), true};
    ChatService service = serviceFor(alice);

    const AccessPreview preview = test::waitForTask(service.previewMessageMove(ids, thread));
    EXPECT_FALSE(preview.disclosesToAnyone());
    EXPECT_EQ(preview.unpinnedMessageIds, QStringList{QStringLiteral("mv-2")});
    EXPECT_EQ(preview.raw["requires_confirmation"], false);

    const MoveResult result
        = test::waitForTask(service.moveMessages(false, ids, MoveMode::move, std::nullopt, QStringLiteral("req-t"), thread));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/move"), "POST");
    ASSERT_EQ(sent.size(), 1);
    const Json body = bodyOf(sent[0]);
    EXPECT_EQ(body["new_thread"], (Json{{"title", "Plan"}, {"private", true}}));
    EXPECT_FALSE(body.contains("target_room_id"));
    EXPECT_EQ(body["mode"], "move");
    EXPECT_EQ(body["request_id"], "req-t");
    EXPECT_EQ(body["confirm_disclosure"], false);

    ASSERT_TRUE(result.targetRoomId);
    ASSERT_EQ(result.moved.size(), 3);
    EXPECT_EQ(result.moved[0].messageId, QStringLiteral("mv-1"));
    EXPECT_EQ(result.unpinnedMessageIds, QStringList{QStringLiteral("mv-2")});
    for (const QString& id : ids)
        EXPECT_EQ(backend->store().messageById(id)->value("room_id", std::string()), result.targetRoomId->toStdString());
    EXPECT_EQ(backend->store().participants(*result.targetRoomId), QStringList{alice.userId});
}

TEST_F(ChatCommandsBackendTest, PlacingIntoAWiderRoomNeedsTheDisclosureConfirmed)
{
    const QString solo = backend->createRoom(QStringLiteral("group"), QStringLiteral("Solo"), QString(), alice.userId,
                                             {alice.userId});
    sendAs(alice, solo, QStringLiteral("pl-1"), QStringLiteral("share this"));
    ChatService service = serviceFor(alice);
    const MoveTarget both = MoveToRoom{roomId};

    const AccessPreview preview = test::waitForTask(service.previewMessageMove({QStringLiteral("pl-1")}, both));
    EXPECT_EQ(preview.actorsGainingAccess, QStringList{bob.userId});
    EXPECT_EQ(preview.messagesBecomingVisible, 1);
    EXPECT_TRUE(preview.disclosesToAnyone());

    try {
        test::waitForTask(service.moveMessages(false, {QStringLiteral("pl-1")}, MoveMode::place, std::nullopt,
                                               QStringLiteral("req-p1"), both));
        ADD_FAILURE() << "an unconfirmed disclosure was placed";
    } catch (const RoomCommandException& refusal) {
        EXPECT_EQ(refusal.statusCode(), 409);
        EXPECT_EQ(refusal.code(), QStringLiteral("disclosure_not_confirmed"));
    }
    const MoveResult placed = test::waitForTask(service.moveMessages(true, {QStringLiteral("pl-1")}, MoveMode::place,
                                                                     std::nullopt, QStringLiteral("req-p2"), both));
    EXPECT_EQ(placed.targetRoomId, roomId);
    const Json body = bodyOf(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/move"), "POST").last());
    EXPECT_EQ(body["mode"], "place");
    EXPECT_EQ(body["target_room_id"], roomId.toStdString());
    EXPECT_FALSE(body.contains("new_thread"));
    EXPECT_EQ(backend->store().messageById(QStringLiteral("pl-1"))->value("room_id", std::string()), solo.toStdString());

    // Removing the placement: once, and never from the message's own room.
    test::waitForTask(service.unplaceMessage(roomId, QStringLiteral("pl-1")));
    struct Case
    {
        QString room;
        int status;
        QString message;
    };
    const Case cases[] = {{roomId, 404, QStringLiteral("Placement not found")},
                          {solo, 422, QStringLiteral("This message lives in this room; it is not a placement.")}};
    for (const Case& c : cases) {
        try {
            test::waitForTask(service.unplaceMessage(c.room, QStringLiteral("pl-1")));
            ADD_FAILURE() << "refused removal " << c.status << " succeeded";
        } catch (const RoomCommandException& refusal) {
            EXPECT_EQ(refusal.statusCode(), c.status);
            EXPECT_EQ(refusal.message(), c.message);
        }
    }
}

TEST_F(ChatCommandsBackendTest, MoveRefusalsCarryTheServersMessageAndCode)
{
    ChatService service = serviceFor(alice);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/move"),
                           devbackend::ScriptedAnswer::json(
                               403, Json{{"error", {{"message", "Moves are off here"}, {"code", "moves_disabled"}}}}));
    try {
        test::waitForTask(service.moveMessages(true, {QStringLiteral("x")}, MoveMode::move, std::nullopt,
                                               QStringLiteral("req-x"), MoveToRoom{roomId}));
        ADD_FAILURE() << "a refused move succeeded";
    } catch (const RoomCommandException& refusal) {
        EXPECT_EQ(refusal.statusCode(), 403);
        EXPECT_EQ(refusal.message(), QStringLiteral("Moves are off here"));
        EXPECT_EQ(refusal.code(), QStringLiteral("moves_disabled"));
    }

    // A withheld permit stops the move before any request.
    backend->clearRequestLog();
    const SendPermit withheld{alice.userId, [] { return false; }, {}, {}};
    EXPECT_THROW(test::waitForTask(service.moveMessages(true, {QStringLiteral("x")}, MoveMode::move, withheld,
                                                        QStringLiteral("req-y"), MoveToRoom{roomId})),
                 SendWithheldException);
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ChatCommandsBackendTest, AThreadMovesUnderARoomAndItsMembersJoin)
{
    const QString thread = backend->createRoom(QStringLiteral("thread"), QStringLiteral("Aside"), QString(), alice.userId,
                                               {alice.userId});
    sendAs(alice, thread, QStringLiteral("th-1"), QStringLiteral("inside"));
    ChatService service = serviceFor(alice);

    const AccessPreview preview = test::waitForTask(service.previewThreadMove(thread, roomId));
    EXPECT_EQ(preview.actorsGainingAccess, QStringList{bob.userId});
    EXPECT_EQ(bodyOf(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + thread + QStringLiteral("/move-preview")).at(0)),
              (Json{{"target_room_id", roomId.toStdString()}}));

    EXPECT_THROW(test::waitForTask(service.moveThread(false, QStringLiteral("req-1"), roomId, thread)), RoomCommandException);
    test::waitForTask(service.moveThread(true, QStringLiteral("req-2"), roomId, thread));
    const Json body = bodyOf(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + thread + QStringLiteral("/move")).last());
    EXPECT_EQ(body, (Json{{"target_room_id", roomId.toStdString()}, {"request_id", "req-2"}, {"confirm_disclosure", true}}));
    EXPECT_TRUE(backend->store().isParticipant(thread, bob.userId));
}

} // namespace tolvik
