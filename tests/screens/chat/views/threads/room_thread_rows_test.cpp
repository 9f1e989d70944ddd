#include "screens/chat/views/threads/room_thread_rows.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/common/keyed_list.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

inline const Provider<ValueNotifier<QList<ChatRoom>>> itemRowsTestRoomsProvider{
    "itemRowsTestRoomsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatRoom>>>(); }};

ChatMessage itemRowsTestHead(const char* type, const char* id, const QString& text = QStringLiteral("Have a look"))
{
    ChatMessage head = detailTestMessage(QStringLiteral("r1"), 1);
    head.content = text;
    head.metadata = Json{{"shared_item", {{"type", type}, {"id", id}}}};
    return head;
}

// A scope whose room list the test changes and whose shared items store
// answers from a table the test fills.
class ItemThreadRowTest : public ChatDetailScreenTest
{
protected:
    void SetUp() override
    {
        ChatDetailScreenTest::SetUp();
        threaded = std::make_unique<StateContainer>(
            *scope,
            std::vector<ProviderOverride>{
                allRoomsProvider.overrideWith([](Watch& w) { return w.watch(itemRowsTestRoomsProvider); }),
                threadsBySourceMessageProvider.overrideWithValue(RoomsByMessage{}),
                asidesByMessageProvider.overrideWithValue(RoomsByMessage{}),
                sharedItemsProvider.overrideWith([this](StateContainer&) {
                    SharedItemsSources sources;
                    sources.reader = [this](QList<SharedItemRef> refs) -> QCoro::Task<std::optional<QList<Json>>> {
                        QList<Json> found;
                        for (const SharedItemRef& ref : refs) {
                            reads.append(sharedItemKey(ref));
                            if (items.contains(sharedItemKey(ref)))
                                found.append(items.value(sharedItemKey(ref)));
                        }
                        co_return found;
                    };
                    sources.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
                    sources.changes = [](std::function<void(const QString&)>) {
                        return std::function<void()>([] {});
                    };
                    auto store = std::make_unique<SharedItemsNotifier>(std::move(sources));
                    store->setUser(QStringLiteral("me"));
                    return store;
                }),
            });
        setRooms({detailTestRoom("r1")});
        actions.openTask = [this](const QString& id) { opened.append(QStringLiteral("task:") + id); };
        actions.openDocument = [this](const QString& id) { opened.append(QStringLiteral("doc:") + id); };
        actions.openRoom = [this](const ChatRoom& room) { opened.append(QStringLiteral("room:") + room.id); };
        actions.openThread = [this](const ChatRoom& room) { opened.append(QStringLiteral("thread:") + room.id); };
    }
    void TearDown() override
    {
        row.reset();
        host.reset();
        test::drainEvents();
        threaded.reset();
        ChatDetailScreenTest::TearDown();
    }
    void setRooms(QList<ChatRoom> rooms)
    {
        threaded->read(itemRowsTestRoomsProvider).setState(std::move(rooms));
        test::drainEvents();
    }
    ItemThreadRow& make(const ChatMessage& head, bool drawnUnder = false, ChatRoom room = detailTestRoom("r1"))
    {
        row = std::make_unique<ItemThreadRow>(*threaded, head, *sharedItemOf(head), std::move(room), false,
                                              drawnUnder, actions);
        row->resize(600, 80);
        row->show();
        test::drainEvents();
        return *row;
    }
    ThreadRow* shown() const { return row->findChild<ThreadRow*>(); }
    static ChatRoom discussion(const char* id, std::optional<qint64> replies)
    {
        ChatRoom room = detailTestRoom(id);
        room.type = ChatRoomType::task;
        room.replyCount = replies;
        return room;
    }

    std::unique_ptr<StateContainer> threaded;
    std::unique_ptr<ItemThreadRow> row;
    std::unique_ptr<QWidget> host;
    QHash<QString, Json> items;
    QStringList reads;
    QStringList opened;
    RoomThreadRowActions actions;
};

TEST_F(ItemThreadRowTest, ASharedTaskOpensItselfUntilItsDiscussionStarts)
{
    items.insert(QStringLiteral("task:k1"),
                 Json{{"type", "task"}, {"id", "k1"}, {"title", "Ship the beta"}, {"room_id", "d1"}});
    make(itemRowsTestHead("task", "k1"));
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->inputs().title, QStringLiteral("Ship the beta"));
    EXPECT_EQ(shown()->inputs().linkLabel, QStringLiteral("Open task"));
    EXPECT_FALSE(shown()->inputs().replyCount);
    shown()->tap();
    EXPECT_EQ(opened, QStringList{QStringLiteral("task:k1")});

    // The discussion exists, and has its first reply: the row opens it.
    setRooms({detailTestRoom("r1"), discussion("d1", 1)});
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->inputs().replyCount, 1);
    EXPECT_EQ(shown()->inputs().linkLabel, QStringLiteral("Open task"));
    EXPECT_EQ(shown()->inputs().title, QStringLiteral("Ship the beta"));
    opened.clear();
    shown()->tap();
    EXPECT_EQ(opened, QStringList{QStringLiteral("room:d1")});

    // The row follows its discussion room, and a discussion that is a thread opens as one.
    ChatRoom nested = discussion("d1", 2);
    nested.parentRoomId = QStringLiteral("r1");
    setRooms({detailTestRoom("r1"), nested});
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->inputs().replyCount, 2);
    opened.clear();
    shown()->tap();
    EXPECT_EQ(opened, QStringList{QStringLiteral("thread:d1")});
}

