#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

class QImage;

namespace tolvik {

// Standard: longest side 1600, JPEG quality 85; hd: 2560 and 90.
enum class ImageCompressionMode { standard, hd };

// Makes a picked photo smaller before it goes to a chat: a large image is
// scaled down and re-encoded as JPEG; anything else, and every failure, hands
// the file back untouched, so compression never stops a send. Decoding,
// scaling and encoding run on the CPU pool.
class ImageCompressor
{
public:
    // Smaller files are never touched.
    static constexpr qint64 kMinBytes = 1048576;
    // Larger images are never decoded.
    static constexpr qint64 kMaxDecodePixels = 50000000;

    static int longestSideFor(ImageCompressionMode mode);
    static int qualityFor(ImageCompressionMode mode);

    // The given path, or a new smaller JPEG "chat_<microseconds>.jpg" in a
    // fresh private folder under temporaryFilesFolder(). Never fails.
    [[nodiscard]] static QCoro::Task<QString> compressForChat(QString filePath,
                                                              ImageCompressionMode mode = ImageCompressionMode::standard);

    // Content shared into chats: from 409,600 bytes, longest side 1920, JPEG
    // quality 85, always re-encoded: the path of "share_compressed_<ms>.jpg"
    // under temporaryFilesFolder(), or the given path when left as it is.
    static constexpr qint64 kShareMinBytes = 409600;
    static constexpr int kShareLongestSide = 1920;
    [[nodiscard]] static QCoro::Task<QString> compressForShare(QString filePath);

    // Reads only the header: true when width times height is beyond
    // kMaxDecodePixels, or the bytes are of a known image kind whose header
    // cannot be read. Bytes of no kind Qt knows give false (decoding decides).
    static bool exceedsDecodeCap(const QByteArray& bytes);
    // Scales so that the longer side equals `longestSide`, keeping the aspect
    // ratio, with area averaging.
    static QImage resizeForChat(const QImage& image, int longestSide);

private:
    struct Rule
    {
        qint64 minBytes;
        int longestSide;
        int quality;
        QString fileName;
        bool onlyWhenSmaller;
    };
    [[nodiscard]] static QCoro::Task<QString> compress(QString filePath, Rule rule);
};

} // namespace tolvik
