#include "models/sharing/shared_item.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace tolvik {

namespace {

QString sharedItemTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QString sharedItemTestImage(const QTemporaryDir& dir, const QString& name)
{
    QImage pixel(4, 4, QImage::Format_RGB32);
    pixel.fill(Qt::blue);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(pixel.save(path));
    return path;
}

} // namespace

TEST(SharedItemSizes, ComposeAndSendToWordSizesTheirOwnWay)
{
    const struct
    {
        qint64 bytes;
        const char* compose;
        const char* sendTo;
    } cases[] = {
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1023 B"},
        {1024, "1.0 KB", "1 KB"},
        {1536, "1.5 KB", "2 KB"},
        {1048575, "1024.0 KB", "1024 KB"},
        {2500000, "2.4 MB", "2.4 MB"},
        {1073741823, "1024.0 MB", "1024.0 MB"},
        {1073741824, "1.0 GB", "1024.0 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shareComposeHumanSize(c.bytes), QString::fromUtf8(c.compose)) << c.bytes;
        EXPECT_EQ(sendToSizeText(c.bytes), QString::fromUtf8(c.sendTo)) << c.bytes;
    }
}

TEST(SharedItemPreview, SendToTitlesAndSubtitlesByType)
{
    QTemporaryDir dir;
    const QString photo = sharedItemTestImage(dir, QStringLiteral("a.png"));
    const QString other = sharedItemTestImage(dir, QStringLiteral("b.png"));
    const QString gone = dir.filePath(QStringLiteral("gone.png"));
    const struct
    {
        Json item;
        const char* title;
        const char* subtitle;
    } cases[] = {
        // A route without a usable item: present but empty content.
        {emptySharedTextItem(), "", "Text message"},
        {Json::object(), "Text", "Text message"},
        {Json{{"type", "url"}, {"content", "https://tolvik.app"}}, "https://tolvik.app", "https://tolvik.app"},
        {Json{{"type", "url"}}, "Link", "Link"},
        {Json{{"type", "file"}, {"content", "report.pdf"}, {"fileSize", 2500000}}, "report.pdf", "2.4 MB · PDF"},
        // Too long to be an extension: the MIME type's part after "/".
        {Json{{"type", "file"}, {"content", "notes.markdown"}, {"mimeType", "text/markdown"}}, "notes.markdown",
         "MARKDOWN"},
        {Json{{"type", "file"}}, "File", "File"},
        {Json{{"type", "video"}}, "Video", "Video"},
        {Json{{"type", "audio"}, {"mimeType", "audio/mpeg"}}, "Audio", "MPEG"},
        // The file has gone: the image icon, "Photo", size and extension from the item.
        {Json{{"type", "image"}, {"filePath", gone.toStdString()}, {"fileSize", 2048}, {"content", "gone.png"}}, "Photo",
         "2 KB · PNG"},
        {Json{{"type", "multiple"},
              {"items", Json::array({Json{{"type", "image"}, {"filePath", photo.toStdString()}},
                                     Json{{"type", "file"}, {"filePath", "/nowhere/x.pdf"}},
                                     Json{{"type", "image"}, {"filePath", other.toStdString()}}})}},
         "3 items", "Attachments"},
        {Json{{"type", "multiple"}}, "0 items", "Attachments"},
        {Json{{"type", "error"}, {"content", "oops"}}, "oops", "File"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sendToPreviewTitle(c.item), QString::fromUtf8(c.title)) << c.item.dump();
        EXPECT_EQ(sendToPreviewSubtitle(c.item), QString::fromUtf8(c.subtitle)) << c.item.dump();
    }
    // Only images that still exist are shown, in order.
    const Json several{{"type", "multiple"},
                       {"items", Json::array({Json{{"type", "image"}, {"filePath", gone.toStdString()}},
                                              Json{{"type", "image"}, {"filePath", other.toStdString()}},
                                              Json{{"type", "image"}, {"filePath", photo.toStdString()}}})}};
    EXPECT_EQ(sendToImagePaths(several), (QStringList{other, photo}));
    EXPECT_EQ(shareComposeImagePaths(several), (QStringList{gone, other, photo}));
    // A size read from the file when the item has none.
    const QString sized = sharedItemTestFile(dir, QStringLiteral("x.bin"), QByteArray(3000, 'x'));
    EXPECT_EQ(sendToFileSize(Json{{"filePath", sized.toStdString()}}), 3000);
    EXPECT_EQ(sendToFileSize(Json{{"filePath", gone.toStdString()}}), std::nullopt);
}

TEST(SharedItemPreview, ToLineNamesOneTwoOrTheFirstAndHowManyMore)
{
    EXPECT_EQ(sendToSummary({}), QString());
    EXPECT_EQ(sendToSummary({QStringLiteral("Ana")}), QStringLiteral("Ana"));
    EXPECT_EQ(sendToSummary({QStringLiteral("Ana"), QStringLiteral("Ben")}), QStringLiteral("Ana, Ben"));
    EXPECT_EQ(sendToSummary({QStringLiteral("Ana"), QStringLiteral("Ben"), QStringLiteral("Cleo")}),
              QStringLiteral("Ana + 2 more"));
}

TEST(SharedItemCompose, CaptionsAndFileIcons)
{
    for (const char* type : {"image", "video", "file", "multiple", "text", "url"})
        EXPECT_TRUE(shareComposeSupportsCaption(Json{{"type", type}})) << type;
    for (const char* type : {"audio", "error", "other"})
        EXPECT_FALSE(shareComposeSupportsCaption(Json{{"type", type}})) << type;
    EXPECT_TRUE(shareComposeSupportsCaption(Json::object())); // a text item by default

    const struct
    {
        std::optional<QString> mime;
        SharedFileIcon icon;
    } icons[] = {
        {std::nullopt, SharedFileIcon::file},
        {QStringLiteral("audio/ogg"), SharedFileIcon::audio},
        {QStringLiteral("application/pdf"), SharedFileIcon::pdf},
        {QStringLiteral("application/msword"), SharedFileIcon::document},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"), SharedFileIcon::spreadsheet},
        {QStringLiteral("application/vnd.ms-excel"), SharedFileIcon::spreadsheet},
        {QStringLiteral("application/zip"), SharedFileIcon::archive},
        {QStringLiteral("text/plain"), SharedFileIcon::file},
    };
    for (const auto& c : icons)
        EXPECT_EQ(shareComposeFileIcon(c.mime), c.icon) << c.mime.value_or(QStringLiteral("none")).toStdString();
    EXPECT_EQ(shareComposeFileDetail(Json{{"mimeType", "audio/mpeg"}, {"fileSize", 1536}}),
              QStringLiteral("audio/mpeg · 1.5 KB"));
    EXPECT_EQ(shareComposeFileDetail(Json{{"fileSize", 1023}}), QStringLiteral("1023 B"));
}

TEST(SharedItemFromOutside, FilesLinksAndTextBecomeItems)
{
    QTemporaryDir dir;
    const QString photo = sharedItemTestImage(dir, QStringLiteral("beach.png"));
    const QString pdf = sharedItemTestFile(dir, QStringLiteral("report.pdf"), QByteArray("%PDF-1.4\n", 9));

    EXPECT_EQ(sharedItemFromArguments({}), std::nullopt);
    EXPECT_EQ(sharedItemFromArguments({QString()}), std::nullopt);

    const Json image = *sharedItemFromArguments({photo});
    EXPECT_EQ(image.value("type", ""), "image");
    EXPECT_EQ(image.value("content", ""), "beach.png");
    EXPECT_EQ(image.value("filePath", ""), photo.toStdString());
    EXPECT_EQ(image.value("mimeType", ""), "image/png");
    EXPECT_GT(image.value("fileSize", 0), 0);

    const Json both = *sharedItemFromArguments({photo, pdf});
    EXPECT_EQ(both.value("type", ""), "multiple");
    ASSERT_EQ(both["items"].size(), 2u);
    EXPECT_EQ(both["items"][1].value("type", ""), "file");
    EXPECT_EQ(both["items"][1].value("mimeType", ""), "application/pdf");
    EXPECT_EQ(both["items"][1].value("fileSize", 0), 9);

    EXPECT_EQ(*sharedItemFromArguments({QStringLiteral("https://tolvik.app/notes")}),
              (Json{{"type", "url"}, {"content", "https://tolvik.app/notes"}}));
    // Words, or a file that is not there, are text.
    EXPECT_EQ(*sharedItemFromArguments({QStringLiteral("hello"), QStringLiteral("world")}),
              (Json{{"type", "text"}, {"content", "hello world"}}));
    EXPECT_EQ(sharedItemFromArguments({photo, QStringLiteral("/no/such/file.png")})->value("type", ""), "text");
    EXPECT_EQ(sharedItemFromArguments({QStringLiteral("file:///etc/passwd")})->value("type", ""), "text");

    // Relative paths are made whole for the running app; text stays as it is.
    EXPECT_EQ(absoluteShareArguments({QStringLiteral("beach.png"), QStringLiteral("hello"), photo}, dir.path()),
              (QStringList{QDir(dir.path()).absoluteFilePath(QStringLiteral("beach.png")), QStringLiteral("hello"),
                           photo}));
}

} // namespace tolvik
