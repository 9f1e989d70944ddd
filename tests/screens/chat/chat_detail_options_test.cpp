#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/chat_detail_test_fixture.h"

#include "screens/chat/widgets/message_list_view.h"
#include "widgets/chat/message_bubble.h"
#include "widgets/chat/message_hover_bar.h"
#include "widgets/chat/message_options_sheet.h"
#include "widgets/common/overlay_host.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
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
    QPointer<MessageOptionsSheet> sheet = pane.optionsSheet();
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
    EXPECT_EQ(pane.openMessageOptions(gone, QPoint()), nullptr);
    sheet = pane.openMessageOptions(detailTestMessage(QStringLiteral("r1"), 3), QPoint());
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
        subject.request = pane.messageOptionsFor(row->inputs().message);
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

} // namespace
} // namespace tolvik
