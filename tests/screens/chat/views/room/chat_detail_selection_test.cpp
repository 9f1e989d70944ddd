#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_header_area.h"
#include "screens/chat/chat_detail_test_fixture.h"

#include "screens/chat/room_message_actions.h"
#include "screens/chat/room_selection.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/transcript/selection_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/message_options_sheet.h"
#include "widgets/chat/actions/reaction_controls.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

class ChatDetailSelectionTest : public ChatDetailScreenTest
{
protected:
    ChatDetailScreen& openRoom(int count)
    {
        set([count](DetailTestInputs& in) {
            in.selected = detailTestRoom("r1");
            QList<ChatMessage> items;
            for (int n = 1; n <= count; ++n)
                items.append(detailTestMessage(QStringLiteral("r1"), n, n == 2 ? "me" : "bob"));
            in.messages = MessageList{items};
        });
        ChatDetailEnv env;
        env.reportViewedRoom = [](const std::optional<QString>&) {};
        env.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        env.notice = [](const QString&, int) {};
        env.composerDeps = MessageInputState::Deps{};
        env.messageActions = [this](MessageActionDeps& d) {
            d.copyText = [this](const QString& text) {
                copied = text;
                return true;
            };
            d.showSnack = [this](const SnackBarRequest& request) {
                snackTexts.append(request.text);
                return quint64(snackTexts.size());
            };
            d.selectedRoom = [] { return std::optional<ChatRoom>(detailTestRoom("r1")); };
            d.movesAvailable = [] { return true; };
            d.showMoveMessagesSheet = [this](const QList<ChatMessage>& messages, const ChatRoom&) {
                moved = int(messages.size());
            };
            d.setStarred = [this](QString, QString id, bool starred) -> QCoro::Task<bool> {
                albumCalls.append((starred ? QStringLiteral("star:") : QStringLiteral("unstar:")) + id);
                co_return true;
            };
            d.saveAlbumItem = [this](ChatMessage m) -> QCoro::Task<bool> {
                albumCalls.append(QStringLiteral("save:") + m.id);
                co_return m.id != QLatin1String("m2");
            };
            d.confirm = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
            d.deleteForEveryone = [this](QString id) -> QCoro::Task<void> {
                albumCalls.append(QStringLiteral("delete:") + id);
                co_return;
            };
        };
        screen = std::make_unique<ChatDetailScreen>(*scope, std::move(env));
        screen->resize(700, 800);
        screen->show();
        test::drainEvents();
        return *screen;
    }
    ChatMessage loaded(int n) { return root.read(detailTestInputsProvider).state().messages.items.at(n - 1); }
    static QStringList rowKeys(const QList<SelectionMenuRow>& rows)
    {
        QStringList keys;
        for (const SelectionMenuRow& row : rows)
            keys.append(row.key);
        return keys;
    }

    QString copied;
    QStringList snackTexts;
    QStringList albumCalls;
    int moved = 0;
};

TEST_F(ChatDetailSelectionTest, LongPressOpensTheBarInPlaceOfHeaderAndComposerAndTogglingOffEndsIt)
{
    ChatDetailScreen& pane = openRoom(3);
    ASSERT_TRUE(pane.headerArea().header()->isVisible());
    pane.messageList()->rowHandlers().onLongPressSelect(loaded(2));
    test::drainEvents();
    EXPECT_TRUE(pane.messageMenus().selection()->isOn());
    EXPECT_EQ(pane.messageMenus().selection()->anchor(), QStringLiteral("m2"));
    EXPECT_TRUE(pane.messageMenus().selectionBar()->isVisible());
    EXPECT_FALSE(pane.headerArea().header()->isVisible());
    EXPECT_FALSE(pane.composer()->isVisible());
    EXPECT_EQ(pane.messageMenus().selectionBar()->countText(), QStringLiteral("1 selected"));
    EXPECT_TRUE(pane.messageList()->inputs().selectionMode);

    // A tap adds another; the options sheet's "Select messages" toggles the same way.
    pane.messageList()->rowHandlers().onToggleSelection(loaded(3));
    test::drainEvents();
    EXPECT_EQ(pane.messageMenus().selectionBar()->countText(), QStringLiteral("2 selected"));
    EXPECT_EQ(pane.messageList()->inputs().selectedIds, (QSet<QString>{"m2", "m3"}));

    pane.messageList()->rowHandlers().onToggleSelection(loaded(3));
    pane.messageList()->rowHandlers().onToggleSelection(loaded(2));
    test::drainEvents();
    EXPECT_FALSE(pane.messageMenus().selection()->isOn());
    EXPECT_EQ(pane.messageMenus().selection()->anchor(), QStringLiteral("m2")); // kept until the next clear
    EXPECT_FALSE(pane.messageMenus().selectionBar()->isVisible());
    EXPECT_TRUE(pane.headerArea().header()->isVisible());
    EXPECT_TRUE(pane.composer()->isVisible());
}

