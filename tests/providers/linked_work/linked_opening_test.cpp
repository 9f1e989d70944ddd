#include "providers/linked_work_state/linked_opening.h"

#include "providers/chat/composer/composer_send_ops.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/linked_work/open_task_room.h"
#include "support/fixtures/ask_wendo_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada signed in over the stand-in, with her assistant known; rooms of tasks and documents are
// put into her room list by the test.
class LinkedOpeningTest : public AskWendoFixture
{
protected:
    void SetUp() override
    {
        AskWendoFixture::SetUp();
        ChatService* chat = chatService;
        OpenTaskRoom opener{[chat](QString taskId) { return chat->materializePendingTaskChat(std::move(taskId)); }};
        // The room reads resolve over ada's session in this scope.
        linking = std::make_unique<StateContainer>(
            *ask, std::vector<ProviderOverride>{linkedRoomReadProvider.inScope(),
                                                openTaskRoomProvider.overrideWithValue(opener)});
    }
    void TearDown() override
    {
        quiesce();
        linking.reset();
        AskWendoFixture::TearDown();
    }

    std::unique_ptr<StateContainer> linking;
    ChatRoom heldRoom(const char* id, std::optional<QString> taskId, std::optional<QString> documentId,
                      std::optional<QString> parent = std::nullopt)
    {
        ChatRoom room = chatHolderRoom(QString::fromLatin1(id), ChatRoomType::group);
        if (taskId)
            room.taskId = *taskId;
        if (documentId)
            room.documentId = *documentId;
        if (parent)
            room.parentRoomId = *parent;
        rooms().addRoom(room);
        return room;
    }
    qsizetype taskRoomAsks() { return backend->requestsTo(QStringLiteral("/api/v1/chat/task-room"), "POST").size(); }
    qsizetype documentRoomAsks()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/documents/d1/room"), "POST").size();
    }
    void answerDocumentRoomWith(const QString& id)
    {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/documents/d1/room"),
                               devbackend::ScriptedAnswer::json(200, Json{{"room_id", id.toStdString()}}));
    }
};

TEST_F(LinkedOpeningTest, ATaskRoomIsTakenFromTheListOnlyWhenTheUserFollows)
{
    heldRoom("held-task-room", QStringLiteral("t1"), std::nullopt);

    const std::optional<ChatRoom> followed = test::waitForTask(ensureTaskRoom(*linking, QStringLiteral("t1"), true));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->id, QStringLiteral("held-task-room"));
    EXPECT_EQ(taskRoomAsks(), 0) << "a followed task's held room needs no request";

    const std::optional<ChatRoom> asked = test::waitForTask(ensureTaskRoom(*linking, QStringLiteral("t1"), false));
    quiesce();
    EXPECT_EQ(taskRoomAsks(), 1) << "without following the server is asked even though the room is held";
    ASSERT_TRUE(asked);
    EXPECT_TRUE(listedRoom(rooms().state().chatRooms, asked->id)) << "the server's room is put into the list";

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/task-room"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_FALSE(test::waitForTask(ensureTaskRoom(*linking, QStringLiteral("t2"), true))) << "a refusal gives none";
}

TEST_F(LinkedOpeningTest, ADocumentRoomCountsOnlyWithoutAParent)
{
    heldRoom("doc-thread", std::nullopt, QStringLiteral("d1"), roomId);
    answerDocumentRoomWith(roomId);
    const std::optional<ChatRoom> opened = test::waitForTask(ensureDocumentRoom(*linking, QStringLiteral("d1")));
    quiesce();
    EXPECT_EQ(documentRoomAsks(), 1) << "a thread about the page is not its room";
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, roomId);

    heldRoom("doc-room", std::nullopt, QStringLiteral("d1"));
    const std::optional<ChatRoom> held = test::waitForTask(ensureDocumentRoom(*linking, QStringLiteral("d1")));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->id, QStringLiteral("doc-room"));
    EXPECT_EQ(documentRoomAsks(), 1);
}

