// Document comments over the stand-in: making a thread, and its room's header actions.
#include "screens/document_editor/doc_comments.h"

#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "screens/chat/views/threads/thread_header.h"
#include "services/documents/document_comments_service.h"
#include "services/session/account_session.h"
#include "services/tasks/offline_task_sync_service.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/document_editor/comment_composer.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

const char* const kCommentedDocId = "7b2e0c2e-3b4d-4c5e-8f90-a1b2c3d4e5f6";

class DocCommentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        window.state().read(teamsUserProvider).setUserId(ada.account().userId);
        const QString token = ada.account().accessToken;
        test::showProcessTokens([token]() -> std::optional<QString> { return token; });
        team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        devbackend::Store& store = process.backend()->store();
        devbackend::documentRoutesWrite(store, Json{{"id", kCommentedDocId},
                                                   {"title", "Plan"},
                                                   {"content", "First"},
                                                   {"team_id", team.toStdString()},
                                                   {"user_id", ada.account().userId.toStdString()},
                                                   {"created_by", ada.account().userId.toStdString()}});
        devbackend::documentRoutesIndex(store, team, QString::fromLatin1(kCommentedDocId));
    }
    void TearDown() override
    {
        actions.reset();
        test::drainEvents();
        test::hideProcessTokens();
    }

    QString commentsPath() const { return QStringLiteral("/api/v1/documents/") + kCommentedDocId + QStringLiteral("/comments"); }

    CommentPost post(const char* body, const QString& key)
    {
        return CommentPost{Json{{"from", 1}}, QStringLiteral("First"), QString::fromLatin1(body), Json::array(),
                           Json::array(), key};
    }

    // A thread made through the composer's path, its room and the document's room in the rooms store.
    DocCommentThread commentWithRooms()
    {
        CommentComposerDeps deps = commentComposerDeps(window.state(), QString::fromLatin1(kCommentedDocId), team);
        const DocCommentThread thread = test::waitForTask(deps.post(post("Why?", QStringLiteral("key-1"))));
        const LinkedRoomRead read = window.state().read(linkedRoomReadProvider).state();
        const std::optional<ChatRoom> room = test::waitForTask(read.read(thread.chatRoomId));
        EXPECT_TRUE(room && room->parentRoomId);
        const std::optional<ChatRoom> parent = test::waitForTask(read.read(*room->parentRoomId));
        EXPECT_TRUE(parent && parent->documentId);
        RoomsNotifier& rooms = window.state().read(roomsNotifierProvider);
        rooms.addRoom(*parent);
        rooms.addRoom(*room);
        threadRoom = *room;
        return thread;
    }

    DocCommentThreadActions& show(DocCommentThreadActions::MenuBuilder builder = {})
    {
        actions = std::make_unique<DocCommentThreadActions>(window.state(), threadRoom, [this] { ++deleted; },
                                                            std::move(builder), &snackWindow.window);
        actions->show();
        return *actions;
    }

    DocCommentsNotifier& comments() { return window.state().read(docCommentsProvider(QString::fromLatin1(kCommentedDocId))); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snackWindow;
    QString team;
    ChatRoom threadRoom;
    int deleted = 0;
    std::unique_ptr<DocCommentThreadActions> actions;
};

