#include "widgets/chat/actions/failed_send_sheet.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "screens/chat/message_bubble_wiring.h"

#include "support/fixtures/chat_holder_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/panels/panel_route.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

// A failed row of the real chat state, sent again and dropped from its sheet over the stand-in.
class MessageBubbleFailedSendTest : public ChatHolderFixture
{
protected:
    MessageBubble* failedRow(const QString& id, std::shared_ptr<MessageBubbleContext> context)
    {
        const std::optional<ChatMessage> shown = chatHolderRow(messages().state().messages, id);
        EXPECT_TRUE(shown);
        auto* row = new MessageBubble(std::move(context), &host.window);
        row->setLayoutWidth(1000);
        row->bind({*shown});
        row->setGeometry(0, 0, 1000, row->heightForWidth(1000));
        row->show();
        // The text flows the failed mark: it is placed once painted.
        row->repaint();
        return row;
    }

    FailedSendSheet* openSheet(MessageBubble* row)
    {
        EXPECT_FALSE(row->failedMarkRect().isEmpty());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->failedMarkRect().center().toPoint());
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&host.window);
        return routes.isEmpty() ? nullptr : routes.last()->findChild<FailedSendSheet*>();
    }

    test::SnackWindow host{1000, 700};
};

TEST_F(MessageBubbleFailedSendTest, TheSheetExplainsTheRefusalAndSendsAgainOrDrops)
{
    ChatHolderProbe& notifier = signedInHolder();
    auto context = std::make_shared<MessageBubbleContext>();
    context->viewerId = ada.userId;
    wireFailedSends(*context, *scope, &notifier);

    refuseSends(403, Json{{"detail", "you blocked this person; unblock them to send a message"}}, 2);
    const QString again = *test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("again"), MessageType::text));
    const QString dropped = *test::waitForTask(notifier.actions().sends().sendMessage(QStringLiteral("never"), MessageType::text));
    ASSERT_TRUE(test::pumpUntil([&] { return refusals().contains(again) && refusals().contains(dropped); }));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatMessage> row = chatHolderRow(messages().state().messages, dropped);
        return row && row->status == MessageStatus::failed;
    }));

    MessageBubble* row = failedRow(again, context);
    ASSERT_EQ(row->statusMark(), StatusMark::failed);
    FailedSendSheet* sheet = openSheet(row);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->refusalText(), QStringLiteral("You blocked this person. Unblock them to send a message."));
    ASSERT_FALSE(serverIds(roomId).contains(again));
    QTest::mouseClick(sheet->findChild<QWidget*>(QStringLiteral("failed_send_again")), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return serverIds(roomId).contains(again); }));

    MessageBubble* other = failedRow(dropped, context);
    FailedSendSheet* second = openSheet(other);
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second->findChild<QWidget*>(QStringLiteral("failed_send_delete")), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !chatHolderRow(messages().state().messages, dropped); }));
    EXPECT_FALSE(serverIds(roomId).contains(dropped));
    // Dropping worked: nothing to tell.
    EXPECT_FALSE(host.snacks->isShowing());
}

} // namespace
} // namespace tolvik
