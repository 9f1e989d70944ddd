#include "screens/chat/views/threads/message_thread_actions.h"

#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/embed_room_flag.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/features/feature_gate_providers.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

namespace tolvik {

// Ada in "Deals" on the stand-in; the open room of the scope and its known
// threads are set per test, and thread pages are recorded instead of shown.
class MessageThreadActionsTest : public ChatHolderFixture
{
protected:
    MessageThreadActionsTest() : ChatHolderFixture(Setup{true, false, false}) {}

    void SetUp() override
    {
        deals = chatHolderRoom(otherRoomId, ChatRoomType::group);
        deals.name = QStringLiteral("Deals");
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        test::waitForTask(db->bindOwner(ada.userId));
        bubble = new QWidget(&window.window);
    }

    void TearDown() override
    {
        test::drainEvents();
        quiesce();
        widgets.reset();
    }

    void openScope(const ChatRoom& open, RoomsByMessage threads = {}, bool movesOn = true)
    {
        auto hooks = std::make_shared<ThreadNavigatorHooks>();
        hooks->usesSheet = [](QPointer<QWidget>) { return true; };
        hooks->pushNodePage = [this](QPointer<QWidget>, ChatRoom room) -> QCoro::Task<void> {
            pages.append(room);
            co_return;
        };
        std::vector<ProviderOverride> overrides = widgetScopeOverrides();
        overrides.push_back(chatViewerIdProvider.inScope());
        overrides.push_back(selectedChatProvider.overrideWithValue(std::optional<ChatRoom>(open)));
        overrides.push_back(threadsBySourceMessageProvider.overrideWithValue(threads));
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([movesOn](StateContainer& c, const AppFeature&) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [movesOn](Watch&) {
                return movesOn ? FeaturePolicyDecision::open() : FeaturePolicyDecision{false, false, std::nullopt};
            });
        }));
        overrides.push_back(threadNavigatorHooksProvider.overrideWith([hooks](StateContainer&) {
            return std::make_unique<ValueNotifier<std::shared_ptr<const ThreadNavigatorHooks>>>(hooks);
        }));
        widgets = std::make_unique<StateContainer>(root, std::move(overrides));
        ASSERT_TRUE(test::pumpUntil([&] { return widgets->read(authProvider).state().isAuthenticated; }));
        ChatNotifier::of(*widgets);
        test::drainEvents();
        quiesce();
    }

    ChatMessage message(const QString& id, const QString& home)
    {
        ChatMessage m;
        m.id = id;
        m.roomId = home;
        m.content = QStringLiteral("Quarterly numbers");
        m.senderId = bob.userId;
        m.senderName = QStringLiteral("Bob");
        m.createdAt = clock.now();
        return m;
    }

    std::optional<ChatMessage> beginRequest(const QString& roomId)
    {
        return widgets->read(beginThreadRequestProvider(roomId)).state();
    }

    test::SnackWindow window;
    QWidget* bubble = nullptr;
    std::unique_ptr<StateContainer> widgets;
    ChatRoom deals;
    QList<ChatRoom> pages;
};

TEST_F(MessageThreadActionsTest, ReplyInThreadOpensTheExistingThreadWithoutTouchingTheComposer)
{
    ChatRoom budget = chatHolderRoom(QStringLiteral("budget"), ChatRoomType::group);
    budget.parentRoomId = deals.id;
    budget.sourceMessageId = QStringLiteral("m1");
    openScope(deals, RoomsByMessage{{QStringLiteral("m1"), budget}});
    MessageThreadActions actions(*widgets, bubble, message(QStringLiteral("m1"), deals.id));

    ASSERT_TRUE(actions.openExistingThreadAction());
    const MessageThreadActions::Action reply = actions.replyInThreadAction();
    ASSERT_TRUE(reply);
    reply();
    ASSERT_TRUE(test::pumpUntil([&] { return !pages.isEmpty(); }));
    EXPECT_EQ(pages.first().id, budget.id);
    EXPECT_FALSE(beginRequest(deals.id));
}

TEST_F(MessageThreadActionsTest, WithoutAThreadOrAHeldReplyTheComposerIsAskedToStartOne)
{
    openScope(deals);
    const ChatMessage source = message(QStringLiteral("m2"), deals.id);
    MessageThreadActions actions(*widgets, bubble, source);
    EXPECT_FALSE(actions.openExistingThreadAction());

    test::waitForTask(MessageThreadActions::startThread(widgets.get(), bubble, source, deals));
    ASSERT_TRUE(beginRequest(deals.id));
    EXPECT_EQ(beginRequest(deals.id)->id, source.id);
    EXPECT_TRUE(pages.isEmpty());
}

TEST_F(MessageThreadActionsTest, AHeldFirstReplyReopensItsPendingThreadInsteadOfStartingAnother)
{
    openScope(deals);
    const ChatMessage source = message(QStringLiteral("m3"), deals.id);
    PendingThreadReply held;
    held.sourceMessageId = source.id;
    held.parentRoomId = deals.id;
    held.isPrivate = true;
    held.messageId = QStringLiteral("local_1");
    held.content = QStringLiteral("first reply");
    held.senderId = ada.userId;
    held.senderName = QStringLiteral("Ada");
    held.createdAt = clock.now();
    test::waitForTask(ChatNotifier::of(*widgets).actions().threadStarter().keepPendingReply(held));

    test::waitForTask(MessageThreadActions::startThread(widgets.get(), bubble, source, deals));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.first().isPending);
    EXPECT_EQ(pages.first().sourceMessageId, std::optional<QString>(source.id));
    EXPECT_EQ(pages.first().parentRoomId, std::optional<QString>(deals.id));
    EXPECT_TRUE(widgets->read(pendingThreadAnchorsProvider).state().contains(pages.first().id));
    EXPECT_FALSE(beginRequest(deals.id));
}

