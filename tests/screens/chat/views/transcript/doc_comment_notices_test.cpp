#include "screens/chat/views/transcript/doc_comment_notices.h"

#include "database/chat/chat_database_helper.h"
#include "providers/chat/holder/chat_cache_provider.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/state/state_container.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

WatchedDocComment docNoticesComment(bool orphaned, bool resolved, const char* resolver)
{
    WatchedDocComment watched;
    watched.documentId = QStringLiteral("doc-1");
    watched.orphaned = orphaned;
    if (resolved)
        watched.thread.resolvedAt = Instant::fromSeconds(1714557600);
    watched.thread.resolverName = QString::fromUtf8(resolver);
    return watched;
}

TEST(DocCommentNoticesTest, OrphanedFirstThenWhoResolvedIt)
{
    struct Case
    {
        std::optional<WatchedDocComment> watched;
        QStringList notices;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {docNoticesComment(false, false, "Ann"), {}},
        {docNoticesComment(true, true, "  Ann Lee "),
         {QStringLiteral("The commented text was edited away"), QStringLiteral("Resolved by Ann Lee")}},
        {docNoticesComment(false, true, "   "), {QStringLiteral("Resolved")}},
        {docNoticesComment(true, false, ""), {QStringLiteral("The commented text was edited away")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocCommentNotices::noticesFor(c.watched), c.notices);
}

DocCommentThread docNoticesThread(const char* id, const char* roomId)
{
    DocCommentThread thread;
    thread.id = QString::fromLatin1(id);
    thread.documentId = QStringLiteral("doc-1");
    thread.chatRoomId = QString::fromLatin1(roomId);
    thread.info.anchorText = QStringLiteral("the launch date");
    return thread;
}

TEST(DocCommentNoticesTest, TheRecordOfARoomsThreadAmongTheDocumentsComments)
{
    DocCommentsState comments;
    comments.threads = {docNoticesThread("c1", "thread-1"), docNoticesThread("c2", "thread-2")};
    comments.orphanedIds = {QStringLiteral("c2")};
    EXPECT_EQ(docCommentRecord(std::nullopt, QStringLiteral("thread-1"), comments), std::nullopt);
    EXPECT_EQ(docCommentRecord(QStringLiteral(""), QStringLiteral("thread-1"), comments), std::nullopt);
    EXPECT_EQ(docCommentRecord(QStringLiteral("doc-1"), QStringLiteral("thread-9"), comments), std::nullopt);
    EXPECT_EQ(docCommentRecord(QStringLiteral("doc-1"), QString(), comments), std::nullopt);
    const std::optional<WatchedDocComment> open = docCommentRecord(QStringLiteral("doc-1"), QStringLiteral("thread-1"), comments);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->documentId, QStringLiteral("doc-1"));
    EXPECT_FALSE(open->orphaned);
    EXPECT_EQ(open->thread.anchorText, QStringLiteral("the launch date"));
    EXPECT_TRUE(docCommentRecord(QStringLiteral("doc-1"), QStringLiteral("thread-2"), comments)->orphaned);
}

// The notices of a thread follow the comment state of its parent room's
// document: threads the document side adds, resolves or finds orphaned.
TEST(DocCommentNoticesTest, FollowTheCommentsOfTheParentRoomsDocument)
{
    // The parent room is read as the signed-in user's listed room.
    QTemporaryDir dir;
    const QString chatFile = dir.filePath(QStringLiteral("brisko_chat.db"));
    auto chatDb = std::make_unique<ChatDatabaseHelper>([chatFile] { return chatFile; });
    auto owned = std::make_unique<StateContainer>();
    StateContainer& state = *owned;
    state.read(chatCacheProvider).setState(chatDb.get());
    state.read(teamsUserProvider).setUserId(QStringLiteral("u1"));
    ChatRoom parent;
    parent.id = QStringLiteral("doc-room");
    parent.documentId = QStringLiteral("doc-1");
    ChatRoom plain;
    plain.id = QStringLiteral("plain-room");
    state.read(roomsNotifierProvider).setRooms({parent, plain});

    DocCommentNotices notices(state, QStringLiteral("thread-1"), QStringLiteral("doc-room"));
    DocCommentNotices elsewhere(state, QStringLiteral("thread-1"), QStringLiteral("plain-room"));
    DocCommentNotices topLevel(state, QStringLiteral("thread-1"), QString());
    EXPECT_TRUE(notices.notices().isEmpty());
    EXPECT_TRUE(notices.isHidden());

    DocCommentsNotifier& comments = state.read(docCommentsProvider(QStringLiteral("doc-1")));
    DocCommentThread thread = docNoticesThread("c1", "thread-1");
    comments.add(thread);
    comments.add(docNoticesThread("c2", "thread-2"));
    test::drainEvents();
    EXPECT_TRUE(notices.notices().isEmpty()) << "an open comment with its text in place says nothing";

    thread.info.resolvedAt = Instant::fromSeconds(1714557600);
    thread.info.resolverName = QStringLiteral(" Bo ");
    comments.add(thread);
    test::drainEvents();
    EXPECT_EQ(notices.notices(), QStringList{QStringLiteral("Resolved by Bo")});
    EXPECT_FALSE(notices.isHidden());

    comments.setOrphaned({QStringLiteral("c1")});
    test::drainEvents();
    EXPECT_EQ(notices.notices(),
              (QStringList{QStringLiteral("The commented text was edited away"), QStringLiteral("Resolved by Bo")}));
    comments.setOrphaned({QStringLiteral("c2")});
    test::drainEvents();
    EXPECT_EQ(notices.notices(), QStringList{QStringLiteral("Resolved by Bo")}) << "another thread's orphaning";

    // Only a thread under a document's room discusses a comment.
    EXPECT_TRUE(elsewhere.notices().isEmpty());
    EXPECT_TRUE(topLevel.notices().isEmpty());

    // Signed out, no parent room is known and the notices go.
    state.read(teamsUserProvider).setUserId(std::nullopt);
    test::drainEvents();
    EXPECT_TRUE(notices.notices().isEmpty());
    EXPECT_TRUE(notices.isHidden());
    // Let the cache reads the sign-in started finish before the cache goes.
    test::pumpUntil([] { return false; }, 150);
}

} // namespace
} // namespace tolvik
