#include "widgets/chat/file_message_content.h"

#include "core/theme/theme_controller.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/display/clamped_text.h"

#include <gtest/gtest.h>

#include <QLayout>

namespace tolvik {
namespace {

ChatMessage fileMessageContentMessage(const QString& fileName, const QString& url, const QString& content)
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.roomId = QStringLiteral("r1");
    message.messageType = MessageType::file;
    message.fileName = fileName;
    message.fileUrl = url;
    message.fileSize = 2048;
    message.content = content;
    return message;
}

TEST(FileMessageContentTest, LocalPdfPagesAreReadOnlyForTheViewersOwnMessages)
{
    struct Case
    {
        const char* url;
        bool own;
        bool page;
    };
    const Case cases[] = {
        {"file:///tmp/a.pdf", false, false},
        {"/tmp/a.pdf", false, false},
        {"file:///tmp/a.pdf", true, true},
        {"https://files.example/a.pdf", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        MessageContentInput input(fileMessageContentMessage(QStringLiteral("a.pdf"), QString::fromUtf8(c.url), {}),
                                  currentTokens());
        input.isOwn = c.own;
        std::unique_ptr<MessageContentView> view = buildFileMessageContent(input, false);
        std::unique_ptr<QWidget> widget(view->childWidget());
        ASSERT_TRUE(widget);
        auto* card = widget->findChild<FileCard*>();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->thumbnail() != nullptr, c.page);
    }
}

TEST(FileMessageContentTest, NamesAFileWithoutNameFileAndShowsTheCaptionUnderTheCard)
{
    MessageContentInput input(fileMessageContentMessage(QString(), QStringLiteral("https://f.example/x"),
                                                        QStringLiteral("  see page 2 ")),
                              currentTokens());
    std::unique_ptr<MessageContentView> view = buildFileMessageContent(input, true);
    std::unique_ptr<QWidget> widget(view->childWidget());
    widget->resize(300, 400);
    widget->layout()->activate();
    auto* card = widget->findChild<FileCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("File"));
    auto* caption = widget->findChild<ClampedText*>(QStringLiteral("fileMessageCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("see page 2"));
    EXPECT_GT(caption->y(), card->y());
}

} // namespace
} // namespace tolvik