TEST_F(ChatDetailSelectionTest, CopyFromTheBarWritesTheTranscriptByTimeAndEndsTheSelection)
{
    ChatDetailScreen& pane = openRoom(3);
    pane.messageMenus().selection()->toggle(loaded(3));
    pane.messageMenus().selection()->toggle(loaded(1));
    test::drainEvents();
    ASSERT_TRUE(pane.messageMenus().selectionBar()->copyButton()->interactionEnabled());
    pane.messageMenus().selectionBar()->inputs().onCopy();
    test::drainEvents();
    const QStringList lines = copied.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] Bob: message 1")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] Bob: message 3")));
    EXPECT_EQ(snackTexts, QStringList{QStringLiteral("Copied 2 messages")});
    EXPECT_FALSE(pane.messageMenus().selection()->isOn());
}

TEST_F(ChatDetailSelectionTest, MenuOffersMoveForUpToTwentyFiveMovableMessages)
{
    ChatDetailScreen& pane = openRoom(26);
    const QList<ChatMessage> all = root.read(detailTestInputsProvider).state().messages.items;
    EXPECT_TRUE(rowKeys(pane.messageMenus().selectionMenuRows(all.mid(0, 25))).contains(QStringLiteral("selection-move")));
    EXPECT_FALSE(rowKeys(pane.messageMenus().selectionMenuRows(all)).contains(QStringLiteral("selection-move")));
    QList<ChatMessage> withPoll = all.mid(0, 25);
    withPoll[4].messageType = MessageType::poll;
    EXPECT_FALSE(rowKeys(pane.messageMenus().selectionMenuRows(withPoll)).contains(QStringLiteral("selection-move")));

    // One own message: Info and Edit; another's: no Edit; both get Pin and Share externally.
    EXPECT_EQ(rowKeys(pane.messageMenus().selectionMenuRows({all[1]})),
              (QStringList{"selection-info", "selection-edit", "selection-move", "selection-pin", "selection-share"}));
    EXPECT_FALSE(rowKeys(pane.messageMenus().selectionMenuRows({all[0]})).contains(QStringLiteral("selection-edit")));

    // Move leaves selection mode before the panel opens.
    pane.messageMenus().selection()->toggle(all[0]);
    for (const SelectionMenuRow& row : pane.messageMenus().selectionMenuRows({all[0], all[2]}))
        if (row.key == QLatin1String("selection-move"))
            row.run();
    EXPECT_EQ(moved, 2);
    EXPECT_FALSE(pane.messageMenus().selection()->isOn());
}

TEST_F(ChatDetailSelectionTest, SelectAllOverDeletedRowsLeavesAnEmptySelectionWithNothingToDo)
{
    ChatDetailScreen& pane = openRoom(3);
    set([](DetailTestInputs& in) {
        for (ChatMessage& m : in.messages.items)
            m.isDeleted = true;
    });
    pane.messageMenus().selection()->toggle(loaded(1));
    test::drainEvents();
    ASSERT_EQ(pane.messageMenus().selectionBar()->inputs().extraActions.size(), 1);
    pane.messageMenus().selectionBar()->inputs().extraActions.first().run();
    test::drainEvents();
    EXPECT_TRUE(pane.messageMenus().selection()->isOn());
    EXPECT_EQ(pane.messageMenus().selectionBar()->countText(), QStringLiteral("0 selected"));
    EXPECT_FALSE(pane.messageMenus().selectionBar()->copyButton()->interactionEnabled());
    EXPECT_FALSE(pane.messageMenus().selectionBar()->forwardButton()->interactionEnabled());
    EXPECT_TRUE(pane.messageMenus().selectionMenuRows(pane.messageMenus().selectedInOrder()).isEmpty());

    // Cancel ends it; clearing again changes nothing.
    int changes = 0;
    QObject::connect(pane.messageMenus().selection(), &RoomSelection::changed, [&changes] { ++changes; });
    pane.messageMenus().selectionBar()->inputs().onCancel();
    pane.messageMenus().selection()->clear();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(pane.messageMenus().selectionBar()->isVisible());
}

