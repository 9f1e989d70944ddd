#include "providers/chat/sends/message_commands.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/sends/room_sends.h"

#include "support/fixtures/chat_holder_fixture.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/sqlite_db.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/state_container.h"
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
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include "support/auth_provider_override.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/fixtures/task_outcome.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

namespace tolvik {

class ChatCommandsTest : public ChatHolderFixture
{
protected:
    ChatCommandsTest()
        : ChatHolderFixture({.holdChatActions = true, .listPeople = true})
    {
    }

    int requestCount(const QByteArray& method, const QString& path) { return int(backend->requestsTo(path, method).size()); }
    // A message of ada's that the stand-in holds, shown in the open room.
    QString sentMessage(ChatHolderProbe& notifier, const QString& text)
    {
        const std::optional<QString> id =
            test::waitForTask(notifier.actions().sends().sendMessage(text, MessageType::text));
        EXPECT_TRUE(id);
        EXPECT_TRUE(test::pumpUntil([&] {
            const std::optional<ChatMessage> row = chatHolderRow(messages().state().messages, *id);
            return row && row->status == MessageStatus::sent;
        }));
        return id.value_or(QString());
    }
    QList<Json> pendingActions() { return test::waitForTask(db->queues().getPendingChatActions()); }
};

TEST_F(ChatCommandsTest, DeletingAQueuedMessageSendsNoDeleteRemovesTheRowAndMarksTheStoredRowDeleted)
{
    ChatHolderProbe& notifier = signedInHolder();
    // The stand-in is down: the message stays queued in the outbox.
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(503, Json{{"detail", "down"}});
    down.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/send"), down);
    const std::optional<QString> id = test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("oops"), MessageType::text));
    ASSERT_TRUE(id);
    ASSERT_TRUE(test::pumpUntil([&] { return sendRequests() >= 1 && stored(*id).has_value(); }));
    quiesce();

    test::waitForTask(notifier.actions().messageCommands().deleteMessage(*id));

    EXPECT_EQ(requestCount("DELETE", QStringLiteral("/api/v1/chat/messages/") + *id), 0);
    EXPECT_FALSE(chatHolderRow(messages().state().messages, *id));
    EXPECT_FALSE(cachedRow(roomId, *id));
    const std::optional<ChatMessage> row = stored(*id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isDeleted);
}

TEST_F(ChatCommandsTest, DeletingASentMessageTombstonesEveryCopyKeepingEachRoomsPlacement)
{
    ChatHolderProbe& notifier = signedInHolder();
    const QString id = sentMessage(notifier, QStringLiteral("placed elsewhere too"));
    ASSERT_FALSE(id.isEmpty());
    // The same message placed in the group room, with that room's own placement.
    ChatMessage placed = *chatHolderRow(messages().state().messages, id);
    placed.placementSeqId = 7;
    placed.placedAt = clock.now();
    cache().setCacheFor(otherRoomId, {placed});

    test::waitForTask(notifier.actions().messageCommands().deleteMessage(id));

    EXPECT_EQ(requestCount("DELETE", QStringLiteral("/api/v1/chat/messages/") + id), 1);
    for (const std::optional<ChatMessage>& copy :
         {chatHolderRow(messages().state().messages, id), cachedRow(roomId, id), cachedRow(otherRoomId, id)}) {
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isDeleted);
        EXPECT_TRUE(copy->content.isEmpty());
    }
    EXPECT_EQ(cachedRow(otherRoomId, id)->placementSeqId, std::optional<qint64>(7));
    EXPECT_FALSE(cachedRow(roomId, id)->placementSeqId);
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = stored(id);
        return row && row->isDeleted && row->content.isEmpty();
    }));
}