TEST_F(LinkedOpeningTest, APrivateThreadSeatsTheAssistantFirstAndKeepsAHintAsGiven)
{
    const ChatRoom parent = heldRoom("doc-room", std::nullopt, QStringLiteral("d1"));
    const std::optional<ChatRoom> thread = test::waitForTask(startPrivateWendoThread(
        *ask, QStringLiteral("d1"), QStringLiteral("  about this page "), {QStringLiteral("a"), QStringLiteral("b"), wendo.userId}));
    ASSERT_TRUE(thread);
    EXPECT_TRUE(thread->id.startsWith(QStringLiteral("pending-standalone:")));
    EXPECT_EQ(thread->parentRoomId, parent.id);
    EXPECT_EQ(scope->read(pendingThreadSeatsProvider).state().value(thread->id),
              (QStringList{wendo.userId, QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(scope->read(composerHintsProvider).state().value(thread->id), QStringLiteral("  about this page "));
    EXPECT_FALSE(scope->read(pendingThreadTasksProvider).state().contains(thread->id));

    clock.advanceMs(1); // a new pending thread's id names its time
    const std::optional<ChatRoom> blankHint =
        test::waitForTask(startPrivateWendoThread(*linking, QStringLiteral("d1"), QStringLiteral("   ")));
    ASSERT_TRUE(blankHint);
    EXPECT_FALSE(scope->read(composerHintsProvider).state().contains(blankHint->id));

    heldRoom("task-room", QStringLiteral("t1"), std::nullopt);
    clock.advanceMs(1);
    const std::optional<ChatRoom> onTask =
        test::waitForTask(startPrivateWendoThreadOnTask(*linking, QStringLiteral("t1"), true));
    ASSERT_TRUE(onTask);
    EXPECT_EQ(onTask->parentRoomId, QStringLiteral("task-room"));
    EXPECT_EQ(scope->read(pendingThreadTasksProvider).state().value(onTask->id), QStringLiteral("t1"));
    EXPECT_EQ(scope->read(pendingThreadSeatsProvider).state().value(onTask->id), QStringList{wendo.userId});
}

TEST_F(LinkedOpeningTest, WithoutAParentRoomNothingIsStaged)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/documents/d1/room"),
                           devbackend::ScriptedAnswer::json(404, Json{{"detail", "Document not found"}}));
    const PendingThreadSeats before = scope->read(pendingThreadSeatsProvider).state();
    EXPECT_FALSE(test::waitForTask(startPrivateWendoThread(*linking, QStringLiteral("d1"), QStringLiteral("hi"))));
    EXPECT_EQ(scope->read(pendingThreadSeatsProvider).state(), before);
    EXPECT_TRUE(scope->read(composerHintsProvider).state().isEmpty());
}

TEST_F(LinkedOpeningTest, TheComposerReachesTheRoomsOfPagesThroughItsHooks)
{
    heldRoom("doc-room", std::nullopt, QStringLiteral("d1"));
    installLinkedWorkComposerHooks(*linking);
    const ComposerRouting::Hooks hooks = ChatNotifier::of(*linking).actions().composerRouting().hooks();
    ASSERT_TRUE(hooks.ensureDocumentRoom);
    ASSERT_TRUE(hooks.startPrivateWendoThreadOnTask);
    const std::optional<ChatRoom> room = test::waitForTask(hooks.ensureDocumentRoom(QStringLiteral("d1")));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->id, QStringLiteral("doc-room"));
    EXPECT_EQ(hooks.taskHasRoom(QStringLiteral("t-unknown")), std::nullopt) << "a task the goals store does not know";
}

TEST_F(LinkedOpeningTest, HydratingReplacesAHeldRoomAddsANewOneAndLeavesAnUnknownOneOut)
{
    ChatRoom fresh = chatHolderRoom(QStringLiteral("fetched"), ChatRoomType::group);
    fresh.name = QStringLiteral("Fresh");
    StateContainer reading(*ask, std::vector<ProviderOverride>{linkedRoomReadProvider.overrideWithValue(
                                     LinkedRoomRead{[&fresh](QString id) -> QCoro::Task<std::optional<ChatRoom>> {
                                         if (id != fresh.id)
                                             co_return std::nullopt;
                                         // A copy: the closure's reference must not be moved from.
                                         co_return std::optional<ChatRoom>(fresh);
                                     }})});
    const qsizetype listed = rooms().state().chatRooms.size();
    ASSERT_TRUE(test::waitForTask(hydrateRoom(reading, QStringLiteral("fetched"))));
    EXPECT_EQ(rooms().state().chatRooms.size(), listed + 1);
    fresh.name = QStringLiteral("Renamed");
    ASSERT_TRUE(test::waitForTask(hydrateRoom(reading, QStringLiteral("fetched"))));
    EXPECT_EQ(rooms().state().chatRooms.size(), listed + 1) << "replaced, not added twice";
    EXPECT_EQ(listedRoom(rooms().state().chatRooms, QStringLiteral("fetched"))->name, QStringLiteral("Renamed"));
    EXPECT_FALSE(test::waitForTask(hydrateRoom(reading, QStringLiteral("unknown"))));
    EXPECT_EQ(rooms().state().chatRooms.size(), listed + 1);
}

TEST(LinkedOpeningSignedOutTest, BothStartsGiveNone)
{
    StateContainer window;
    EXPECT_FALSE(test::waitForTask(startPrivateWendoThread(window, QStringLiteral("d1"), QStringLiteral("hi"))));
    EXPECT_FALSE(test::waitForTask(startPrivateWendoThreadOnTask(window, QStringLiteral("t1"), true)));
    EXPECT_TRUE(window.read(pendingThreadSeatsProvider).state().isEmpty());
    EXPECT_TRUE(window.read(composerHintsProvider).state().isEmpty());
}

} // namespace
} // namespace tolvik
