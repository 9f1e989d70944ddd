#include "screens/chat/chat_rail.h"

#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

inline const Provider<ValueNotifier<std::optional<ChatRoom>>> railTestSelectedProvider{
    "railTestSelectedProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ChatRoom>>>(std::nullopt); }};

ChatRoom railTestRoom(const char* id, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.parentRoomId = std::move(parent);
    return room;
}

// The rail over a window whose selected chat the test sets, with labels for its views.
class ChatRailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{selectedChatProvider.overrideWith(
                      [](Watch& w) { return w.watch(railTestSelectedProvider); })});
        ChatRailViews views;
        views.room = [this](StateContainer& lane) -> QWidget* {
            lanePane = lane.read(chatPaneProvider).state();
            laneDirectory = lane.read(threadsDirectoryOpenProvider).state();
            return new QLabel(QStringLiteral("room"));
        };
        views.draftNode = [this](StateContainer&, ChatRoom node, std::function<void(ChatRoom)> created) -> QWidget* {
            onCreated = std::move(created);
            return new QLabel(QStringLiteral("draft ") + node.id);
        };
        views.document = [this](StateContainer&, Document document, std::function<void()> back) -> QWidget* {
            documentBack = std::move(back);
            return new QLabel(QStringLiteral("document ") + document.id);
        };
        rail = std::make_unique<ChatRail>(*window, std::move(views));
        rail->resize(420, 700);
        rail->show();
        test::drainEvents();
    }
    void TearDown() override
    {
        rail.reset();
        window.reset();
    }

    void select(std::optional<ChatRoom> room)
    {
        root.read(railTestSelectedProvider).setState(std::move(room));
        test::drainEvents();
    }
    void openDocument(const char* id)
    {
        const Document beside{QString::fromLatin1(id), {}, {}, {}, {}, {}};
        root.read(openDocumentsProvider).open(beside, OpenDocumentsNotifier::OpenOptions{std::nullopt, DocumentPane::primary, true});
        test::drainEvents();
    }
    std::optional<Document> secondary() { return root.read(secondaryDocumentProvider).state(); }

    StateContainer root;
    std::unique_ptr<StateContainer> window;
    std::unique_ptr<ChatRail> rail;
    std::optional<ChatPane> lanePane;
    std::optional<bool> laneDirectory;
    std::function<void(ChatRoom)> onCreated;
    std::function<void()> documentBack;
};

TEST_F(ChatRailTest, TheSecondaryDocumentGoesBeforeTheChatAndClosingItShowsTheChat)
{
    EXPECT_EQ(rail->contentKey(), QString());
    select(railTestRoom("r1"));
    EXPECT_EQ(rail->contentKey(), QStringLiteral("rail-content"));
    // The room screen sits in the rail's lane.
    EXPECT_EQ(lanePane, ChatPane::rail);
    EXPECT_EQ(laneDirectory, false);

    openDocument("d1");
    EXPECT_EQ(rail->contentKey(), QStringLiteral("rail-document-d1"));
    ASSERT_TRUE(documentBack);
    documentBack();
    test::drainEvents();
    EXPECT_FALSE(secondary());
    EXPECT_EQ(rail->contentKey(), QStringLiteral("rail-content"));
}

TEST_F(ChatRailTest, SelectingAChatClosesTheDocumentAndDropsOtherRoomsDrafts)
{
    // The first chat (from none) closes the document too.
    openDocument("d1");
    select(railTestRoom("r1"));
    EXPECT_FALSE(secondary());

    root.read(railDraftNodeProvider).setState(railTestRoom("pending-thread:m1", QStringLiteral("r1")));
    test::drainEvents();
    EXPECT_EQ(rail->contentKey(), QStringLiteral("rail-draft-pending-thread:m1"));
    // The draft's own parent room keeps it; selecting the same room again changes nothing.
    select(railTestRoom("r1"));
    EXPECT_TRUE(root.read(railDraftNodeProvider).state());
    select(railTestRoom("r2"));
    EXPECT_FALSE(root.read(railDraftNodeProvider).state());
    EXPECT_EQ(rail->contentKey(), QStringLiteral("rail-content"));

    // Back to none keeps the document that was opened meanwhile.
    openDocument("d2");
    select(std::nullopt);
    EXPECT_TRUE(secondary());
}

TEST_F(ChatRailTest, NothingIsBuiltWhileTheRailIsHidden)
{
    rail->hide();
    select(railTestRoom("r1"));
    EXPECT_EQ(rail->contentKey(), QString());
    rail->show();
    test::drainEvents();
    EXPECT_EQ(rail->contentKey(), QStringLiteral("rail-content"));
}

TEST(ChatRailRulesTest, NeverInChatsOtherwiseAsSummoned)
{
    EXPECT_FALSE(chatRailShown(QStringLiteral("chats"), true));
    EXPECT_FALSE(chatRailShown(QStringLiteral("tasks"), false));
    EXPECT_TRUE(chatRailShown(QStringLiteral("tasks"), true));
}

TEST(ChatRailRulesTest, SwitchingSectionsDismissesTheRailAndKeepsTheChat)
{
    StateContainer state;
    auto& navigation = state.read(navigationProvider);
    navigation.setActiveFeature(QStringLiteral("tasks"));
    state.read(chatRailFollowsSectionProvider);
    state.read(chatRailSummonedProvider).setState(true);
    const Document beside{QStringLiteral("d1"), {}, {}, {}, {}, {}};
    state.read(openDocumentsProvider).open(beside, OpenDocumentsNotifier::OpenOptions{std::nullopt, DocumentPane::primary, true});
    // The same section again (a sub-page) keeps it.
    navigation.setActiveFeature(QStringLiteral("tasks"), QStringLiteral("board"));
    EXPECT_TRUE(state.read(chatRailSummonedProvider).state());

    navigation.setActiveFeature(QStringLiteral("calendar"));
    EXPECT_FALSE(state.read(chatRailSummonedProvider).state());
    EXPECT_FALSE(state.read(secondaryDocumentProvider).state());
}

} // namespace
} // namespace tolvik