TEST_F(ChatCommandsTest, DeleteWorksFromTheMessagesOwnRoomWithNoRoomOpenAndARefusalChangesNothing)
{
    ChatHolderProbe& notifier = signedInHolder();
    const QString kept = sentMessage(notifier, QStringLiteral("kept"));
    const QString gone = sentMessage(notifier, QStringLiteral("gone"));
    notifier.opening().clearSelectedChat();
    test::drainEvents();
    ASSERT_FALSE(notifier.opening().currentSelectedChat());

    // Refused: the caller hears of it and every copy stays as it was.
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/chat/messages/") + kept,
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not yours"}}));
    EXPECT_ANY_THROW(test::waitForTask(notifier.actions().messageCommands().deleteMessage(kept)));
    ASSERT_TRUE(cachedRow(roomId, kept));
    EXPECT_FALSE(cachedRow(roomId, kept)->isDeleted);
    EXPECT_EQ(cachedRow(roomId, kept)->content, QStringLiteral("kept"));

    test::waitForTask(notifier.actions().messageCommands().deleteMessage(gone));
    EXPECT_EQ(requestCount("DELETE", QStringLiteral("/api/v1/chat/messages/") + gone), 1);
    ASSERT_TRUE(cachedRow(roomId, gone));
    EXPECT_TRUE(cachedRow(roomId, gone)->isDeleted);
    EXPECT_TRUE(cachedRow(roomId, gone)->content.isEmpty());
}

TEST_F(ChatCommandsTest, APartlyRefusedDeleteForMeKeepsHiddenWhatTheServerAlreadyHid)
{
    ChatHolderProbe& notifier = signedInHolder();
    // One more than a slice, so the request goes in two parts.
    QList<ChatMessage> rows;
    for (int i = 0; i <= ChatService::kDeleteForMeSlice; ++i) {
        ChatMessage message;
        message.id = QStringLiteral("m%1").arg(i);
        message.roomId = otherRoomId;
        message.senderId = bob.userId;
        message.content = message.id;
        message.createdAt = clock.now();
        message.serverSeqId = i + 1;
        rows.append(message);
    }
    cache().setCacheFor(otherRoomId, rows);
    const QString path = QStringLiteral("/api/v1/chat/messages/delete-for-me");
    // The newest override answers first: the first part hides m0 and m1, the second is refused.
    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "broken"}}));
    backend->overrideRoute("POST", path,
                           devbackend::ScriptedAnswer::json(
                               200, Json{{"rooms", Json{{"m0", otherRoomId.toStdString()},
                                                        {"m1", otherRoomId.toStdString()}}}}));

    EXPECT_ANY_THROW(test::waitForTask(notifier.actions().messageCommands().deleteMessagesForMe(rows)));

    EXPECT_EQ(requestCount("POST", path), 2);
    const QList<ChatMessage> back = cache().cacheFor(otherRoomId);
    EXPECT_EQ(back.size(), rows.size() - 2);
    EXPECT_FALSE(chatHolderRow(back, QStringLiteral("m0")));
    EXPECT_FALSE(chatHolderRow(back, QStringLiteral("m1")));
    EXPECT_TRUE(chatHolderRow(back, QStringLiteral("m2")));
    EXPECT_TRUE(chatHolderRow(back, QStringLiteral("m%1").arg(ChatService::kDeleteForMeSlice)));
}

TEST_F(ChatCommandsTest, ARefusedSectionMoveAnswersTheTextToShowAndPutsTheOldSectionBack)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    const QString path = QStringLiteral("/api/v1/chats/") + otherRoomId + QStringLiteral("/settings");
    struct Case
    {
        const char* name;
        int status;
        Json body;
        std::optional<ChatListSection> before;
        ChatListSection wanted;
        QString answer;
    };
    const QList<Case> cases{
        {"locked", 409, Json{{"detail", "Room is locked"}}, std::nullopt, ChatListSection::updates,
         QStringLiteral("Room is locked")},
        {"no section before", 500, Json{{"detail", "boom"}}, std::nullopt, ChatListSection::updates,
         QStringLiteral("Couldn't move the chat to Updates")},
        {"back to updates", 500, Json{{"detail", "boom"}}, ChatListSection::updates, ChatListSection::inbox,
         QStringLiteral("Couldn't move the chat to Inbox")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rooms().updateRoomBy(otherRoomId, [&](const ChatRoom& room) {
            ChatRoom::Changes changes;
            changes.listSection = c.before;
            changes.clearListSection = !c.before;
            return room.copyWith(changes);
        });
        backend->overrideRoute("PATCH", path, devbackend::ScriptedAnswer::json(c.status, c.body));
        const std::optional<QString> answer =
            test::waitForTask(notifier.actions().roomCommands().setListSection(otherRoomId, c.wanted));
        EXPECT_EQ(answer, std::optional<QString>(c.answer));
        EXPECT_EQ(listedRoom(rooms().state().chatRooms, otherRoomId)->listSection, c.before);
    }

    // Accepted: no text, the section kept.
    EXPECT_EQ(test::waitForTask(notifier.actions().roomCommands().setListSection(otherRoomId, ChatListSection::updates)),
              std::nullopt);
    EXPECT_EQ(listedRoom(rooms().state().chatRooms, otherRoomId)->listSection,
              std::optional<ChatListSection>(ChatListSection::updates));
}