TEST_F(DocCommentsTest, APostWhoseAnswerIsLostWaitsUnderItsLocalIdAndSentAgainMakesOneThread)
{
    CommentComposerDeps deps = commentComposerDeps(window.state(), QString::fromLatin1(kCommentedDocId), team);
    // Every attempt lands but its answer is lost: the thread shows as written, waiting.
    process.backend()->overrideRoute("POST", commentsPath(), devbackend::ScriptedAnswer{.times = 0, .handleThenDrop = true});
    const DocCommentThread kept = test::waitForTask(deps.post(post("Why?", QStringLiteral("same-key"))));
    EXPECT_EQ(kept.id, DocumentCommentsService::localCommentId(QStringLiteral("same-key")));
    EXPECT_EQ(kept.info.anchorText, QStringLiteral("First"));
    EXPECT_GE(process.backend()->requestsTo(commentsPath(), "POST").size(), 1);
    process.backend()->clearOverrides();

    // The replay sends it again under the same key: the server keeps the one it made.
    AccountSession& session = *window.state().session();
    static_cast<void>(test::waitForTask(OfflineTaskSyncService::of(session).syncPendingTasks(session.userId())));
    const QList<DocCommentThread> listed =
        test::waitForTask(DocumentCommentsService::of(session).list(QString::fromLatin1(kCommentedDocId)));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].info.anchorText, QStringLiteral("First"));
    EXPECT_TRUE(test::waitForTask(DocumentCommentsService::of(session).waitingThreads(
                                      QString::fromLatin1(kCommentedDocId), Instant()))
                    .isEmpty());
}

TEST_F(DocCommentsTest, TheCreatorMayDeleteAndAnyoneMayResolveWhichRevertsWhenRefused)
{
    const DocCommentThread thread = commentWithRooms();
    DocCommentThreadActions& view = show();
    ASSERT_TRUE(test::pumpUntil([&] { return view.resolveButton() != nullptr; }));
    ASSERT_NE(view.openButton(), nullptr);
    ASSERT_NE(view.deleteButton(), nullptr) << "Ada made the thread";
    EXPECT_EQ(view.actions()[0].label, QStringLiteral("Resolve comment"));

    // Refused: shown resolved at once, then put back with the message.
    const QString threadPath = commentsPath() + QStringLiteral("/") + thread.id;
    process.backend()->overrideRoute("PATCH", threadPath, devbackend::ScriptedAnswer{.status = 500, .body = "no"});
    QCoro::Task<void> refused = view.toggleResolved();
    EXPECT_TRUE(comments().state().threadForRoom(threadRoom.id)->isResolved()) << "at once";
    EXPECT_EQ(view.running(), DocCommentThreadActions::Running::resolve);
    EXPECT_FALSE(view.resolveButton()->interactionEnabled());
    test::waitForTask(std::move(refused));
    EXPECT_FALSE(comments().state().threadForRoom(threadRoom.id)->isResolved());
    EXPECT_EQ(view.running(), DocCommentThreadActions::Running::none);
    EXPECT_EQ(snackWindow.snacks->currentText(), DocCommentThreadActions::kUpdateFailed);
    process.backend()->clearOverrides();

    test::waitForTask(view.toggleResolved());
    ASSERT_TRUE(comments().state().threadForRoom(threadRoom.id)->isResolved());
    ASSERT_TRUE(test::pumpUntil([&] { return view.actions()[0].label == QStringLiteral("Reopen comment"); }));

    // Someone else's thread: no delete.
    DocCommentThread theirs = *comments().state().threadForRoom(threadRoom.id);
    theirs.createdBy = QStringLiteral("someone-else");
    comments().setThreads({theirs});
    DocCommentThreadActions& other = show();
    ASSERT_NE(other.resolveButton(), nullptr);
    EXPECT_EQ(other.deleteButton(), nullptr);
    EXPECT_EQ(other.actions().size(), 1);
}

