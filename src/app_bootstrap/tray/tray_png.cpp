#include "app_bootstrap/tray/tray_png.h"

#include <QBuffer>
#include <QImageReader>

#include <zlib.h>

#include <limits>

namespace tolvik {
namespace {

void trayPngPutU32(QByteArray& out, quint32 value)
{
    out.append(char(value >> 24));
    out.append(char(value >> 16));
    out.append(char(value >> 8));
    out.append(char(value));
}

// One chunk: length, type, data, and the CRC of type and data.
void trayPngPutChunk(QByteArray& out, const char type[4], const QByteArray& data)
{
    trayPngPutU32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.constData() + start),
                            uInt(out.size() - start));
    trayPngPutU32(out, quint32(crc));
}

} // namespace

QByteArray trayPngBytes(const QImage& image)
{
    if (image.isNull())
        return {};
    // R, G, B, A in memory order and not premultiplied: PNG's colour type 6 row as it is stored.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = rgba.width();
    const int height = rgba.height();
    const qsizetype rowBytes = qsizetype(width) * 4;
    // Each row starts with its filter type, 0 (none): the tray's pictures are a few kilobytes.
    QByteArray raw;
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        raw.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rowBytes);
    }
    if (static_cast<unsigned long long>(raw.size()) > std::numeric_limits<uLong>::max())
        return {};
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return {};
    packed.truncate(qsizetype(packedSize));

    QByteArray header;
    trayPngPutU32(header, quint32(width));
    trayPngPutU32(header, quint32(height));
    header.append(char(8)); // bits per channel
    header.append(char(6)); // colour type: RGBA
    header.append(char(0)); // compression: deflate
    header.append(char(0)); // filter method
    header.append(char(0)); // no interlace

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    trayPngPutChunk(out, "IHDR", header);
    trayPngPutChunk(out, "IDAT", packed);
    trayPngPutChunk(out, "IEND", {});
    return out;
}

QImage trayImageFromPng(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, "png");
    // Told the format and asked not to guess, the reader goes straight to Qt's own PNG decoder.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace tolvik