// The room list is read from the server while the user moves a room: the answer was made before
// the move reached the server, and it lands after the move was shown.
TEST_F(ChatCommandsTest, ARoomListAnsweredBeforeASectionMoveDoesNotMoveTheRoomBack)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    backend->holdAnswers("GET", QStringLiteral("/api/v1/chat/rooms"));
    auto loading = test::followTask(notifier.roomList().loadChatRooms());
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
    backend->holdAnswers("PATCH", QStringLiteral("/api/v1/chats/"));
    auto moving = test::followTask(notifier.actions().roomCommands().setListSection(otherRoomId, ChatListSection::updates));
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 2; }));
    ASSERT_EQ(listedRoom(rooms().state().chatRooms, otherRoomId)->listSection, ChatListSection::updates);

    backend->releaseHeld(1); // the list, as the server held it before the move
    ASSERT_TRUE(test::pumpUntil([&] { return loading->done; }));
    ASSERT_TRUE(listedRoom(rooms().state().chatRooms, otherRoomId));
    EXPECT_EQ(listedRoom(rooms().state().chatRooms, otherRoomId)->listSection, ChatListSection::updates);

    backend->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return moving->done; }));
    ASSERT_TRUE(moving->value.has_value());
    EXPECT_FALSE(moving->value->has_value()) << "the move was accepted";
    EXPECT_EQ(listedRoom(rooms().state().chatRooms, otherRoomId)->listSection, ChatListSection::updates);

    // With no read out, a later list is taken as the server gives it.
    backend->clearRequestLog();
    test::waitForTask(notifier.roomList().loadChatRooms());
    EXPECT_EQ(listedRoom(rooms().state().chatRooms, otherRoomId)->listSection, ChatListSection::updates);
}

TEST_F(ChatCommandsTest, RemovingAnAdminDemotesThemToParticipateBeforeTheRemoval)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    rooms().updateRoomBy(otherRoomId, [&](const ChatRoom& room) {
        ChatRoom next = room;
        next.adminIds = {ada.userId, bob.userId};
        return next;
    });
    backend->clearRequestLog();

    test::waitForTask(notifier.actions().roomCommands().removeMemberFromGroup(otherRoomId, bob.userId));

    const QString levelPath =
        QStringLiteral("/api/v1/chat/rooms/%1/members/%2/level").arg(otherRoomId, bob.userId);
    const QString removePath = QStringLiteral("/api/v1/chats/%1/participants/%2").arg(otherRoomId, bob.userId);
    int levelAt = -1;
    int removeAt = -1;
    const QList<devbackend::HttpRequest> log = backend->requestLog();
    for (int i = 0; i < log.size(); ++i) {
        if (log[i].method == "PUT" && log[i].path == levelPath && levelAt < 0) {
            levelAt = i;
            EXPECT_EQ(parseJson(QByteArrayView(log[i].body)).value_or(Json()).value("level", std::string()),
                      "participate");
        }
        if (log[i].method == "DELETE" && log[i].path == removePath && removeAt < 0)
            removeAt = i;
    }
    ASSERT_GE(levelAt, 0);
    ASSERT_GE(removeAt, 0);
    EXPECT_LT(levelAt, removeAt);
}

