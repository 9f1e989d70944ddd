#include "screens/chat/views/threads/threads_directory.h"

#include "core/chat/seat_floors.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/completer.h"
#include "screens/chat/views/threads/thread_list_row.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

namespace tolvik {
namespace {

ChatRoom directoryTestRoom(const char* id, std::optional<QString> parent = {})
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = room.id;
    room.type = ChatRoomType::group;
    room.parentRoomId = std::move(parent);
    return room;
}

// A narrow window's navigator: a node page stays until the test pops it.
class ThreadsDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto hooks = std::make_shared<ThreadNavigatorHooks>();
        hooks->usesSheet = [this](QPointer<QWidget>) { return narrow; };
        hooks->opensInPlace = [] { return false; };
        hooks->pushNodePage = [this](QPointer<QWidget>, ChatRoom room) -> QCoro::Task<void> {
            pushed.append(room);
            Completer<> popped = pagePopped;
            co_await popped.task();
        };
        root.read(threadNavigatorHooksProvider).setState(hooks);
        // Seat floors and rosters would start the window's chat holder, which loads the account's
        // own room list over the rooms given here; the rows need neither.
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                      viewerSeatFloorsInRoomProvider.overrideWith([](StateContainer& c, const QString&) {
                          return ComputedNotifier<std::optional<SeatFloors>>::create(
                              c, [](Watch&) { return std::optional<SeatFloors>{}; });
                      }),
                      chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString&) {
                          return ComputedNotifier<QList<ChatParticipant>>::create(
                              c, [](Watch&) { return QList<ChatParticipant>{}; });
                      })});
        const ChatRoom room = directoryTestRoom("r");
        scope->read(roomsNotifierProvider)
            .setRooms({room, directoryTestRoom("t1", room.id), directoryTestRoom("other"),
                       directoryTestRoom("t2", room.id), directoryTestRoom("x1", QStringLiteral("other"))});
        directory = std::make_unique<ThreadsDirectory>(*scope, room);
        directory->resize(400, 600);
    }
    void TearDown() override
    {
        pagePopped.complete();
        test::drainEvents();
        directory.reset();
    }
    QStringList rowIds() const
    {
        QStringList out;
        for (ThreadListRow* row : directory->threadRows())
            out << row->objectName();
        return out;
    }

    test::RecordingAnalytics analytics;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<ThreadsDirectory> directory;
    QList<ChatRoom> pushed;
    Completer<> pagePopped;
    bool narrow = true;
};

TEST_F(ThreadsDirectoryTest, ListsTheRoomsOwnThreadsAndFollowsTheThreadBesideIt)
{
    ASSERT_FALSE(scope->contains(chatProvider)) << "no chat holder may replace the rooms under test";
    EXPECT_EQ(rowIds(), (QStringList{QStringLiteral("threadsDirectoryRow:t1"), QStringLiteral("threadsDirectoryRow:t2")}));
    scope->read(secondaryChatNodeProvider).setState(directoryTestRoom("t2", QStringLiteral("r")));
    test::drainEvents();
    const QList<ThreadListRow*> rows = directory->threadRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NE(rows[1]->fill(), rows[0]->fill()) << "the thread beside the room shows as active";

    // A tapped thread closes a linked item open beside the room first.
    RoomColumnItem item;
    item.roomId = QStringLiteral("r");
    item.item.id = QStringLiteral("task-1");
    scope->read(roomColumnItemProvider).setState(item);
    directory->openThread(directoryTestRoom("t1", QStringLiteral("r")));
    EXPECT_EQ(scope->read(roomColumnItemProvider).state(), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return pushed.size() == 1; }));
    EXPECT_EQ(pushed[0].id, QStringLiteral("t1"));
}

TEST_F(ThreadsDirectoryTest, TurnedToAnotherRoomItListsThatRoomsThreadsAndStartsThere)
{
    directory->show();
    test::drainEvents();
    directory->setRoom(directoryTestRoom("other"));
    test::drainEvents();
    EXPECT_EQ(directory->room().id, QStringLiteral("other"));
    EXPECT_EQ(rowIds(), QStringList{QStringLiteral("threadsDirectoryRow:x1")});
    // Threads arriving later follow the new room, not the old one.
    scope->read(roomsNotifierProvider)
        .setRooms({directoryTestRoom("r"), directoryTestRoom("t1", QStringLiteral("r")), directoryTestRoom("other"),
                   directoryTestRoom("x1", QStringLiteral("other")), directoryTestRoom("x2", QStringLiteral("other"))});
    test::drainEvents();
    EXPECT_EQ(rowIds(), (QStringList{QStringLiteral("threadsDirectoryRow:x1"), QStringLiteral("threadsDirectoryRow:x2")}));
}

