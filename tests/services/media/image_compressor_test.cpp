#include "services/media/image_compressor.h"

#include "support/wait_for_task.h"
#include "utils/files/temp_files.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace tolvik {
namespace {

// A photo-like image: gradients with grain, which JPEG keeps large at high quality.
QImage compressorGrainy(int width, int height, int grain)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int((seed >> 24) % quint32(grain));
            line[x] = qRgb((x * 255 / width + n) & 255, (y * 255 / height + n) & 255, ((x + y) / 8 + n) & 255);
        }
    }
    return image;
}

QByteArray compressorEncoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// The same JPEG with an Exif orientation of 6 (turn 90 degrees clockwise to show).
QByteArray compressorWithOrientation6(const QByteArray& jpeg)
{
    const QByteArray tiff = QByteArray::fromHex("4d4d002a000000080001011200030000000100060000" "00000000");
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    const int length = int(app1.size()) + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xff));
    return jpeg.left(2) + segment + app1 + jpeg.mid(2);
}

// A bitmap header claiming width x height, padded with `padding` bytes of pixels.
QByteArray compressorBmpHeader(qint32 width, qint32 height, int padding)
{
    QByteArray bytes(54, '\0');
    auto put32 = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, quint32(54 + qint64(width) * height * 3));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    bytes[26] = 1;
    bytes[28] = 24;
    return bytes + QByteArray(padding, '\x7f');
}

QSize compressorSizeOf(const QString& path)
{
    QImageReader reader(path);
    return reader.size();
}

QStringList compressorTemporaryFiles()
{
    QStringList files;
    QDirIterator it(temporaryFilesFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

} // namespace

class ImageCompressorTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString compress(const QString& path, ImageCompressionMode mode = ImageCompressionMode::standard)
    {
        return test::waitForTask(ImageCompressor::compressForChat(path, mode));
    }

    QTemporaryDir dir;
};

TEST_F(ImageCompressorTest, LargePhotosAreScaledToTheModesLongestSide)
{
    const QByteArray photo = compressorEncoded(compressorGrainy(4032, 3024, 16), "jpeg", 95);
    ASSERT_GT(photo.size(), 4 * 1024 * 1024);
    const QString path = write(QStringLiteral("IMG_0001.JPG"), photo);

    struct Case
    {
        ImageCompressionMode mode;
        QSize size;
    };
    for (const Case& c : {Case{ImageCompressionMode::standard, QSize(1600, 1200)}, Case{ImageCompressionMode::hd, QSize(2560, 1920)}}) {
        const QString result = compress(path, c.mode);
        ASSERT_NE(result, path);
        EXPECT_TRUE(QFileInfo(result).fileName().startsWith(QStringLiteral("chat_")));
        EXPECT_TRUE(result.endsWith(QStringLiteral(".jpg")));
        EXPECT_TRUE(result.startsWith(temporaryFilesFolder()));
        EXPECT_EQ(compressorSizeOf(result), c.size);
        EXPECT_EQ(QImageReader(result).format(), "jpeg");
        EXPECT_LT(QFileInfo(result).size(), photo.size());
    }
    // The given file is never changed.
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), photo);

    // A portrait is bounded by its height.
    const QByteArray portrait = compressorEncoded(compressorGrainy(1200, 2400, 32), "jpeg", 95);
    ASSERT_GT(portrait.size(), ImageCompressor::kMinBytes);
    EXPECT_EQ(compressorSizeOf(compress(write(QStringLiteral("tall.jpg"), portrait))), QSize(800, 1600));
}

TEST_F(ImageCompressorTest, TurnedPhotosComeOutUpright)
{
    // Stored landscape, shown portrait: the JPEG written carries no orientation, so the pixels turn.
    const QByteArray photo = compressorWithOrientation6(compressorEncoded(compressorGrainy(4032, 3024, 16), "jpeg", 95));
    const QString result = compress(write(QStringLiteral("turned.jpg"), photo));
    EXPECT_EQ(compressorSizeOf(result), QSize(1200, 1600));
}