TEST_F(ItemThreadRowTest, DrawnUnderItsMessageTheRowWaitsForTheFirstReply)
{
    items.insert(QStringLiteral("document:doc1"), Json{{"type", "document"}, {"id", "doc1"}, {"title", "Spec"}});
    ChatRoom docRoom = discussion("dr", std::nullopt);
    docRoom.type = ChatRoomType::document;
    docRoom.documentId = QStringLiteral("doc1");
    setRooms({detailTestRoom("r1"), docRoom});
    make(itemRowsTestHead("document", "doc1"), true);
    EXPECT_FALSE(shown());
    EXPECT_EQ(row->heightForWidth(600), 0);

    // Without a count, a last message time tells the discussion has started.
    docRoom.lastMessageAt = Instant::fromSeconds(1'717'000'500);
    setRooms({detailTestRoom("r1"), docRoom});
    ASSERT_TRUE(shown());
    EXPECT_GT(row->heightForWidth(600), 0);
    EXPECT_EQ(shown()->inputs().linkLabel, QStringLiteral("Open doc"));
    EXPECT_EQ(shown()->inputs().kind, ThreadRowKind::doc);
}

TEST_F(ItemThreadRowTest, AnUnloadedItemStartsADiscussionOnlyFromAPlainLiveMessage)
{
    // Nothing is known of the meeting yet: the row offers to start the discussion.
    make(itemRowsTestHead("meeting", "mt1"));
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->inputs().title, QStringLiteral("Meeting"));
    EXPECT_EQ(shown()->inputs().kind, ThreadRowKind::meeting);
    shown()->tap();
    const std::optional<ChatMessage> request = threaded->read(beginThreadRequestProvider(QStringLiteral("r1"))).state();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, QStringLiteral("m1"));

    // A deleted or system head, or no viewer, offers nothing to start.
    ChatMessage deleted = itemRowsTestHead("meeting", "mt2");
    deleted.isDeleted = true;
    make(deleted);
    EXPECT_FALSE(shown()->inputs().opens);
    ChatMessage system = itemRowsTestHead("meeting", "mt3");
    system.messageType = MessageType::system;
    make(system);
    EXPECT_FALSE(shown()->inputs().opens);
    set([](DetailTestInputs& in) { in.viewer.reset(); });
    make(itemRowsTestHead("meeting", "mt4"));
    EXPECT_FALSE(shown()->inputs().opens);
}

TEST_F(ItemThreadRowTest, TheRowHoldsItsItemWantedForItsLife)
{
    items.insert(QStringLiteral("task:k1"), Json{{"type", "task"}, {"id", "k1"}, {"title", "One"}});
    items.insert(QStringLiteral("task:k2"), Json{{"type", "task"}, {"id", "k2"}, {"title", "Two"}});
    SharedItemsNotifier& store = threaded->read(sharedItemsProvider);
    make(itemRowsTestHead("task", "k1"));
    EXPECT_TRUE(store.isWanted(QStringLiteral("task:k1")));
    EXPECT_EQ(shown()->inputs().title, QStringLiteral("One"));

    row->setItem(SharedItemRef{QStringLiteral("k2"), SharedItemType::task});
    test::drainEvents();
    EXPECT_FALSE(store.isWanted(QStringLiteral("task:k1")));
    EXPECT_TRUE(store.isWanted(QStringLiteral("task:k2")));
    EXPECT_EQ(shown()->inputs().title, QStringLiteral("Two"));

    row.reset();
    EXPECT_FALSE(store.isWanted(QStringLiteral("task:k2")));
}