TEST_F(ChatCommandsTest, BlockOnlyTakesTheOnePersonOfADirectChat)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    struct Case
    {
        const char* name;
        ChatRoomType type;
        QStringList others;
    };
    const QList<Case> refused{
        {"group", ChatRoomType::group, {bob.userId}},
        {"only the user", ChatRoomType::direct, {}},
        {"reserved actor", ChatRoomType::direct, {ChatRoomExtensions::reservedActorId()}},
        {"two others", ChatRoomType::direct, {bob.userId, QStringLiteral("u-carol")}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ChatRoom room = chatHolderRoom(QStringLiteral("room-") + QString::fromLatin1(c.name), c.type);
        room.participantIds = QStringList{ada.userId} + c.others;
        rooms().addRoom(room);
        EXPECT_FALSE(test::waitForTask(notifier.actions().roomCommands().blockUser(room.id)));
        EXPECT_TRUE(listedRoom(rooms().state().chatRooms, room.id));
    }
    EXPECT_TRUE(pendingActions().isEmpty());

    EXPECT_TRUE(test::waitForTask(notifier.actions().roomCommands().blockUser(roomId)));
    EXPECT_FALSE(listedRoom(rooms().state().chatRooms, roomId));
    const QList<Json> queued = pendingActions();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first().value("action", std::string()), "block");
    EXPECT_EQ(queued.first().value("blocked_user_id", std::string()), bob.userId.toStdString());
    EXPECT_EQ(queued.first().value("chat_id", std::string()), roomId.toStdString());
    // The drain was told.
    EXPECT_TRUE(test::pumpUntil([&] { return actionDrains > 0; }));
}

TEST_F(ChatCommandsTest, EditsChangeCopiesOnlyWhenTheBackendAnsweredAndBlankOrSameTextSendsNothing)
{
    ChatHolderProbe& notifier = signedInHolder();
    const QString id = sentMessage(notifier, QStringLiteral("first draft"));
    const QString path = QStringLiteral("/api/v1/chat/messages/") + id;

    for (const QString& text : {QStringLiteral("   "), QStringLiteral("  first draft ")})
        test::waitForTask(notifier.actions().messageCommands().editMessage(id, text));
    EXPECT_EQ(requestCount("PATCH", path), 0);

    backend->overrideRoute("PATCH", path, devbackend::ScriptedAnswer::json(403, Json{{"detail", "Too late"}}));
    EXPECT_ANY_THROW(test::waitForTask(notifier.actions().messageCommands().editMessage(id, QStringLiteral("refused"))));
    EXPECT_EQ(cachedRow(roomId, id)->content, QStringLiteral("first draft"));

    test::waitForTask(notifier.actions().messageCommands().editMessage(id, QStringLiteral(" final ")));
    EXPECT_EQ(requestCount("PATCH", path), 2);
    EXPECT_EQ(chatHolderRow(messages().state().messages, id)->content, QStringLiteral("final"));
    EXPECT_EQ(cachedRow(roomId, id)->content, QStringLiteral("final"));
}

TEST_F(ChatCommandsTest, PinsAnswerWhetherTheBackendAcceptedAndChangeEveryCopyOnlyThen)
{
    ChatHolderProbe& notifier = signedInHolder();
    const QString id = sentMessage(notifier, QStringLiteral("pin me"));
    const QString path = QStringLiteral("/api/v1/chat/messages/") + id + QStringLiteral("/pin");

    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "no"}}));
    EXPECT_FALSE(test::waitForTask(notifier.actions().messageCommands().pinMessage(id)));
    EXPECT_FALSE(cachedRow(roomId, id)->isPinned);

    EXPECT_TRUE(test::waitForTask(notifier.actions().messageCommands().pinMessage(id)));
    const std::optional<ChatMessage> pinned = chatHolderRow(messages().state().messages, id);
    ASSERT_TRUE(pinned);
    EXPECT_TRUE(pinned->isPinned);
    EXPECT_EQ(pinned->pinnedBy, std::optional<QString>(ada.userId));
    EXPECT_TRUE(cachedRow(roomId, id)->isPinned);

    // Unpinning keeps who pinned it and when.
    EXPECT_TRUE(test::waitForTask(notifier.actions().messageCommands().unpinMessage(id)));
    EXPECT_FALSE(cachedRow(roomId, id)->isPinned);
    EXPECT_EQ(cachedRow(roomId, id)->pinnedBy, std::optional<QString>(ada.userId));
}