TEST_F(DocCommentsTest, EveryThreadHeaderOfTheWindowOffersACommentsEntriesOnlyForCommentRooms)
{
    const DocCommentThread thread = commentWithRooms();
    installDocCommentThreadActions(window.state());
    const std::shared_ptr<const ThreadHeaderHooks> hooks = window.state().read(threadHeaderHooksProvider).state();
    ASSERT_TRUE(hooks && hooks->docCommentActions);
    QWidget owner;
    ASSERT_TRUE(test::pumpUntil([&] { return !hooks->docCommentActions(threadRoom, &owner).isEmpty(); }));
    QList<ThreadMenuAction> entries = hooks->docCommentActions(threadRoom, &owner);
    ASSERT_EQ(entries.size(), 2) << "Ada made it: resolve and delete";
    EXPECT_EQ(entries[0].label, QStringLiteral("Resolve comment"));
    EXPECT_EQ(entries[1].label, QStringLiteral("Delete comment thread"));
    EXPECT_EQ(owner.findChildren<DocCommentThreadActions*>().size(), 1) << "one runner however often the menu is built";

    entries[0].onSelected();
    EXPECT_TRUE(test::pumpUntil([&] { return comments().state().threadForRoom(threadRoom.id)->isResolved(); }));
    EXPECT_TRUE(test::pumpUntil(
        [&] { return hooks->docCommentActions(threadRoom, &owner).value(0).label == QStringLiteral("Reopen comment"); }));

    // Any other room gets nothing, and no runner.
    ChatRoom plain = threadRoom;
    plain.id = QStringLiteral("not-a-comment");
    plain.parentRoomId.reset();
    QWidget elsewhere;
    EXPECT_TRUE(hooks->docCommentActions(plain, &elsewhere).isEmpty());
    EXPECT_TRUE(elsewhere.findChildren<DocCommentThreadActions*>().isEmpty());
    Q_UNUSED(thread);
}

TEST_F(DocCommentsTest, DeletingRemovesTheThreadAndItsRoom)
{
    commentWithRooms();
    QList<QStringList> built;
    DocCommentThreadActions& view = show([&built](QList<ThreadMenuAction> entries, bool) {
        QStringList labels;
        for (const ThreadMenuAction& entry : entries)
            labels << entry.label;
        built << labels;
        return new QWidget;
    });
    ASSERT_TRUE(test::pumpUntil([&] { return view.openButton() != nullptr; }));
    EXPECT_EQ(view.resolveButton(), nullptr) << "the menu takes the actions";
    EXPECT_EQ(built.last(), (QStringList{QStringLiteral("Resolve comment"), QStringLiteral("Delete comment thread")}));

    view.actions()[1].onSelected();
    ASSERT_TRUE(test::pumpUntil([&] { return deleted == 1; }));
    EXPECT_TRUE(comments().state().threads.isEmpty());
    EXPECT_EQ(window.state().read(roomsNotifierProvider).state().chatRooms.find(threadRoom.id), nullptr);
}

TEST_F(DocCommentsTest, ARoomUnderANonDocumentRoomIsNoCommentThread)
{
    commentWithRooms();
    // The same room under a plain group.
    ChatRoom group;
    group.id = QStringLiteral("plain-group");
    group.name = QStringLiteral("Team");
    window.state().read(roomsNotifierProvider).addRoom(group);
    threadRoom.parentRoomId = group.id;
    EXPECT_FALSE(isDocCommentThread(window.state(), threadRoom));

    QList<int> sizes;
    DocCommentThreadActions& withMenu = show([&sizes](QList<ThreadMenuAction> entries, bool busy) {
        sizes << int(entries.size()) + (busy ? 100 : 0);
        return new QWidget;
    });
    test::drainEvents();
    EXPECT_EQ(withMenu.openButton(), nullptr);
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.last(), 0) << "the builder's result for no actions, not busy";

    DocCommentThreadActions& bare = show();
    test::drainEvents();
    EXPECT_EQ(bare.openButton(), nullptr);
    EXPECT_EQ(bare.menu(), nullptr);
    EXPECT_TRUE(bare.findChildren<QWidget*>().isEmpty());
}

TEST_F(DocCommentsTest, AnUnknownRoomSaysTheCommentCouldNotOpen)
{
    test::waitForTask(openCommentThreadRoom(&snackWindow.window, window.state(), QStringLiteral("no-such-room")));
    EXPECT_EQ(snackWindow.snacks->currentText(), QStringLiteral("Couldn't open that comment"));
}

} // namespace
} // namespace tolvik
