#include "widgets/chat/media/file_message_content.h"

#include "core/theme/theme_controller.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/display/clamped_text.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QTest>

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


// A card as a person sees it: the content's widget styled (as shown in its row), laid out and painted.
QImage fileMessageContentImage(MessageContentView& view)
{
    QWidget* widget = view.childWidget();
    widget->ensurePolished();
    const QSize size = view.layout(300);
    widget->resize(size);
    widget->layout()->activate();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

MessageContentInput fileMessageContentInput(const QString& fileName, const QString& url, const QString& content,
                                            qint64 size, bool own)
{
    ChatMessage message = fileMessageContentMessage(fileName, url, content);
    message.fileSize = size;
    MessageContentInput input(message, currentTokens());
    input.isOwn = own;
    if (own)
        input.state.ownTextColor = QColor(Qt::white);
    input.actions.openFileInDocuments = [](const ChatMessage&, bool, bool) {};
    input.actions.fileSaveControl = [](const ChatMessage& m, const QColor&) -> QWidget* {
        auto* control = new QWidget;
        control->setObjectName(QStringLiteral("fileSaveControl"));
        control->setProperty("messageFile", m.fileName.value_or(QString()));
        control->setFixedSize(24, 24);
        return control;
    };
    return input;
}

// A recycled row's file content shows the next file in its own widgets: the new
// name, size, kind, ink, tap and save control, exactly as a new content would.
TEST(FileMessageContentTest, ARecycledCardShowsTheNextFileAsANewCardWould)
{
    struct Step
    {
        const char* name;
        const char* url;
        qint64 size;
        bool own;
    };
    const Step steps[] = {
        {"plan.docx", "https://f.example/plan", 2048, false},
        {"budget.xlsx", "https://f.example/budget", 5 * 1024 * 1024, false},
        {"notes.txt", "", 12, false},
        {"photo.png", "https://f.example/photo", 4096, true},
        {"archive.zip", "https://f.example/a", 300, false},
    };
    QWidget row;
    QStringList opened;
    std::unique_ptr<MessageContentView> view =
        buildFileMessageContent(fileMessageContentInput(QStringLiteral("first.pdf"), {}, {}, 1, false), false);
    view->childWidget()->setParent(&row);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        MessageContentInput input =
            fileMessageContentInput(QString::fromUtf8(step.name), QString::fromUtf8(step.url), {}, step.size, step.own);
        input.actions.openFileInDocuments = [&opened](const ChatMessage& m, bool, bool) {
            opened.append(m.fileName.value_or(QString()));
        };
        MessageContentView* before = view.get();
        std::unique_ptr<MessageContentView> previous = std::move(view);
        view = buildFileMessageContent(input, false, &previous);
        ASSERT_EQ(view.get(), before);
        EXPECT_FALSE(previous);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        auto* card = view->childWidget()->findChild<FileCard*>();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->accessibleName(), QString::fromUtf8(step.name));
        EXPECT_EQ(card->findChild<ClampedText*>(QStringLiteral("fileCardName"))->text(), QString::fromUtf8(step.name));
        EXPECT_EQ(card->findChild<ClampedText*>(QStringLiteral("fileCardDetails"))->text(),
                  FileCard::detailsLine(QString::fromUtf8(step.name), step.size, std::nullopt));
        const bool hasFile = *step.url != 0;
        EXPECT_EQ(card->tappable(), hasFile);
        // A tap opens the file shown now, not the one the card was made for.
        opened.clear();
        view->layout(300);
        view->childWidget()->layout()->activate();
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(opened, hasFile ? QStringList{QString::fromUtf8(step.name)} : QStringList());
        const QList<QWidget*> controls = card->findChildren<QWidget*>(QStringLiteral("fileSaveControl"));
        ASSERT_EQ(controls.size(), hasFile && !step.own ? 1 : 0);
        if (!controls.isEmpty()) {
            EXPECT_EQ(controls.first()->property("messageFile").toString(), QString::fromUtf8(step.name));
        }

        QWidget freshRow;
        std::unique_ptr<MessageContentView> fresh = buildFileMessageContent(input, false);
        fresh->childWidget()->setParent(&freshRow);
        EXPECT_EQ(view->layout(300), fresh->layout(300));
        EXPECT_TRUE(fileMessageContentImage(*view) == fileMessageContentImage(*fresh));
    }
}

// A caption, its absence and a PDF page header are different forms: a new content is built
// and the old one is left whole for its row to drop.
TEST(FileMessageContentTest, AnotherFormIsBuiltAnew)
{
    struct Case
    {
        const char* name;
        const char* firstName;
        const char* firstUrl;
        bool firstCaption;
        const char* nextName;
        const char* nextUrl;
        bool nextCaption;
        bool reused;
    };
    const Case cases[] = {
        {"caption to caption", "a.docx", "https://f.example/a", true, "b.docx", "https://f.example/b", true, true},
        {"caption to none", "a.docx", "https://f.example/a", true, "b.docx", "https://f.example/b", false, false},
        {"none to caption", "a.docx", "https://f.example/a", false, "b.docx", "https://f.example/b", true, false},
        {"to a PDF page", "a.docx", "https://f.example/a", false, "b.pdf", "https://f.example/b", false, false},
        {"from a PDF page", "a.pdf", "https://f.example/a", false, "b.docx", "https://f.example/b", false, false},
        {"PDF without address", "a.pdf", "", false, "b.pdf", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        std::unique_ptr<MessageContentView> previous = buildFileMessageContent(
            fileMessageContentInput(QString::fromUtf8(c.firstName), QString::fromUtf8(c.firstUrl),
                                    QStringLiteral("first caption"), 10, true),
            c.firstCaption);
        previous->childWidget()->setParent(&row);
        MessageContentView* first = previous.get();
        const MessageContentInput next = fileMessageContentInput(
            QString::fromUtf8(c.nextName), QString::fromUtf8(c.nextUrl), QStringLiteral("second caption"), 20, true);
        std::unique_ptr<MessageContentView> view = buildFileMessageContent(next, c.nextCaption, &previous);
        EXPECT_EQ(view.get() == first, c.reused);
        if (!c.reused) {
            ASSERT_TRUE(previous);
            std::unique_ptr<QWidget> built(view->childWidget());
            EXPECT_EQ(previous->childWidget()->findChild<FileCard*>()->accessibleName(), QString::fromUtf8(c.firstName));
            EXPECT_EQ(view->childWidget()->findChild<FileCard*>()->accessibleName(), QString::fromUtf8(c.nextName));
            continue;
        }
        auto* caption = view->childWidget()->findChild<ClampedText*>(QStringLiteral("fileMessageCaption"));
        EXPECT_EQ(caption != nullptr, c.nextCaption);
        if (caption) {
            EXPECT_EQ(caption->text(), QStringLiteral("second caption"));
        }
        EXPECT_EQ(view->childWidget()->findChild<FileCard*>()->accessibleName(), QString::fromUtf8(c.nextName));
    }
}

} // namespace
} // namespace tolvik