TEST_F(ChatCommandsTest, AReactionShowsAtOnceTakesTheServersMapAndARefusalUndoesItOnTheNewestCopy)
{
    ChatHolderProbe& notifier = signedInHolder();
    const QString id = sentMessage(notifier, QStringLiteral("react"));
    const QString path = QStringLiteral("/api/v1/chat/messages/") + id + QStringLiteral("/reactions");
    const QString thumbs = QStringLiteral("\U0001F44D");

    // Shown before the backend answers.
    QCoro::Task<void> adding = notifier.actions().messageCommands().toggleReaction(*cachedRow(roomId, id), thumbs);
    EXPECT_EQ(cachedRow(roomId, id)->reactions.value(thumbs), QStringList{ada.userId});
    test::waitForTask(std::move(adding));
    EXPECT_EQ(requestCount("POST", path), 1);
    EXPECT_EQ(cachedRow(roomId, id)->reactions.value(thumbs), QStringList{ada.userId});

    // Refused removal: the reaction comes back, and bob's one that arrived meanwhile stays.
    backend->overrideRoute("DELETE", path,
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "no"}}), std::nullopt);
    QCoro::Task<void> removing = notifier.actions().messageCommands().toggleReaction(*cachedRow(roomId, id), thumbs);
    EXPECT_FALSE(cachedRow(roomId, id)->reactions.contains(thumbs));
    notifier.actions().messageCommands().patchMessageEverywhere(id, [&](const ChatMessage& copy) {
        ChatMessage next = copy;
        next.reactions[thumbs].append(bob.userId);
        return next;
    });
    test::waitForTask(std::move(removing));
    EXPECT_EQ(cachedRow(roomId, id)->reactions.value(thumbs), (QStringList{bob.userId, ada.userId}));
    EXPECT_EQ(chatHolderRow(messages().state().messages, id)->reactions.value(thumbs),
              (QStringList{bob.userId, ada.userId}));
}

TEST_F(ChatCommandsTest, RefusedRoomChangesPutTheOldValueBack)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    // The boot's own reads (pinned ids among them) end first.
    quiesce();
    RoomCommands& commands = notifier.actions().roomCommands();
    const QString settings = QStringLiteral("/api/v1/chats/") + otherRoomId + QStringLiteral("/settings");
    const QString record = QStringLiteral("/api/v1/chats/") + otherRoomId;
    const auto listed = [&] { return *listedRoom(rooms().state().chatRooms, otherRoomId); };

    backend->overrideRoute("PATCH", settings, devbackend::ScriptedAnswer::json(500, Json{{"detail", "no"}}));
    EXPECT_FALSE(test::waitForTask(commands.archiveChat(otherRoomId)));
    EXPECT_FALSE(listed().isArchived);

    // No default before: a refusal leaves the inbox.
    backend->overrideRoute("PATCH", record, devbackend::ScriptedAnswer::json(500, Json{{"detail", "no"}}));
    EXPECT_FALSE(test::waitForTask(commands.setRoomDefaultListSection(otherRoomId, ChatListSection::updates)));
    EXPECT_EQ(listed().defaultListSection, std::optional<ChatListSection>(ChatListSection::inbox));
    // The value it already has: true, nothing sent.
    const int patches = requestCount("PATCH", record);
    EXPECT_TRUE(test::waitForTask(commands.setRoomDefaultListSection(otherRoomId, ChatListSection::inbox)));
    EXPECT_EQ(requestCount("PATCH", record), patches);

    backend->overrideRoute("PATCH", record, devbackend::ScriptedAnswer::json(403, Json{{"detail", "Admins only"}}));
    EXPECT_ANY_THROW(test::waitForTask(commands.setRoomVisibility(otherRoomId, RoomVisibility::workspace)));
    EXPECT_EQ(listed().visibility, RoomVisibility::private_);

    // Refused in the background: the pin comes back off, in the list and the preference.
    backend->overrideRoute("PATCH", settings, devbackend::ScriptedAnswer::json(500, Json{{"detail", "no"}}));
    test::waitForTask(commands.pinChat(otherRoomId));
    EXPECT_FALSE(rooms().state().pinnedChatIds.contains(otherRoomId));
    EXPECT_FALSE(prefs.getStringList(QStringLiteral("wa_pinned_chat_ids")).value_or(QStringList()).contains(otherRoomId));

    test::waitForTask(commands.pinChat(otherRoomId));
    EXPECT_TRUE(rooms().state().pinnedChatIds.contains(otherRoomId));
    EXPECT_TRUE(prefs.getStringList(QStringLiteral("wa_pinned_chat_ids")).value_or(QStringList()).contains(otherRoomId));
}