TEST_F(ImageCompressorTest, ReencodingIsKeptOnlyWhenSmaller)
{
    // Grainy colour: the JPEG is far smaller, at the same size.
    const QByteArray grainy = compressorEncoded(compressorGrainy(1000, 800, 64), "png");
    ASSERT_GT(grainy.size(), ImageCompressor::kMinBytes);
    const QString smaller = compress(write(QStringLiteral("shot.png"), grainy));
    ASSERT_NE(smaller, dir.filePath(QStringLiteral("shot.png")));
    EXPECT_EQ(compressorSizeOf(smaller), QSize(1000, 800));
    EXPECT_EQ(QImageReader(smaller).format(), "jpeg");

    // Sixteen colours in noise: PNG wins, and the JPEG made on the way is gone.
    QImage palette(1600, 1600, QImage::Format_Indexed8);
    palette.setColorCount(16);
    for (int i = 0; i < 16; ++i)
        palette.setColor(i, qRgb(i * 16, 255 - i * 16, (i * 77) & 255));
    quint32 seed = 1;
    for (int y = 0; y < palette.height(); ++y) {
        uchar* line = palette.scanLine(y);
        for (int x = 0; x < palette.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = uchar((seed >> 24) % 16);
        }
    }
    const QByteArray indexed = compressorEncoded(palette, "png");
    ASSERT_GT(indexed.size(), ImageCompressor::kMinBytes);
    const QStringList before = compressorTemporaryFiles();
    const QString path = write(QStringLiteral("pattern.png"), indexed);
    EXPECT_EQ(compress(path), path);
    EXPECT_EQ(compressorTemporaryFiles(), before);
}

TEST_F(ImageCompressorTest, FilesThatStayAsTheyAre)
{
    const QByteArray bigJpeg = compressorEncoded(compressorGrainy(2000, 1500, 64), "jpeg", 95);
    ASSERT_GT(bigJpeg.size(), ImageCompressor::kMinBytes);
    const QByteArray smallJpeg = compressorEncoded(compressorGrainy(4000, 3000, 2), "jpeg", 40);
    ASSERT_LT(smallJpeg.size(), ImageCompressor::kMinBytes);
    QByteArray corrupt(2 * 1024 * 1024, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(corrupt.data()), corrupt.size() / 4);

    // A large image under a kept extension would otherwise be re-encoded.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("small.jpg"), smallJpeg},
        {QStringLiteral("anim.gif"), bigJpeg},
        {QStringLiteral("drawing.SVG"), bigJpeg},
        {QStringLiteral("photo.webp"), bigJpeg},
        {QStringLiteral("corrupt.jpg"), corrupt},
        {QStringLiteral("huge.bmp"), compressorBmpHeader(10000, 6000, 2 * 1024 * 1024)},
    };
    const QStringList before = compressorTemporaryFiles();
    for (const auto& [name, bytes] : cases) {
        const QString path = write(name, bytes);
        for (ImageCompressionMode mode : {ImageCompressionMode::standard, ImageCompressionMode::hd})
            EXPECT_EQ(compress(path, mode), path) << name.toStdString();
    }
    EXPECT_EQ(compress(dir.filePath(QStringLiteral("missing.jpg"))), dir.filePath(QStringLiteral("missing.jpg")));
    EXPECT_EQ(compressorTemporaryFiles(), before);
}

TEST(ImageCompressorRules, DecodeCapReadsOnlyTheHeader)
{
    // Headers alone, far shorter than their pixels: the size comes without decoding.
    EXPECT_TRUE(ImageCompressor::exceedsDecodeCap(compressorBmpHeader(10000, 6000, 16)));
    EXPECT_FALSE(ImageCompressor::exceedsDecodeCap(compressorBmpHeader(7000, 7000, 16)));
    // A known kind whose header cannot be read, and bytes of no known kind.
    EXPECT_TRUE(ImageCompressor::exceedsDecodeCap(QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(64, 'x')));
    EXPECT_FALSE(ImageCompressor::exceedsDecodeCap(QByteArray(64, 'x')));

    const QImage wide(300, 100, QImage::Format_RGB32);
    EXPECT_EQ(ImageCompressor::resizeForChat(wide, 150).size(), QSize(150, 50));
    const QImage square(300, 300, QImage::Format_RGB32);
    EXPECT_EQ(ImageCompressor::resizeForChat(square, 100).size(), QSize(100, 100));
    const QImage tall(100, 301, QImage::Format_RGB32);
    EXPECT_EQ(ImageCompressor::resizeForChat(tall, 150).size(), QSize(50, 150));
}

} // namespace tolvik
