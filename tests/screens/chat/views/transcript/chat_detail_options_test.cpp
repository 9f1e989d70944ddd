#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/chat_detail_test_fixture.h"

#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/chat/actions/message_info_sheet.h"
#include "widgets/chat/actions/message_options_sheet.h"
#include "widgets/chat/actions/message_reaction_chips.h"
#include "widgets/chat/actions/message_reactions_sheet.h"
#include "widgets/panels/panel_route.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "widgets/common/overlay_host.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

namespace tolvik {
namespace {

// Closed sheets are deleted later; outside a running event loop that is done here.
void settleRoomOptionSheets()
{
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ChatDetailOptionsTest : public ChatDetailScreenTest
{
protected:
    ChatDetailScreen& openRoom()
    {
        set([](DetailTestInputs& in) {
            in.selected = detailTestRoom("r1");
            in.messages = MessageList{{detailTestMessage(QStringLiteral("r1"), 1), detailTestMessage(QStringLiteral("r1"), 2, "me"),
                                       detailTestMessage(QStringLiteral("r1"), 3)}};
        });
        ChatDetailScreen& pane = makeScreen();
        new OverlayHost(&pane);
        settleRoomOptionSheets();
        return pane;
    }
    MessageBubble* rowOf(ChatDetailScreen& pane, const QString& id)
    {
        MessageBubble* found = nullptr;
        test::pumpUntil(
            [&] {
                for (MessageBubble* b : pane.findChildren<MessageBubble*>())
                    if (b->isVisible() && b->inputs().message.id == id)
                        found = b;
                return found != nullptr;
            },
            2000);
        return found;
    }
};

TEST_F(ChatDetailOptionsTest, RightClickOnARowOpensTheSheetAndItClosesWhenTheRowLeaves)
{
    ChatDetailScreen& pane = openRoom();
    MessageBubble* row = rowOf(pane, QStringLiteral("m2"));
    ASSERT_NE(row, nullptr);
    QTest::mousePress(row, Qt::RightButton, {}, QPoint(row->width() - 40, 10));
    QTest::mouseRelease(row, Qt::RightButton, {}, QPoint(row->width() - 40, 10));
    settleRoomOptionSheets();
    QPointer<MessageOptionsSheet> sheet = pane.messageMenus().optionsSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->messageId(), QStringLiteral("m2"));
    // The viewer's own message: Edit and the right-hand place.
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("messageOption:Edit")), nullptr);
    EXPECT_EQ(sheet->card()->x(), int(pane.width() - kMessageOptionsWidth - 16));
    // The room's share of a text message is offered.
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("messageOption:Share")), nullptr);

    // Another row's message changing leaves it open; its own leaving closes it.
    set([](DetailTestInputs& in) { in.messages.items[2].content = QStringLiteral("changed"); });
    EXPECT_TRUE(sheet);
    set([](DetailTestInputs& in) { in.messages.items.removeAt(1); });
    settleRoomOptionSheets();
    EXPECT_TRUE(sheet.isNull());

    // A deleted message opens nothing, and neither does one deleted while open.
    ChatMessage gone = detailTestMessage(QStringLiteral("r1"), 3);
    gone.isDeleted = true;
    EXPECT_EQ(pane.messageMenus().openMessageOptions(gone, QPoint()), nullptr);
    sheet = pane.messageMenus().openMessageOptions(detailTestMessage(QStringLiteral("r1"), 3), QPoint());
    ASSERT_TRUE(sheet);
    set([](DetailTestInputs& in) { in.messages.items[1].isDeleted = true; });
    settleRoomOptionSheets();
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(ChatDetailOptionsTest, HoveredRowsGetTheRoomsActionsInTheHoverBar)
{
    ChatDetailScreen& pane = openRoom();
    pane.resize(1000, 700);
    for (const char* id : {"m1", "m2"}) {
        SCOPED_TRACE(id);
        MessageBubble* row = rowOf(pane, QString::fromLatin1(id));
        ASSERT_NE(row, nullptr);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(row, &enter);
        ASSERT_NE(row->hoverBar(), nullptr);
        // The sheet's action set: the viewer's own text is editable, someone else's is not.
        EXPECT_EQ(row->hoverBar()->button(QStringLiteral("Edit")) != nullptr, QLatin1String(id) == QLatin1String("m2"));
        MessageHoverSubject subject;
        subject.request = pane.messageMenus().messageOptionsFor(row->inputs().message);
        QStringList labels;
        for (const MessageHoverMenuItem& item : messageHoverMenuRows(subject))
            labels.append(item.label);
        EXPECT_TRUE(labels.contains(QStringLiteral("Copy text")));
        EXPECT_TRUE(labels.contains(QStringLiteral("Share")));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        settleRoomOptionSheets();
        EXPECT_EQ(row->hoverBar(), nullptr);
    }
}