TEST_F(ThreadsDirectoryTest, AThousandThreadsBuildAScreenfulOfRowsAndAChangeRebuildsOnlyItsRow)
{
    const ChatRoom room = directoryTestRoom("r");
    QList<ChatRoom> rooms{room};
    for (int i = 0; i < 1000; ++i)
        rooms << directoryTestRoom(qPrintable(QStringLiteral("t%1").arg(i)), room.id);
    scope->read(roomsNotifierProvider).setRooms(rooms);
    directory->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(directory.get()));
    test::drainEvents();

    const QList<ThreadListRow*> shown = directory->threadRows();
    const int screenful = directory->list()->viewport()->height() / ThreadListRow::kHeight;
    EXPECT_GE(shown.size(), screenful);
    EXPECT_LE(shown.size(), screenful + 2 * directory->list()->overscan() / ThreadListRow::kHeight + 2);
    EXPECT_LT(directory->list()->createdRowCount(), 40);
    ASSERT_NE(directory->rowOf(QStringLiteral("t0")), nullptr);
    EXPECT_EQ(directory->rowOf(QStringLiteral("t999")), nullptr);

    // One thread gains unread replies: its row shows them, every other row keeps its widgets.
    // Guarded: a rebuilt row's old parts are gone (a new one may reuse the address).
    QHash<QString, QPointer<QWidget>> titles;
    for (ThreadListRow* row : shown)
        titles.insert(row->objectName(), row->findChild<QWidget*>(QStringLiteral("thread-list-title")));
    ThreadListRow* third = directory->rowOf(QStringLiteral("t2"));
    ASSERT_NE(third, nullptr);
    const QStringList before = third->trailingParts();
    rooms[3].unreadCount = 4;
    scope->read(roomsNotifierProvider).setRooms(rooms);
    test::drainEvents();
    ASSERT_EQ(directory->rowOf(QStringLiteral("t2")), third);
    EXPECT_NE(third->trailingParts(), before);
    for (ThreadListRow* row : directory->threadRows()) {
        ASSERT_TRUE(titles.contains(row->objectName())) << row->objectName().toStdString();
        QWidget* title = row->findChild<QWidget*>(QStringLiteral("thread-list-title"));
        if (row == third)
            EXPECT_TRUE(titles.value(row->objectName()).isNull());
        else
            EXPECT_EQ(title, titles.value(row->objectName()).data()) << row->objectName().toStdString();
    }

    // A thread far down is brought on screen on a recycled row, and its tap opens it.
    directory->scrollTo(QStringLiteral("t900"));
    ThreadListRow* far = directory->rowOf(QStringLiteral("t900"));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->objectName(), QStringLiteral("threadsDirectoryRow:t900"));
    EXPECT_EQ(far->titleText(), QStringLiteral("t900"));
    EXPECT_LT(directory->list()->createdRowCount(), 60);
    QTest::mouseClick(far, Qt::LeftButton, {}, far->rect().center());
    ASSERT_TRUE(test::pumpUntil([&] { return pushed.size() == 1; }));
    EXPECT_EQ(pushed[0].id, QStringLiteral("t900"));
}

TEST_F(ThreadsDirectoryTest, ARoomWithoutThreadsSaysSoAndTheLineLeavesWithTheFirstThread)
{
    const ChatRoom room = directoryTestRoom("r");
    scope->read(roomsNotifierProvider).setRooms({room});
    test::drainEvents();
    auto emptyLine = [&]() -> QLabel* {
        QLabel* line = directory->findChild<QLabel*>(QStringLiteral("threadsDirectoryEmpty"));
        return line && !line->isHidden() ? line : nullptr;
    };
    ASSERT_NE(emptyLine(), nullptr);
    EXPECT_EQ(emptyLine()->text(), QStringLiteral("No threads yet"));
    EXPECT_TRUE(directory->threadRows().isEmpty());

    scope->read(roomsNotifierProvider).setRooms({room, directoryTestRoom("t1", room.id)});
    test::drainEvents();
    EXPECT_EQ(emptyLine(), nullptr);
    EXPECT_EQ(rowIds(), QStringList{QStringLiteral("threadsDirectoryRow:t1")});
}

TEST_F(ThreadsDirectoryTest, StartingIsBusyUntilTheNewConversationsPageClosesAndASecondStartDoesNothing)
{
    QCoro::Task<void> first = directory->startThread();
    ASSERT_TRUE(test::pumpUntil([&] { return pushed.size() == 1; }));
    EXPECT_TRUE(directory->isStarting());
    EXPECT_TRUE(directory->startButton()->isLoading());
    EXPECT_TRUE(pushed[0].isPending);
    EXPECT_EQ(pushed[0].parentRoomId, QStringLiteral("r"));
    EXPECT_EQ(pushed[0].name, QStringLiteral("New conversation"));

    test::waitForTask(directory->startThread());
    EXPECT_EQ(pushed.size(), 1);

    pagePopped.complete();
    test::waitForTask(std::move(first));
    EXPECT_FALSE(directory->isStarting());
    EXPECT_FALSE(directory->startButton()->isLoading());
}

} // namespace
} // namespace tolvik