TEST_F(ItemThreadRowTest, AnUntitledItemIsNamedByTheMentionInItsMessage)
{
    items.insert(QStringLiteral("task:k1"), Json{{"type", "task"}, {"id", "k1"}, {"title", ""}});
    make(itemRowsTestHead("task", "k1", QStringLiteral("See @[task:k1:Fix login] today")));
    EXPECT_EQ(shown()->inputs().title, QStringLiteral("Fix login"));
    make(itemRowsTestHead("document", "k9", QString()));
    EXPECT_EQ(shown()->inputs().title, QStringLiteral("Untitled document"));
}

TEST_F(ItemThreadRowTest, TheRunMapCountsASharedTaskDrawnUnderOnlyOnceItsDiscussionHasAReply)
{
    items.insert(QStringLiteral("task:k1"), Json{{"type", "task"}, {"id", "k1"}, {"title", "Ship"}, {"room_id", "d1"}});
    MessageListView list(*threaded);
    list.resize(700, 900);
    list.show();
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    inputs.messages = {itemRowsTestHead("task", "k1"), detailTestMessage(QStringLiteral("r1"), 2)};
    list.setInputs(inputs);
    test::drainEvents();
    EXPECT_FALSE(list.threadRowsDrawn().contains(QStringLiteral("m1")));

    setRooms({detailTestRoom("r1"), discussion("d1", std::nullopt)});
    EXPECT_FALSE(list.threadRowsDrawn().contains(QStringLiteral("m1")));
    setRooms({detailTestRoom("r1"), discussion("d1", 1)});
    EXPECT_TRUE(test::pumpUntil(
        [&list] { return list.threadRowsDrawn().value(QStringLiteral("m1")) == ThreadRowDrawn::under; }, 2000));
}

// The home a head's thread row names is read from the rooms on the thread's parent links and
// the head's, looked up by id in the list; a later change to one of them is followed.
TEST_F(ItemThreadRowTest, AHeadsThreadRowNamesTheTopRoomOfAnotherTreeAndFollowsIt)
{
    ChatRoom top = detailTestRoom("top");
    top.name = QStringLiteral("Launch");
    ChatRoom middle = detailTestRoom("mid");
    middle.parentRoomId = QStringLiteral("top");
    ChatRoom thread = detailTestRoom("t1");
    thread.parentRoomId = QStringLiteral("mid");
    ChatRoom inside = detailTestRoom("inside");
    inside.parentRoomId = QStringLiteral("top");
    QList<ChatRoom> rooms{detailTestRoom("r1"), top, middle, thread, inside};
    for (int i = 0; i < 200; ++i)
        rooms.append(detailTestRoom(QStringLiteral("other%1").arg(i).toLatin1().constData()));
    setRooms(rooms);
    const auto homeFrom = [this, &thread](const char* headRoom) -> std::optional<QString> {
        ChatMessage head = detailTestMessage(QString::fromLatin1(headRoom), 1);
        host = std::make_unique<QWidget>();
        QWidget* made = makeHeadThreadRow(*threaded, head, false, thread, std::nullopt, {});
        made->setParent(host.get());
        host->resize(600, 80);
        host->show();
        test::drainEvents();
        const ThreadRow* view = made->findChild<ThreadRow*>();
        return view ? view->inputs().home : std::optional<QString>(QStringLiteral("no row"));
    };
    EXPECT_EQ(homeFrom("r1"), QStringLiteral("#Launch"));
    EXPECT_EQ(homeFrom("inside"), std::nullopt); // the same tree
    EXPECT_EQ(homeFrom("top"), std::nullopt);

    homeFrom("r1");
    rooms[1].name = QStringLiteral("Launch 2");
    setRooms(rooms);
    const ThreadRow* view = host->findChild<ThreadRow*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->inputs().home, QStringLiteral("#Launch 2"));
    host.reset();
}

} // namespace
} // namespace tolvik