TEST_F(ChatDetailOptionsTest, SendExternallyIsOfferedOnceAndAsksTheComposer)
{
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.selected->hasExternalParticipants = true;
        in.selected->participantIds = {QStringLiteral("me"), QStringLiteral("guest")};
        ChatParticipant me;
        me.id = QStringLiteral("me");
        me.name = QStringLiteral("Me");
        ChatParticipant guest;
        guest.id = QStringLiteral("guest");
        guest.membershipClass = QStringLiteral("external");
        in.participants = {me, guest};
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r1"), 1), detailTestMessage(QStringLiteral("r1"), 2)}};
    });
    ChatDetailScreen& pane = makeScreen();
    new OverlayHost(&pane);
    settleRoomOptionSheets();
    const ChatMessage first = detailTestMessage(QStringLiteral("r1"), 1);
    QPointer<MessageOptionsSheet> sheet = pane.messageMenus().openMessageOptions(first, QPoint());
    ASSERT_TRUE(sheet);
    auto* row = sheet->findChild<QWidget*>(QStringLiteral("messageOption:Send externally"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    settleRoomOptionSheets();
    EXPECT_TRUE(sheet.isNull());
    const std::optional<ExternalComposeRequest> asked = scope->read(externalComposeRequestProvider).state();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->sourceMessageId, QStringLiteral("m1"));
    EXPECT_EQ(asked->roomId, QStringLiteral("r1"));

    // Its external twin arrives: the offer is gone, while the other message keeps it.
    set([](DetailTestInputs& in) {
        ChatMessage twin = detailTestMessage(QStringLiteral("r1"), 3, "me");
        twin.audience = QStringLiteral("external");
        twin.sourceInternalMessageId = QStringLiteral("m1");
        in.messages.items.append(twin);
    });
    sheet = pane.messageMenus().openMessageOptions(first, QPoint());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("messageOption:Send externally")), nullptr);
    sheet = pane.messageMenus().openMessageOptions(detailTestMessage(QStringLiteral("r1"), 2), QPoint());
    ASSERT_TRUE(sheet);
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("messageOption:Send externally")), nullptr);

    // A viewer outside the workspace is never offered it.
    set([](DetailTestInputs& in) { in.participants[0].membershipClass = QStringLiteral("external"); });
    sheet = pane.messageMenus().openMessageOptions(detailTestMessage(QStringLiteral("r1"), 2), QPoint());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("messageOption:Send externally")), nullptr);
}

