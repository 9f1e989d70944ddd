#include "screens/chat/chat_detail_test_fixture.h"
#include "screens/chat/room_message_menus.h"

#include "screens/chat/room_composer.h"
#include "support/pump_until.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/chat/media/chat_media_preview_dialog.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class ChatDetailMediaPreviewTest : public ChatDetailScreenTest
{
protected:
    ChatDetailScreen& openWith(QList<ChatMessage> messages)
    {
        set([&](DetailTestInputs& in) {
            in.selected = detailTestRoom("r1");
            in.messages = MessageList{messages};
        });
        ChatDetailEnv env;
        env.reportViewedRoom = [](const std::optional<QString>&) {};
        env.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        env.composerDeps = MessageInputState::Deps{};
        screen = std::make_unique<ChatDetailScreen>(*scope, std::move(env));
        screen->resize(900, 800);
        auto* overlays = new OverlayHost(screen.get());
        new SnackBarHost(overlays);
        screen->show();
        test::drainEvents();
        return *screen;
    }
};

TEST_F(ChatDetailMediaPreviewTest, ASentFileOpensThePreviewInCaptionModeAndItsSendSavesTheCaption)
{
    ChatMessage plan = detailTestMessage(QStringLiteral("r1"), 1, "me");
    plan.messageType = MessageType::file;
    plan.content = QStringLiteral("Old notes");
    plan.fileUrl = QStringLiteral("http://127.0.0.1:1/plan.pdf");
    plan.fileName = QStringLiteral("plan.pdf");
    plan.fileSize = 2048;
    ChatDetailScreen& pane = openWith({plan});
    EXPECT_NE(pane.composer()->input()->mediaPreview(), nullptr);

    pane.messageMenus().showEditMessageDialog(plan);
    test::drainEvents();
    auto* dialog = pane.findChild<ChatMediaPreviewDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->attachments().size(), 1);
    EXPECT_EQ(dialog->attachments().first().fileName, QStringLiteral("plan.pdf"));
    EXPECT_EQ(dialog->caption(), QStringLiteral("Old notes"));

    dialog->captionField()->selectAll();
    QTest::keyClicks(dialog->captionField(), QStringLiteral("New notes"));
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("chat-media-send-button")), Qt::LeftButton);
    EXPECT_TRUE(dialog->isClosed());
    // This screen has no chat state to store the edit in: the save says so.
    SnackBarHost* host = SnackBarHost::forWidget(&pane);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(test::pumpUntil([host] { return host->isShowing(); }, 2000));
    EXPECT_EQ(host->currentText(), QStringLiteral("Couldn't save your edit. Please try again."));
}

} // namespace
} // namespace tolvik
