#include "screens/chat/room_mirror_notice.h"
#include "screens/chat/room_drop_area.h"

#include "chat_detail_test_fixture.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "widgets/chat/room_chrome/chat_drop_overlay.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace tolvik {
namespace {

ChatRoom mirrorNoticeRoom(const QString& id, std::optional<QString> taskId = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.type = ChatRoomType::task;
    room.taskId = std::move(taskId);
    return room;
}

TaskMirrorRecord mirrorNoticeTask(const QString& vendor, std::optional<QString> reference, bool postsAsUser)
{
    return TaskMirrorRecord{TaskSource{vendor, std::move(reference), std::nullopt}, postsAsUser};
}

} // namespace

TEST(RoomMirrorNoticeTest, NoticesNameTheChannelOrTheIssueAndWhoseNameTheyCarry)
{
    struct Case
    {
        TaskSource source;
        bool postsAsUser;
        const char* expected;
    };
    const Case cases[] = {
        {{QStringLiteral("linear"), std::nullopt, std::nullopt},
         false,
         "Messages here are also posted to this issue in Linear as comments, by Tolvik with your name on them."},
        {{QStringLiteral("linear"), QStringLiteral("ENG-12"), std::nullopt},
         true,
         "Messages here are also posted to ENG-12 in Linear as comments, under your name."},
        // A slug the product names do not know: its words, each capitalised, empty parts dropped.
        {{QStringLiteral("azure__devops"), QStringLiteral("#7"), std::nullopt},
         true,
         "Messages here are also posted to #7 in Azure Devops as comments, under your name."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirroredTaskRoomNotice(c.source, c.postsAsUser), QString::fromUtf8(c.expected));
    EXPECT_EQ(mirroredChannelRoomNotice(RoomMirror{QStringLiteral("#launch"), std::nullopt}),
              QStringLiteral("Messages here are also posted to #launch in Slack, with your name on them."));
}

TEST(RoomMirrorNoticeTest, TheChannelWinsThreadsGetNoneAndAMissingTaskIsAskedForOnce)
{
    StateContainer state;
    TaskMirrorsNotifier& tasks = state.read(taskMirrorsProvider);
    QStringList asked;
    tasks.setLoader([&asked](const QString& id) { asked << id; });
    tasks.put(QStringLiteral("task-1"), mirrorNoticeTask(QStringLiteral("linear"), std::nullopt, false));
    RoomMirrorNotice notice;

    // A room mirrored to a channel gets the channel notice even when it belongs to an outside task.
    ChatRoom mirrored = mirrorNoticeRoom(QStringLiteral("r1"), QStringLiteral("task-1"));
    mirrored.mirror = RoomMirror{QStringLiteral("#launch"), std::nullopt};
    EXPECT_EQ(notice.noticeIn(state, mirrored, std::nullopt),
              QStringLiteral("Messages here are also posted to #launch in Slack, with your name on them."));
    // The live list's mirror counts when the room's own copy has none yet.
    EXPECT_EQ(notice.noticeIn(state, mirrorNoticeRoom(QStringLiteral("r1"), QStringLiteral("task-1")),
                              RoomMirror{QStringLiteral("#ops"), std::nullopt}),
              QStringLiteral("Messages here are also posted to #ops in Slack, with your name on them."));

    const ChatRoom taskRoom = mirrorNoticeRoom(QStringLiteral("r2"), QStringLiteral("task-1"));
    EXPECT_EQ(notice.noticeIn(state, taskRoom, std::nullopt),
              QStringLiteral("Messages here are also posted to this issue in Linear as comments, by Tolvik with your "
                             "name on them."));
    ChatRoom thread = taskRoom;
    thread.id = QStringLiteral("t1");
    thread.parentRoomId = taskRoom.id;
    EXPECT_EQ(notice.noticeIn(state, thread, std::nullopt), std::nullopt);
    // A task without an outside source has nothing to warn about.
    tasks.put(QStringLiteral("task-own"), TaskMirrorRecord{});
    EXPECT_EQ(notice.noticeIn(state, mirrorNoticeRoom(QStringLiteral("r3"), QStringLiteral("task-own")), std::nullopt),
              std::nullopt);
    test::drainEvents();
    EXPECT_TRUE(asked.isEmpty());

    // Not in the store yet: nothing shown, the store asked once after this turn, however often the room draws.
    const ChatRoom later = mirrorNoticeRoom(QStringLiteral("r4"), QStringLiteral("task-2"));
    EXPECT_EQ(notice.noticeIn(state, later, std::nullopt), std::nullopt);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(notice.noticeIn(state, later, std::nullopt), std::nullopt);
    test::drainEvents();
    EXPECT_EQ(asked, QStringList{"task-2"});
    EXPECT_EQ(notice.noticeIn(state, later, std::nullopt), std::nullopt);
    test::drainEvents();
    EXPECT_EQ(asked, QStringList{"task-2"});
    tasks.put(QStringLiteral("task-2"), mirrorNoticeTask(QStringLiteral("linear"), QStringLiteral("ENG-3"), true));
    EXPECT_EQ(notice.noticeIn(state, later, std::nullopt),
              QStringLiteral("Messages here are also posted to ENG-3 in Linear as comments, under your name."));
}

TEST_F(ChatDetailScreenTest, TheComposerShowsTheMirrorNoticeAndItFollowsTheTaskStore)
{
    ChatRoom room = detailTestRoom("r1");
    room.type = ChatRoomType::task;
    room.taskId = QStringLiteral("task-9");
    set([&room](DetailTestInputs& in) { in.selected = room; });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_EQ(pane.dropArea().mirrorNotice(), std::nullopt);
    auto* notice = pane.findChild<ComposerNotice*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    // The task arrives in the store: the notice shows without another room change.
    root.read(taskMirrorsProvider)
        .put(QStringLiteral("task-9"), mirrorNoticeTask(QStringLiteral("linear"), std::nullopt, false));
    test::drainEvents();
    const QString expected =
        QStringLiteral("Messages here are also posted to this issue in Linear as comments, by Tolvik with your name on "
                       "them.");
    EXPECT_EQ(pane.dropArea().mirrorNotice(), expected);
    EXPECT_EQ(notice->text(), expected);
    EXPECT_TRUE(notice->isVisible());
}

TEST_F(ChatDetailScreenTest, TheDropOverlayCoversTheRoomOnlyWhileFilesAreDragged)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    ChatDetailScreen& pane = makeScreen();
    ChatDropOverlay* overlay = pane.dropArea().dropOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), QRect(0, ChatDropOverlay::kTopOffset, pane.width(),
                                         pane.height() - ChatDropOverlay::kTopOffset));
    // Idle: whatever lies under it takes the pointer.
    const QPoint inside = overlay->geometry().center();
    EXPECT_NE(pane.childAt(inside), overlay);
    EXPECT_FALSE(overlay->isVisible());

    // Text is not a file: no veil.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent textEnter(inside, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pane, &textEnter);
    EXPECT_FALSE(overlay->isDragging());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"))});
    QDragEnterEvent enter(inside, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pane, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(overlay->isDragging());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(pane.childAt(inside), overlay);

    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&pane, &leave);
    EXPECT_FALSE(overlay->isDragging());
    // Still fading out, and already out of the way.
    EXPECT_NE(pane.childAt(inside), overlay);
    ASSERT_TRUE(test::pumpUntil([&] { return !overlay->isVisible(); }));
}

} // namespace tolvik
