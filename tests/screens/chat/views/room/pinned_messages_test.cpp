#include "screens/chat/chat_detail_test_fixture.h"
#include "screens/chat/room_header_area.h"

#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "screens/chat/views/room/pinned_message_bar.h"
#include "screens/chat/views/room/pinned_messages_panel.h"
#include "services/chat/chat_service_errors.h"

#include "support/pump_until.h"
#include "widgets/search/message_snippet_row.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QUrl>

namespace tolvik {
namespace {

ChatMessage pinnedTestMessage(int n, std::optional<int> pinnedAtMinute)
{
    ChatMessage message = detailTestMessage(QStringLiteral("r1"), n);
    if (pinnedAtMinute) {
        message.isPinned = true;
        message.pinnedAt = Instant::fromSeconds(1'718'000'000 + *pinnedAtMinute * 60);
        message.pinnedBy = QStringLiteral("ana");
    }
    return message;
}

class PinnedMessagesTest : public ChatDetailScreenTest
{
protected:
    // Five pinned messages, m5 pinned last; m6 not pinned.
    void openWithFivePins(std::optional<QString> documentId = std::nullopt)
    {
        set([&](DetailTestInputs& in) {
            ChatRoom room = detailTestRoom("r1");
            room.documentId = documentId;
            in.selected = room;
            in.messages = MessageList{{pinnedTestMessage(1, 1), pinnedTestMessage(2, 2), pinnedTestMessage(3, 3),
                                       pinnedTestMessage(4, 4), pinnedTestMessage(5, 5), pinnedTestMessage(6, {})}};
        });
        makeScreen();
    }
    PinnedMessageBar& bar() { return *screen->headerArea().pinnedBar(); }
};

TEST_F(PinnedMessagesTest, FivePinsWithoutADocumentCycleTheThreeNewestWithPlusTwo)
{
    openWithFivePins();
    PinnedMessageBar& b = bar();
    EXPECT_EQ(b.height(), PinnedMessageBar::kHeight);
    EXPECT_EQ(b.total(), 3);
    EXPECT_EQ(b.pillText(), QStringLiteral("+2"));
    EXPECT_EQ(b.labelText(), QStringLiteral("Pinned message")); // the pinner is not in any cache here
    QStringList shown;
    for (int step = 0; step < 4; ++step) {
        shown.append(b.shownMessage()->id);
        b.cycleToNext();
    }
    EXPECT_EQ(shown, (QStringList{"m5", "m4", "m3", "m5"}));
    EXPECT_EQ(b.previewText(), QStringLiteral("message 4"));
    EXPECT_EQ(b.menuEntries(), (QStringList{"Unpin", "Go to message"}));

    // A tap jumps to the shown message; so does the menu's "Go to message".
    QStringList jumped;
    PinnedMessageBarInputs in = b.inputs();
    in.onJumpToMessage = [&jumped](const QString& id) { jumped.append(id); };
    b.setInputs(in);
    b.activate();
    b.runMenuEntry(QStringLiteral("Go to message"));
    EXPECT_EQ(jumped, (QStringList{"m4", "m4"}));
}

TEST_F(PinnedMessagesTest, AnItemThatGoesAwayMovesTheBarToTheLastRemainingOne)
{
    openWithFivePins();
    PinnedMessageBar& b = bar();
    b.cycleToNext();
    b.cycleToNext();
    ASSERT_EQ(b.shownMessage()->id, QStringLiteral("m3"));
    // Unpinning m3, m2 and m1 leaves two pins: index 2 clamps to the last of them.
    set([](DetailTestInputs& in) {
        for (ChatMessage& m : in.messages.items)
            if (m.id == "m1" || m.id == "m2" || m.id == "m3")
                m.isPinned = false;
    });
    EXPECT_EQ(b.total(), 2);
    EXPECT_EQ(b.shownMessage()->id, QStringLiteral("m4"));
    test::drainEvents();
    EXPECT_EQ(b.index(), 1);
    // Nothing pinned: the bar takes no space.
    set([](DetailTestInputs& in) {
        for (ChatMessage& m : in.messages.items)
            m.isPinned = false;
    });
    EXPECT_EQ(b.total(), 0);
    EXPECT_EQ(b.height(), 0);
}

TEST_F(PinnedMessagesTest, TheRoomsDocumentLeadsUnlessItIsOpenInDocuments)
{
    set([](DetailTestInputs& in) {
        ChatRoom room = detailTestRoom("r1");
        room.documentId = QStringLiteral("doc-1");
        in.selected = room;
        in.messages = MessageList{{pinnedTestMessage(1, {})}};
    });
    makeScreen();
    PinnedMessageBar& b = bar();
    ASSERT_EQ(b.total(), 1);
    EXPECT_TRUE(b.showsDocument());
    EXPECT_EQ(b.labelText(), QStringLiteral("Document"));
    EXPECT_EQ(b.previewText(), QStringLiteral("Room r1")); // no documents list loaded: the room's name
    EXPECT_EQ(b.pillText(), QString());
    EXPECT_EQ(b.menuEntries(), QStringList{"Open document"});
    QStringList links;
    PinnedMessageBarInputs in = b.inputs();
    in.onOpenLink = [&links](const QString& link) { links.append(link); };
    b.setInputs(in);
    b.runMenuEntry(QStringLiteral("Open document"));
    EXPECT_EQ(links, QStringList{"document:doc-1"});

    // The same document active in front of the documents feature hides it.
    Document doc;
    doc.id = QStringLiteral("doc-1");
    doc.title = QStringLiteral("Plan");
    root.read(openDocumentsProvider).open(doc);
    EXPECT_EQ(b.total(), 1); // the documents feature is not in front yet
    root.read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    test::drainEvents();
    EXPECT_EQ(b.total(), 0);
    EXPECT_EQ(b.height(), 0);
    // Another document in front: the room's document shows again.
    Document other;
    other.id = QStringLiteral("doc-2");
    root.read(openDocumentsProvider).open(other);
    test::drainEvents();
    EXPECT_EQ(b.total(), 1);
}

TEST_F(PinnedMessagesTest, RefusedLoadListsTheLocalPinsUnderAnErrorNotTheEmptyState)
{
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = MessageList{{pinnedTestMessage(1, 1), pinnedTestMessage(2, 2), pinnedTestMessage(3, {})}};
    });
    int asked = 0;
    ChatDetailEnv env;
    env.notice = [](const QString&, int) {};
    env.composerDeps = MessageInputState::Deps{};
    env.reportViewedRoom = [](const std::optional<QString>&) {};
    env.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    env.pinnedMessages = [&asked](QString roomId) -> QCoro::Task<QList<ChatMessage>> {
        ++asked;
        throw ChatHttpException(QStringLiteral("refused"), QUrl(QStringLiteral("http://127.0.0.1/api/v1/chat/rooms/") + roomId));
        co_return {};
    };
    screen = std::make_unique<ChatDetailScreen>(*scope, std::move(env));
    screen->show();
    test::drainEvents();
    screen->headerArea().togglePinnedPanel();
    PinnedMessagesPanel* panel = screen->headerArea().pinnedPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(test::pumpUntil([panel] { return !panel->isLoading(); }, 2000));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(panel->loadFailed());
    EXPECT_EQ(panel->messages().size(), 2);
    EXPECT_EQ(panel->emptyText(), QString());
    EXPECT_EQ(panel->titleText(), QStringLiteral("Pinned Messages (2)"));
    auto* error = panel->findChild<QLabel*>(QStringLiteral("pinnedPanelError"));
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->text().isEmpty());
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("pinnedPanelEmpty")), nullptr);
    // The header's button closes it again.
    screen->headerArea().togglePinnedPanel();
    EXPECT_EQ(screen->headerArea().pinnedPanel(), nullptr);
}

