#include "screens/chat/views/transcript/message_list_view.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "widgets/chat/transcript/aside_marker.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/motion/skeleton.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom threadsTestThread(const char* id, const char* parent, std::optional<QString> source)
{
    ChatRoom room = detailTestRoom(id);
    room.parentRoomId = QString::fromLatin1(parent);
    room.sourceMessageId = std::move(source);
    return room;
}

// The marker has no meta-object of its own, so findChild cannot tell it apart.
bool threadsTestMarkerIn(const QWidget* row)
{
    for (QWidget* child : row->findChildren<QWidget*>())
        if (dynamic_cast<AsideMarker*>(child))
            return true;
    return false;
}

// The list over a scope whose thread indexes and room list the test sets.
class MessageListThreadsTest : public ChatDetailScreenTest
{
protected:
    void build(RoomsByMessage threads, RoomsByMessage asides, QList<ChatRoom> rooms)
    {
        threaded = std::make_unique<StateContainer>(
            *scope, std::vector<ProviderOverride>{threadsBySourceMessageProvider.overrideWithValue(threads),
                                                  asidesByMessageProvider.overrideWithValue(asides),
                                                  allRoomsProvider.overrideWithValue(rooms)});
        list = std::make_unique<MessageListView>(*threaded);
        list->resize(700, 900);
        list->show();
    }
    void show(QList<ChatMessage> messages)
    {
        MessageListInputs inputs;
        inputs.room = detailTestRoom("r1");
        inputs.loadState = ChatLoadState::loadedNonEmpty;
        inputs.currentUserId = QStringLiteral("me");
        inputs.messages = std::move(messages);
        inputs.threadRowFactory = [this](const ThreadRowRequest& request) -> QWidget* {
            requests.append(request);
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("factoryRow-") + request.message.id);
            row->setFixedHeight(30);
            return row;
        };
        list->setInputs(inputs);
        test::drainEvents();
    }
    QWidget* rowOf(const QString& messageId) const
    {
        const std::optional<QString> key = list->rowKeyOf(messageId);
        return key ? list->list()->rowForKey(*key) : nullptr;
    }
    void TearDown() override
    {
        list.reset();
        threaded.reset();
        ChatDetailScreenTest::TearDown();
    }

    std::unique_ptr<StateContainer> threaded;
    std::unique_ptr<MessageListView> list;
    QList<ThreadRowRequest> requests;
};

TEST_F(MessageListThreadsTest, AThreadRowStandsInPlaceOfItsHeadAndShapesTheRuns)
{
    const ChatRoom thread = threadsTestThread("t1", "r1", QStringLiteral("m2"));
    build({{QStringLiteral("m2"), thread}}, {}, {detailTestRoom("r1"), thread});
    show({detailTestMessage("r1", 1), detailTestMessage("r1", 2), detailTestMessage("r1", 3)});

    EXPECT_EQ(list->threadRowsDrawn().value(QStringLiteral("m2")), ThreadRowDrawn::instead);
    EXPECT_FALSE(list->threadRowsDrawn().contains(QStringLiteral("m1")));
    // One sender throughout, yet the message after a replaced row starts a new run.
    EXPECT_TRUE(list->plan().rows[0].headsRun);
    EXPECT_TRUE(list->plan().rows[2].headsRun);

    QWidget* row = rowOf(QStringLiteral("m2"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->findChild<QWidget*>(QStringLiteral("factoryRow-m2")));
    EXPECT_FALSE(row->findChild<MessageBubble*>()->isVisible());
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().thread.threadId, QStringLiteral("t1"));
    EXPECT_TRUE(requests.last().onOpen);
    EXPECT_FALSE(rowOf(QStringLiteral("m1"))->findChild<QWidget*>(QStringLiteral("factoryRow-m1")));
}

