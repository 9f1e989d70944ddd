#include "services/media/image_compressor.h"

#include "utils/async/cpu_pool.h"
#include "utils/files/temp_files.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace tolvik {
namespace {

// Decoding 50 megapixels at four bytes each must fit (Qt's default is 256 MiB).
constexpr int kImageCompressorAllocationMiB = 512;

void imageCompressorPrepare(QImageReader& reader)
{
    // Pixels come out upright: the JPEG written later carries no orientation tag.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kImageCompressorAllocationMiB);
}

QImage imageCompressorDecode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    imageCompressorPrepare(reader);
    return reader.read();
}

QByteArray imageCompressorEncode(QImage image, int quality)
{
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: show it over white rather than black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = std::move(flat);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return out;
}

bool imageCompressorKeepsExtension(const QString& path)
{
    // Animations and vector images stay as they are.
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("gif") || extension == QLatin1String("svg") || extension == QLatin1String("webp");
}

} // namespace

int ImageCompressor::longestSideFor(ImageCompressionMode mode)
{
    return mode == ImageCompressionMode::hd ? 2560 : 1600;
}

int ImageCompressor::qualityFor(ImageCompressionMode mode)
{
    return mode == ImageCompressionMode::hd ? 90 : 85;
}

bool ImageCompressor::exceedsDecodeCap(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    imageCompressorPrepare(reader);
    if (reader.format().isEmpty())
        return false;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return true;
    return qint64(size.width()) * qint64(size.height()) > kMaxDecodePixels;
}

QImage ImageCompressor::resizeForChat(const QImage& image, int longestSide)
{
    if (image.isNull() || longestSide <= 0)
        return image;
    const qint64 width = image.width();
    const qint64 height = image.height();
    QSize target;
    if (width >= height)
        target = QSize(longestSide, std::max<int>(1, int((height * longestSide + width / 2) / width)));
    else
        target = QSize(std::max<int>(1, int((width * longestSide + height / 2) / height)), longestSide);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QCoro::Task<QString> ImageCompressor::compressForChat(QString filePath, ImageCompressionMode mode)
{
    const QString name = QStringLiteral("chat_%1.jpg").arg(Clock::instance().now().micros());
    return compress(std::move(filePath), Rule{kMinBytes, longestSideFor(mode), qualityFor(mode), name, true});
}

QCoro::Task<QString> ImageCompressor::compressForShare(QString filePath)
{
    const QString name = QStringLiteral("share_compressed_%1.jpg").arg(Clock::instance().now().millis());
    return compress(std::move(filePath), Rule{kShareMinBytes, kShareLongestSide, 85, name, false});
}

QCoro::Task<QString> ImageCompressor::compress(QString filePath, Rule rule)
{
    QString written;
    try {
        if (imageCompressorKeepsExtension(filePath))
            co_return filePath;
        const QFileInfo info(filePath);
        if (!info.isFile() || info.size() < rule.minBytes)
            co_return filePath;
        const int longestSide = rule.longestSide;
        const int quality = rule.quality;
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            co_return filePath;
        QByteArray bytes = file.readAll();
        file.close();

        auto capCheck = runOnPool([bytes] { return exceedsDecodeCap(bytes); });
        if (co_await std::move(capCheck))
            co_return filePath;
        auto decoding = runOnPool([bytes = std::move(bytes)] { return imageCompressorDecode(bytes); });
        QImage image = co_await std::move(decoding);
        if (image.isNull())
            co_return filePath;
        if (image.width() > longestSide || image.height() > longestSide) {
            auto scaling = runOnPool([image = std::move(image), longestSide] { return resizeForChat(image, longestSide); });
            image = co_await std::move(scaling);
        }
        auto encoding = runOnPool([image = std::move(image), quality] { return imageCompressorEncode(image, quality); });
        const QByteArray jpeg = co_await std::move(encoding);
        if (jpeg.isEmpty())
            co_return filePath;

        written = newTemporaryFile(rule.fileName, QStringLiteral("chat.jpg"));
        QFile out(written);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(jpeg) != jpeg.size() || !out.flush()) {
            out.close();
            deleteTemporaryFile(written);
            co_return filePath;
        }
        out.close();
        if (!rule.onlyWhenSmaller || jpeg.size() < info.size())
            co_return written;
        deleteTemporaryFile(written);
        co_return filePath;
    } catch (const std::exception& error) {
        logWarning("chat.media", QStringLiteral("image left as it is: ") + QString::fromUtf8(error.what()));
    }
    if (!written.isEmpty())
        deleteTemporaryFile(written);
    co_return filePath;
}

} // namespace tolvik
