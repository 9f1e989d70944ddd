#include "screens/chat/message_editing.h"
#include "screens/chat/room_composer_area.h"
#include "screens/chat/room_message_menus.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "providers/chat/composer/composer_reply_target.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "utils/json/json.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage editingMedia(MessageType type, const QString& content, std::optional<QString> fileUrl,
                         std::optional<QString> fileName = std::nullopt)
{
    ChatMessage message = detailTestMessage(QStringLiteral("r1"), 1, "me");
    message.messageType = type;
    message.content = content;
    message.fileUrl = std::move(fileUrl);
    message.fileName = std::move(fileName);
    message.fileSize = 2048;
    return message;
}

TEST(MessageEditingRules, CaptionsOpenWithoutPlaceholdersAndSaveThePlaceholderOfTheTypeWhenEmptied)
{
    const QString url = QStringLiteral("http://127.0.0.1:1/x");
    const struct
    {
        MessageType type;
        QString content;
        QString initial;
        QString kind;
        QString emptied;
    } cases[] = {
        {MessageType::image, QStringLiteral("📷 Image"), QString(), QStringLiteral("image"), QStringLiteral("📷 Image")},
        {MessageType::image, QStringLiteral("  🎥 Video "), QString(), QStringLiteral("image"), QStringLiteral("📷 Image")},
        {MessageType::video, QStringLiteral("Our demo"), QStringLiteral("Our demo"), QStringLiteral("video"),
         QStringLiteral("🎥 Video")},
        // A voice note is a file to the caption editor, with the document placeholder.
        {MessageType::audio, QStringLiteral("📄 Document"), QString(), QStringLiteral("file"), QStringLiteral("📄 Document")},
        {MessageType::file, QStringLiteral("Q3 numbers"), QStringLiteral("Q3 numbers"), QStringLiteral("file"),
         QStringLiteral("📄 Document")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        const ChatMessage message = editingMedia(c.type, c.content, url);
        EXPECT_TRUE(isCaptionEditedMessage(message));
        EXPECT_EQ(captionEditInitialText(message), c.initial);
        const PreviewAttachment attachment = captionEditAttachment(message);
        EXPECT_EQ(attachment.kind, c.kind);
        EXPECT_EQ(attachment.id, message.id);
        EXPECT_EQ(attachment.sourceMessageId, std::optional<QString>(message.id));
        EXPECT_EQ(attachment.localFilePath, std::nullopt);
        EXPECT_EQ(attachment.fileName, QStringLiteral("attachment"));
        EXPECT_EQ(attachment.fileSize, 2048);
        EXPECT_EQ(attachment.qualityMode, QStringLiteral("standard"));
        EXPECT_EQ(captionToSave(message, {{message.id, QStringLiteral("   ")}}), c.emptied);
        EXPECT_EQ(captionToSave(message, {}), c.emptied);
        EXPECT_EQ(captionToSave(message, {{message.id, QStringLiteral(" New words ")}}), QStringLiteral("New words"));
    }
    // Without a file, media are edited as text; text never goes to the caption editor.
    EXPECT_FALSE(isCaptionEditedMessage(editingMedia(MessageType::file, QStringLiteral("x"), std::nullopt)));
    EXPECT_FALSE(isCaptionEditedMessage(editingMedia(MessageType::image, QStringLiteral("x"), QString())));
    EXPECT_FALSE(isCaptionEditedMessage(editingMedia(MessageType::text, QStringLiteral("x"), url)));
}

TEST(MessageEditingRules, VideoNotesAndFileNamesCarryIntoThePreviewAttachment)
{
    ChatMessage note = editingMedia(MessageType::video, QString(), QStringLiteral("http://127.0.0.1:1/n.mp4"),
                                    QStringLiteral("note.mp4"));
    note.aiContext = Json{{"is_video_note", true}};
    EXPECT_TRUE(captionEditAttachment(note).isVideoNote);
    EXPECT_EQ(captionEditAttachment(note).fileName, QStringLiteral("note.mp4"));
    note.aiContext = Json{{"is_video_note", "true"}};
    EXPECT_FALSE(captionEditAttachment(note).isVideoNote);

    const PreviewAttachment hd = captionEditAttachment(note).copyWith(QStringLiteral("/tmp/n.mp4"), QStringLiteral("hd"));
    EXPECT_EQ(hd.localFilePath, std::optional<QString>(QStringLiteral("/tmp/n.mp4")));
    EXPECT_EQ(hd.qualityMode, QStringLiteral("hd"));
    EXPECT_EQ(hd.copyWith(std::nullopt).qualityMode, QStringLiteral("hd"));
}

class ChatDetailEditingTest : public ChatDetailScreenTest
{
protected:
    ChatDetailScreen& openWith(QList<ChatMessage> messages, ChatRoom room = detailTestRoom("r1"))
    {
        set([&](DetailTestInputs& in) {
            in.selected = room;
            in.messages = MessageList{messages};
        });
        ChatDetailEnv env;
        env.reportViewedRoom = [](const std::optional<QString>&) {};
        env.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        env.composerDeps = MessageInputState::Deps{};
        env.notice = [this](const QString& text, int) { notices.append(text); };
        env.openCaptionEditor = [this](CaptionEditRequest request) { captionRequests.append(request); };
        screen = std::make_unique<ChatDetailScreen>(*scope, std::move(env));
        screen->resize(700, 800);
        screen->show();
        test::drainEvents();
        return *screen;
    }
    QList<CaptionEditRequest> captionRequests;
};

TEST_F(ChatDetailEditingTest, APhotoCaptionedWithThePlaceholderOpensTheCaptionEditorEmpty)
{
    const ChatMessage photo =
        editingMedia(MessageType::image, QStringLiteral("📷 Image"), QStringLiteral("http://127.0.0.1:1/a.jpg"),
                     QStringLiteral("a.jpg"));
    const ChatMessage answered = detailTestMessage(QStringLiteral("r1"), 9);
    ChatDetailScreen& pane = openWith({answered, photo});
    pane.composerArea().replyTarget()->setReplyingTo(answered);
    pane.messageMenus().showEditMessageDialog(photo);
    ASSERT_EQ(captionRequests.size(), 1);
    EXPECT_EQ(captionRequests[0].initialCaption, QString());
    EXPECT_EQ(captionRequests[0].attachment.kind, QStringLiteral("image"));
    EXPECT_EQ(captionRequests[0].attachment.fileName, QStringLiteral("a.jpg"));
    // The caption editor leaves the composer and the rows alone.
    EXPECT_EQ(pane.composer()->input()->replyToMessageId(), std::optional<QString>(answered.id));
    EXPECT_EQ(pane.messageList()->editTarget(), std::nullopt);
}

TEST_F(ChatDetailEditingTest, EditingATextMessageDropsTheReplyTargetAndEditsTheRowInPlace)
{
    ChatMessage own = detailTestMessage(QStringLiteral("r1"), 2, "me");
    const ChatMessage answered = detailTestMessage(QStringLiteral("r1"), 1);
    ChatDetailScreen& pane = openWith({answered, own});
    pane.composerArea().replyTarget()->setReplyingTo(answered);
    ASSERT_EQ(pane.composer()->input()->replyToMessageId(), std::optional<QString>(answered.id));
    pane.messageMenus().showEditMessageDialog(own);
    EXPECT_TRUE(captionRequests.isEmpty());
    EXPECT_EQ(pane.composer()->input()->replyToMessageId(), std::nullopt);
    EXPECT_EQ(pane.composerArea().replyTarget()->replyTarget(), std::nullopt);
    EXPECT_EQ(pane.messageList()->editTarget(), std::optional<QString>(QStringLiteral("m2")));
}

TEST_F(ChatDetailEditingTest, ACaptionSaveWithoutTheChatStateShowsTheRetryNoticeAndAnswersFalse)
{
    ChatDetailScreen& pane = openWith({detailTestMessage(QStringLiteral("r1"), 1)});
    auto* overlays = new OverlayHost(&pane);
    auto* snacks = new SnackBarHost(overlays);
    Q_UNUSED(snacks);
    const bool saved = test::waitForTask(saveMessageEdit(QPointer<QWidget>(&pane), nullptr, QStringLiteral("m1"),
                                                         QStringLiteral("📷 Image")));
    EXPECT_FALSE(saved);
    SnackBarHost* host = SnackBarHost::forWidget(&pane);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(test::pumpUntil([host] { return host->isShowing(); }, 2000));
    EXPECT_EQ(host->currentText(), QStringLiteral("Couldn't save your edit. Please try again."));
}

TEST_F(ChatDetailEditingTest, AQuoteMissingFromAThreadAsksItsParentRoomForTheJump)
{
    ChatRoom parent = detailTestRoom("root");
    ChatRoom thread = detailTestRoom("t1");
    thread.parentRoomId = parent.id;
    thread.sourceMessageId = QStringLiteral("src");
    ChatMessage loaded = detailTestMessage(QStringLiteral("t1"), 1);
    ChatDetailScreen& pane = openWith({loaded}, thread);

    // Loaded here: nothing is asked of another room.
    pane.messageMenus().openQuoted(thread, QStringLiteral("m1"));
    EXPECT_EQ(root.read(jumpToMessageProvider).state(), std::nullopt);
    // Not loaded: the jump goes to the room that holds the anchor (its parent here).
    root.read(roomsNotifierProvider).setRooms({parent});
    pane.messageMenus().openQuoted(thread, QStringLiteral("old"));
    const std::optional<JumpToMessageTarget> asked = root.read(jumpToMessageProvider).state();
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->roomId, QStringLiteral("root"));
    EXPECT_EQ(asked->messageId, QStringLiteral("old"));
    test::drainEvents();
}

} // namespace
} // namespace tolvik
