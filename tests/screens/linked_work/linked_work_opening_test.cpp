#include "screens/linked_work/linked_work_opening.h"

#include "models/documents/document.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/documents/open_documents.h"
#include "providers/linked_work/linked_threads.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom linkedOpeningRoom(const char* id, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = room.id;
    if (parent)
        room.parentRoomId = *parent;
    return room;
}

Document linkedOpeningDocument(const char* id)
{
    Document document;
    document.id = QString::fromLatin1(id);
    return document;
}

// A window whose selection the test records, with two pages open side by side and rooms the
// backend read answers.
class LinkedWorkOpeningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto hooks = std::make_shared<ThreadNavigatorHooks>();
        hooks->selectChat = [this](QString roomId) -> QCoro::Task<void> {
            selections.append(roomId);
            co_return;
        };
        hooks->primarySelectedChat = [] { return std::optional<ChatRoom>(); };
        hooks->accountCheck = [] { return std::function<bool()>([] { return true; }); };
        window.read(threadNavigatorHooksProvider).setState(hooks);
        OpenDocumentsNotifier& panes = window.read(openDocumentsProvider);
        panes.open(linkedOpeningDocument("a"));
        OpenDocumentsNotifier::OpenOptions beside;
        beside.from = DocumentPane::primary;
        panes.open(linkedOpeningDocument("b"), beside);
        ASSERT_TRUE(panes.state().secondary);
    }

    bool secondaryOpen() { return window.read(openDocumentsProvider).state().secondary.has_value(); }
    bool railShown() { return window.read(chatRailSummonedProvider).state(); }

    StateContainer root;
    StateContainer window{root, std::vector<ProviderOverride>{
                                    openDocumentsProvider.overrideWith([](StateContainer&) {
                                        return std::make_unique<OpenDocumentsNotifier>();
                                    }),
                                    linkedRoomReadProvider.overrideWithValue(LinkedRoomRead{
                                        [](QString id) -> QCoro::Task<std::optional<ChatRoom>> {
                                            if (id == QLatin1String("thread"))
                                                co_return linkedOpeningRoom("thread", QStringLiteral("top"));
                                            co_return std::nullopt;
                                        }})}};
    QStringList selections;
};

TEST_F(LinkedWorkOpeningTest, ABarSendInATopLevelRoomShowsTheRailAndSelectsTheRoom)
{
    window.read(roomsNotifierProvider).addRoom(linkedOpeningRoom("top"));
    test::waitForTask(openBarSendInRail(window, QStringLiteral("top")));
    EXPECT_FALSE(secondaryOpen());
    EXPECT_TRUE(railShown());
    EXPECT_EQ(selections, QStringList{QStringLiteral("top")});
}

TEST_F(LinkedWorkOpeningTest, ABarSendInAThreadNotHeldLoadsItAndOpensTheThreadItself)
{
    test::waitForTask(openBarSendInRail(window, QStringLiteral("thread")));
    EXPECT_TRUE(listedRoom(window.read(roomsNotifierProvider).state().chatRooms, QStringLiteral("thread")));
    EXPECT_FALSE(secondaryOpen());
    EXPECT_TRUE(railShown());
    EXPECT_EQ(selections, QStringList{QStringLiteral("thread")});
    EXPECT_FALSE(window.read(railDraftNodeProvider).state());
}

TEST_F(LinkedWorkOpeningTest, ARoomThatCannotBeLoadedOpensNothing)
{
    test::waitForTask(openBarSendInRail(window, QStringLiteral("missing")));
    EXPECT_TRUE(secondaryOpen());
    EXPECT_FALSE(railShown());
    EXPECT_TRUE(selections.isEmpty());
}

TEST_F(LinkedWorkOpeningTest, SignedOutNoPrivateThreadOpensAndThePagesStay)
{
    EXPECT_FALSE(test::waitForTask(openPrivateWendoThread(window, QStringLiteral("d1"))));
    EXPECT_TRUE(secondaryOpen());
    EXPECT_FALSE(railShown());
    const LinkedThreadCalls calls = linkedThreadCallsOver(window);
    EXPECT_FALSE(test::waitForTask(calls.startPrivateWendoThread(QStringLiteral("d1"), QStringLiteral("hi"))));
}

} // namespace
} // namespace tolvik