TEST_F(PinnedMessagesTest, PanelListsTheServersPinsUnpinsAtOnceAndClosesOnARoomSwitch)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    QList<ChatMessage> served{pinnedTestMessage(7, 7), pinnedTestMessage(8, 8)};
    served[0].pinnedBy = QStringLiteral("ana");
    ChatParticipant ana;
    ana.id = QStringLiteral("ana");
    ana.name = QStringLiteral("Ana");
    QStringList unpinned, jumped;
    int closes = 0;
    PinnedMessagesPanelInputs inputs;
    inputs.roomId = QStringLiteral("r1");
    inputs.participants = {ana};
    inputs.onUnpin = [&unpinned](const QString& id) { unpinned.append(id); };
    inputs.onJumpToMessage = [&jumped](const QString& id) { jumped.append(id); };
    inputs.onClose = [&closes] { ++closes; };
    PinnedMessagesPanel panel(*scope, inputs, [served](QString) -> QCoro::Task<QList<ChatMessage>> { co_return served; });
    panel.show();
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.isLoading(); }, 2000));
    EXPECT_FALSE(panel.loadFailed());
    EXPECT_EQ(panel.titleText(), QStringLiteral("Pinned Messages (2)"));
    auto pinners = panel.findChildren<QLabel*>(QStringLiteral("pinnedPanelPinner"));
    ASSERT_EQ(pinners.size(), 2); // both rows were pinned by Ana
    EXPECT_EQ(pinners[0]->text(), QStringLiteral("Pinned by Ana"));

    panel.unpin(QStringLiteral("m7"));
    EXPECT_EQ(unpinned, QStringList{"m7"});
    EXPECT_EQ(panel.messages().size(), 1);
    EXPECT_EQ(panel.titleText(), QStringLiteral("Pinned Messages (1)"));

    // The same room again changes nothing; another room closes after the frame.
    panel.setInputs(inputs);
    test::drainEvents();
    EXPECT_EQ(closes, 0);
    inputs.roomId = QStringLiteral("r2");
    panel.setInputs(inputs);
    EXPECT_EQ(closes, 0);
    test::drainEvents();
    EXPECT_EQ(closes, 1);
}

TEST_F(PinnedMessagesTest, AnEmptyServerListShowsTheEmptyState)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    PinnedMessagesPanelInputs inputs;
    inputs.roomId = QStringLiteral("r1");
    PinnedMessagesPanel panel(*scope, inputs, [](QString) -> QCoro::Task<QList<ChatMessage>> { co_return {}; });
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.isLoading(); }, 2000));
    EXPECT_EQ(panel.emptyText(), QStringLiteral("No pinned messages"));
    EXPECT_EQ(panel.errorText(), QString());
}

} // namespace
} // namespace tolvik