TEST_F(ChatDetailOptionsTest, ReadOnlyRoomsShowReactionsThatOpenTheSheetAndInfoOpensReceipts)
{
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.selected->leftAt = Instant::fromSeconds(1'717'100'000);
        ChatMessage liked = detailTestMessage(QStringLiteral("r1"), 1);
        liked.reactions.insert(QStringLiteral("👍"), {QStringLiteral("me"), QStringLiteral("bob")});
        in.messages = MessageList{{liked, detailTestMessage(QStringLiteral("r1"), 2, "me")}};
    });
    ChatDetailScreen& pane = makeScreen();
    new OverlayHost(&pane);
    settleRoomOptionSheets();
    EXPECT_TRUE(pane.messageList()->bubbleContext().reactionsReadOnly);
    MessageBubble* row = rowOf(pane, QStringLiteral("m1"));
    ASSERT_NE(row, nullptr);
    // A tap on the viewer's own chip opens who reacted instead of taking the reaction back.
    MessageReactionChips* chips = row->reactionChips();
    ASSERT_NE(chips, nullptr);
    QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRects(chips->width()).at(0).center().toPoint());
    settleRoomOptionSheets();
    EXPECT_EQ(rowOf(pane, QStringLiteral("m1"))->inputs().message.reactions.value(QStringLiteral("👍")).size(), 2);
    QList<PanelRoute*> routes = PanelRoute::openRoutes(&pane);
    ASSERT_EQ(routes.size(), 1);
    auto* reactions = routes.first()->content()->findChild<MessageReactionsSheet*>();
    ASSERT_NE(reactions, nullptr);
    EXPECT_EQ(reactions->title(), QStringLiteral("2 reactions"));
    routes.first()->dismiss();
    settleRoomOptionSheets();

    // "Info" on the viewer's own message opens the receipts sheet.
    QPointer<MessageOptionsSheet> sheet = pane.messageMenus().openMessageOptions(detailTestMessage(QStringLiteral("r1"), 2, "me"), QPoint());
    ASSERT_TRUE(sheet);
    auto* info = sheet->findChild<QWidget*>(QStringLiteral("messageOption:Info"));
    ASSERT_NE(info, nullptr);
    QTest::mouseClick(info, Qt::LeftButton);
    settleRoomOptionSheets();
    routes = PanelRoute::openRoutes(&pane);
    ASSERT_EQ(routes.size(), 1);
    EXPECT_NE(routes.first()->content()->findChild<MessageInfoSheet*>(), nullptr);
    routes.first()->dismiss();
    settleRoomOptionSheets();
}

TEST_F(ChatDetailOptionsTest, MoreOverAPictureOpensTheSheetForThatMessage)
{
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        ChatMessage picture = detailTestMessage(QStringLiteral("r1"), 1);
        picture.messageType = MessageType::image;
        picture.content = QStringLiteral("📷 Image");
        picture.fileUrl = QStringLiteral("http://127.0.0.1:1/p.jpg");
        in.messages = MessageList{{picture, detailTestMessage(QStringLiteral("r1"), 2, "me")}};
    });
    ChatDetailScreen& pane = makeScreen();
    new OverlayHost(&pane);
    pane.resize(1000, 700);
    settleRoomOptionSheets();
    MessageBubble* row = rowOf(pane, QStringLiteral("m1"));
    ASSERT_NE(row, nullptr);
    const QRectF image = row->singleImageRect();
    ASSERT_FALSE(image.isEmpty());
    QMouseEvent move(QEvent::MouseMove, image.center(), row->mapToGlobal(image.center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(row, &move);
    ASSERT_NE(row->imageMoreButton(), nullptr);
    QTest::mouseClick(row->imageMoreButton(), Qt::LeftButton, {}, QPoint(16, 16));
    settleRoomOptionSheets();
    QPointer<MessageOptionsSheet> sheet = pane.messageMenus().optionsSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->messageId(), QStringLiteral("m1"));
    // Someone else's picture with its file: saving and the viewer are offered, editing is not.
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("messageOption:Save to Downloads")), nullptr);
    EXPECT_NE(sheet->findChild<QWidget*>(QStringLiteral("messageOption:Open in fullscreen")), nullptr);
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("messageOption:Edit")), nullptr);
    sheet->close();
    settleRoomOptionSheets();
}

} // namespace
} // namespace tolvik