TEST_F(MessageThreadActionsTest, AStartWhoseBubbleHasGoneDoesNothing)
{
    openScope(deals);
    const ChatMessage source = message(QStringLiteral("m4"), deals.id);
    QPointer<QWidget> gone = new QWidget;
    delete gone.data();
    test::waitForTask(MessageThreadActions::startThread(widgets.get(), gone, source, deals));
    EXPECT_FALSE(beginRequest(deals.id));
    EXPECT_TRUE(pages.isEmpty());
}

TEST_F(MessageThreadActionsTest, TheDepthLimitAndTheMovesFeatureDecideWhichActionsExist)
{
    ChatRoom deep = chatHolderRoom(QStringLiteral("deep"), ChatRoomType::group);
    deep.parentRoomId = deals.id;
    deep.sourceMessageId = QStringLiteral("src");
    deep.threadDepth = 5;
    widgets.reset();
    openScope(deep);
    QStringList moved;
    QString movedFrom;
    widgets->read(moveMessagesSheetProvider)
        .setState(std::make_shared<const MoveMessagesSheet>(
            [&](QPointer<QWidget>, QList<ChatMessage> messages, ChatRoom room) {
                for (const ChatMessage& m : messages)
                    moved << m.id;
                movedFrom = room.id;
            }));
    const ChatMessage own = message(QStringLiteral("m5"), deep.id);
    const ChatMessage placed = message(QStringLiteral("m6"), deals.id);
    {
        MessageThreadActions actions(*widgets, bubble, own);
        EXPECT_FALSE(actions.replyInThreadAction());
        const MessageThreadActions::Action move = actions.moveToThreadAction();
        ASSERT_TRUE(move);
        move();
        EXPECT_EQ(moved, QStringList{own.id});
        EXPECT_EQ(movedFrom, deep.id);
        EXPECT_FALSE(actions.removeFromThreadAction());
        EXPECT_TRUE(MessageThreadActions(*widgets, bubble, placed).removeFromThreadAction());
    }
    widgets.reset();
    openScope(deep, {}, false);
    widgets->read(moveMessagesSheetProvider)
        .setState(std::make_shared<const MoveMessagesSheet>([](QPointer<QWidget>, QList<ChatMessage>, ChatRoom) {}));
    EXPECT_FALSE(MessageThreadActions(*widgets, bubble, own).moveToThreadAction());
    EXPECT_FALSE(MessageThreadActions(*widgets, bubble, placed).removeFromThreadAction());
}

TEST_F(MessageThreadActionsTest, ARefusedRemovalShowsTheServersText)
{
    ChatRoom thread = chatHolderRoom(roomId, ChatRoomType::group);
    thread.parentRoomId = deals.id;
    thread.sourceMessageId = QStringLiteral("src");
    thread.threadDepth = 1;
    openScope(thread);
    ChatMessage placed = message(QStringLiteral("m7"), deals.id);
    placed.placementSeqId = 3;
    placed.placedAt = clock.now();
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/placements/") + placed.id,
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "Placed by the workflow; it stays"}}));

    const std::optional<QString> failure =
        test::waitForTask(MessageThreadActions::removeFromThread(widgets.get(), bubble, placed, roomId));
    EXPECT_EQ(failure, std::optional<QString>(QStringLiteral("Placed by the workflow; it stays")));
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Placed by the workflow; it stays"));
}

// The embed test of a bubble reads the listed room's type only.
TEST_F(MessageThreadActionsTest, OnlyAMessageOfAListedEmbedRoomCountsAsInAnEmbedRoom)
{
    openScope(deals);
    ChatRoom site = chatHolderRoom(QStringLiteral("site-chat"), ChatRoomType::embed);
    widgets->read(roomsNotifierProvider).setRooms({deals, site});
    test::drainEvents();

    EXPECT_TRUE(inEmbedRoom(*widgets, message(QStringLiteral("e1"), site.id)));
    EXPECT_FALSE(inEmbedRoom(*widgets, message(QStringLiteral("e2"), deals.id)));
    EXPECT_FALSE(inEmbedRoom(*widgets, message(QStringLiteral("e3"), QStringLiteral("unknown-room"))));
    ChatMessage homeless = message(QStringLiteral("e4"), site.id);
    homeless.roomId.reset();
    EXPECT_FALSE(inEmbedRoom(*widgets, homeless));

    int changes = 0;
    QObject::connect(&widgets->read(inEmbedRoomProvider(site.id)), &StateNotifierBase::changed, [&changes] { ++changes; });
    site.name = QStringLiteral("Pricing question");
    widgets->read(roomsNotifierProvider).setRooms({deals, site});
    test::drainEvents();
    EXPECT_EQ(changes, 0);
    site.type = ChatRoomType::group;
    widgets->read(roomsNotifierProvider).setRooms({deals, site});
    test::drainEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(inEmbedRoom(*widgets, message(QStringLiteral("e1"), site.id)));
}

} // namespace tolvik