TEST_F(ChatCommandsTest, AStoredDraftShowsInTheListOnceWrittenAndAFailedWriteReachesTheCaller)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    quiesce();
    RoomCommands& commands = notifier.actions().roomCommands();
    const auto shown = [&] { return scope->read(draftsNotifierProvider).state().draftsByChatId.value(otherRoomId); };

    test::waitForTask(commands.storeDraft(otherRoomId, QStringLiteral("look at run 7")));
    EXPECT_EQ(shown(), QStringLiteral("look at run 7"));
    const std::optional<ChatDraftStore::Draft> stored = test::waitForTask(db->drafts().getDraft(otherRoomId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->draftText, QStringLiteral("look at run 7"));

    // A file that refuses the write: the caller hears of it and the list keeps what was stored.
    const std::shared_ptr<SqliteDb> file = test::waitForTask(db->database());
    test::waitForTask(file->execute(QStringLiteral("CREATE TEMP TRIGGER drafts_refused BEFORE INSERT ON main.chat_drafts "
                                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    EXPECT_ANY_THROW(test::waitForTask(commands.storeDraft(otherRoomId, QStringLiteral("never kept"))));
    EXPECT_EQ(shown(), QStringLiteral("look at run 7"));
}

TEST_F(ChatCommandsTest, ClearingEmptiesTheRoomAtOnceAndQueuesTheClearWithTheCommandsTime)
{
    ChatHolderProbe& notifier = signedInHolder();
    const QString id = sentMessage(notifier, QStringLiteral("before the clear"));
    ASSERT_TRUE(cachedRow(roomId, id));
    const QString at = formatWireTime(clock.now());

    EXPECT_TRUE(test::waitForTask(notifier.actions().roomCommands().clearChat(roomId)));

    EXPECT_TRUE(messages().state().messages.isEmpty());
    EXPECT_FALSE(cache().hasCache(roomId));
    const QList<Json> queued = pendingActions();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first().value("action", std::string()), "clear");
    EXPECT_EQ(queued.first().value("action_ts", std::string()), at.toStdString());
}

TEST_F(ChatCommandsTest, ARefusedLevelChangePutsTheOldLevelBackAndTakingTheOpenRoomOutLeavesNoneSelected)
{
    ChatHolderProbe& notifier = signedInHolder();
    ChatParticipant member;
    member.id = bob.userId;
    member.name = QStringLiteral("Bob");
    member.accessLevel = QStringLiteral("view");
    notifier.rosters().cacheParticipants(otherRoomId, {member});
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/chat/rooms/%1/members/%2/level").arg(otherRoomId, bob.userId),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Admins only"}}));

    EXPECT_ANY_THROW(test::waitForTask(
        notifier.actions().roomCommands().setMemberAccessLevel(otherRoomId, bob.userId, QStringLiteral("participate"))));
    const QList<ChatParticipant> roster = notifier.actions().roomCommands().participantsFor(otherRoomId);
    ASSERT_EQ(roster.size(), 1);
    EXPECT_EQ(roster.first().accessLevel, QStringLiteral("view"));

    const QString id = sentMessage(notifier, QStringLiteral("shown"));
    ASSERT_TRUE(chatHolderRow(messages().state().messages, id));
    notifier.actions().roomCommands().removeChatRoomFromState(roomId, false);
    EXPECT_FALSE(notifier.opening().currentSelectedChat());
    EXPECT_TRUE(messages().state().messages.isEmpty());
    EXPECT_FALSE(cache().hasCache(roomId));
    EXPECT_FALSE(listedRoom(rooms().state().chatRooms, roomId));
}

} // namespace tolvik