TEST_F(MessageListThreadsTest, APointerToAListedThreadSourceDrawsNothing)
{
    const ChatRoom thread = threadsTestThread("t1", "r1", QStringLiteral("m1"));
    build({{QStringLiteral("m1"), thread}}, {}, {detailTestRoom("r1"), thread});
    ChatMessage pointer = detailTestMessage("r1", 2);
    pointer.metadata = Json::parse(R"({"thread_reference": {"v": 1, "thread_room_id": "t1"}})");
    show({detailTestMessage("r1", 1), pointer});

    QWidget* row = rowOf(QStringLiteral("m2"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->findChild<MessageBubble*>()->isVisible());
    EXPECT_FALSE(row->findChild<QWidget*>(QStringLiteral("factoryRow-m2")));
    EXPECT_EQ(row->heightForWidth(700), 0);
}

TEST_F(MessageListThreadsTest, AnAsideAddsItsMarkerUnlessItIsTheOpenRoom)
{
    ChatRoom aside = threadsTestThread("a1", "r1", QStringLiteral("m1"));
    ChatRoom openItself = threadsTestThread("r1", "r0", QStringLiteral("m2"));
    build({}, {{QStringLiteral("m1"), aside}, {QStringLiteral("m2"), openItself}}, {detailTestRoom("r1")});
    show({detailTestMessage("r1", 1), detailTestMessage("r1", 2)});

    QWidget* marked = rowOf(QStringLiteral("m1"));
    ASSERT_TRUE(marked);
    EXPECT_TRUE(threadsTestMarkerIn(marked));
    EXPECT_TRUE(marked->findChild<MessageBubble*>()->isVisible());
    EXPECT_FALSE(threadsTestMarkerIn(rowOf(QStringLiteral("m2"))));
}

TEST_F(MessageListThreadsTest, TheDefaultThreadRowOpensTheThreadOnTap)
{
    const ChatRoom thread = threadsTestThread("t1", "r1", QStringLiteral("m2"));
    build({}, {}, {detailTestRoom("r1"), thread});
    ThreadRowRequest request;
    request.message = detailTestMessage("r1", 2);
    request.thread.thread = thread;
    request.thread.thread->name = QStringLiteral("Launch plan");
    request.thread.thread->replyCount = 2;
    request.state = threaded.get();
    int opened = 0;
    request.onOpen = [&opened] { ++opened; };
    std::unique_ptr<QWidget> widget(makeDefaultThreadRow(request));
    ASSERT_TRUE(widget);
    auto* row = widget->findChild<ThreadRow*>();
    ASSERT_TRUE(row);
    // The listed room is read: its own name and count, not the stale copy.
    EXPECT_EQ(row->inputs().title, QStringLiteral("Room t1"));
    EXPECT_EQ(row->inputs().replyCount, std::nullopt);
    row->tap();
    EXPECT_EQ(opened, 1);

    // A pull request needs nothing of the state; a head with neither room nor card draws nothing.
    ThreadRowRequest pr;
    pr.message = detailTestMessage("r1", 3);
    pr.thread.pullRequest = PullRequest{QStringLiteral("tolvik/desktop"), 9, PullRequestStatus::merged,
                                        QString(), std::nullopt, PullRequestCi::failed, std::nullopt};
    std::unique_ptr<QWidget> prRow(makeDefaultThreadRow(pr));
    auto* prThreadRow = dynamic_cast<ThreadRow*>(prRow.get());
    ASSERT_TRUE(prThreadRow);
    EXPECT_EQ(prThreadRow->inputs().title, QStringLiteral("tolvik/desktop#9"));
    EXPECT_EQ(prThreadRow->inputs().chip->label, QStringLiteral("Merged"));
    ThreadRowRequest bare;
    bare.message = detailTestMessage("r1", 4);
    bare.state = threaded.get();
    EXPECT_EQ(makeDefaultThreadRow(bare), nullptr);
}

TEST_F(MessageListThreadsTest, ASharedItemsRowOpensTheTaskThroughTheTasksFeature)
{
    build({}, {}, {detailTestRoom("r1")});
    QStringList asked;
    threaded->read(taskLinkHooksProvider).hooks().openTaskFromChat = [&asked](QWidget* context, const QString& id) {
        asked.append(id + (context ? QStringLiteral(" in the list") : QString()));
        return true;
    };
    ChatMessage shared = detailTestMessage("r1", 1);
    shared.content = QStringLiteral("Have a look");
    shared.metadata = Json{{"shared_item", {{"type", "task"}, {"id", "k1"}}}};
    show({shared});
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().thread.drawn, ThreadRowDrawn::under);
    ASSERT_TRUE(requests.last().actions.openTask);
    requests.last().actions.openTask(QStringLiteral("k1"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("k1 in the list")});
}

TEST(MessageListStillSkeletonTest, RowsOneFourAndSevenAreOwnWithoutAvatars)
{
    std::unique_ptr<QWidget> skeleton(makeMessageListSkeleton());
    QList<int> own;
    int row = 0;
    for (QObject* child : skeleton->children())
        if (auto* bubble = dynamic_cast<SkeletonMessageBubble*>(child)) {
            ++row;
            if (bubble->isMine()) {
                own.append(row);
                EXPECT_FALSE(bubble->avatar());
            }
        }
    EXPECT_EQ(own, (QList<int>{1, 4, 7}));
}

} // namespace
} // namespace tolvik