TEST_F(ChatDetailSelectionTest, LongPressOnANarrowWindowOpensTheInlineBarUnderThatRowUntilDismissed)
{
    ChatDetailScreen& pane = openRoom(3);
    new OverlayHost(&pane);
    const auto rowOf = [&pane](const QString& id) -> MessageBubble* {
        for (MessageBubble* b : pane.findChildren<MessageBubble*>())
            if (b->isVisible() && b->inputs().message.id == id)
                return b;
        return nullptr;
    };
    pane.messageList()->rowHandlers().onLongPressSelect(loaded(3));
    test::drainEvents();
    MessageBubble* anchor = nullptr;
    test::pumpUntil([&] { return (anchor = rowOf(QStringLiteral("m3"))) && anchor->inlineReactionBar(); }, 2000);
    ASSERT_NE(anchor, nullptr);
    ASSERT_NE(anchor->inlineReactionBar(), nullptr);
    ASSERT_NE(rowOf(QStringLiteral("m1")), nullptr);
    EXPECT_EQ(rowOf(QStringLiteral("m1"))->inlineReactionBar(), nullptr);

    // Selecting more keeps the bar under the row the selection began on.
    pane.messageList()->rowHandlers().onToggleSelection(loaded(1));
    test::drainEvents();
    EXPECT_NE(rowOf(QStringLiteral("m3"))->inlineReactionBar(), nullptr);

    // Its "More reactions" closes it, ends the selection and opens the picker.
    QTest::mouseClick(rowOf(QStringLiteral("m3"))->inlineReactionBar()->moreButton(), Qt::LeftButton);
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pane.messageMenus().selection()->isOn());
    EXPECT_EQ(pane.messageMenus().selection()->anchor(), std::nullopt);
    EXPECT_EQ(rowOf(QStringLiteral("m3"))->inlineReactionBar(), nullptr);
    EXPECT_FALSE(pane.messageList()->inputs().inlineReactionsId.has_value());
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(&pane);
    ASSERT_EQ(routes.size(), 1);
    routes.first()->dismiss();
    test::drainEvents();
}

TEST_F(ChatDetailSelectionTest, AlbumRowsActOnTheWholeAlbumWithOneSummary)
{
    ChatDetailScreen& pane = openRoom(3);
    QList<ChatMessage> album;
    for (int n = 1; n <= 3; ++n) {
        ChatMessage m = loaded(n);
        m.messageType = MessageType::image;
        m.fileUrl = QStringLiteral("http://127.0.0.1:1/%1.jpg").arg(m.id);
        album.append(m);
    }
    const MessageOptionsActions actions = pane.messageMenus().messageOptionsFor(album.first()).actions;
    ASSERT_TRUE(actions.starAlbum);
    ASSERT_TRUE(actions.downloadAlbum);
    ASSERT_TRUE(actions.deleteAlbumForEveryone);

    actions.starAlbum(album, true);
    test::pumpUntil([this] { return !snackTexts.isEmpty(); }, 2000);
    EXPECT_EQ(albumCalls, (QStringList{"star:m1", "star:m2", "star:m3"}));
    EXPECT_EQ(snackTexts, QStringList{QStringLiteral("Starred 3 images")});

    snackTexts.clear();
    albumCalls.clear();
    actions.downloadAlbum(album);
    test::pumpUntil([this] { return !snackTexts.isEmpty(); }, 2000);
    EXPECT_EQ(albumCalls, (QStringList{"save:m1", "save:m2", "save:m3"}));
    EXPECT_EQ(snackTexts, QStringList{QStringLiteral("Saved 2 of 3")});

    // One question and one summary for the album; no undo per message.
    snackTexts.clear();
    albumCalls.clear();
    actions.deleteAlbumForEveryone(album);
    test::pumpUntil([this] { return !snackTexts.isEmpty(); }, 2000);
    EXPECT_EQ(albumCalls, (QStringList{"delete:m1", "delete:m2", "delete:m3"}));
    EXPECT_EQ(snackTexts, QStringList{QStringLiteral("Deleted 3 for everyone")});
}

} // namespace
} // namespace tolvik
