// Pictures of the demo workspace: one image and one album of three in a room,
// their files in the stand-in's "documents" storage.
#include "demo_media_seed.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QtEndian>

#include <array>

namespace tolvik::devbackend {

namespace {

quint32 demoPngCrc(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> out{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            out[n] = c;
        }
        return out;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void demoPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    QByteArray length(4, '\0');
    qToBigEndian(quint32(data.size()), length.data());
    png += length;
    const QByteArray body = QByteArray(type, 4) + data;
    png += body;
    QByteArray crc(4, '\0');
    qToBigEndian(demoPngCrc(body), crc.data());
    png += crc;
}


void demoPicture(DevBackend& backend, const QString& roomId, const QString& senderId, const QString& name,
                 const QByteArray& png, const QString& caption, const std::optional<QString>& groupId)
{
    const QString path = QStringLiteral("chat_uploads/%1/%2").arg(roomId, name);
    backend.store().putObject(QStringLiteral("documents"), path,
                              StoredObject{senderId, QStringLiteral("image/png"), png, nowMicros()});
    Json message{{"id", toStd(newUuid())},     {"room_id", toStd(roomId)},  {"content", toStd(caption)},
                 {"message_type", "image"},    {"file_url", toStd(path)},   {"file_name", toStd(name)},
                 {"file_size", png.size()},    {"mime_type", "image/png"}};
    if (groupId)
        message["ai_context"] = Json{{"media_group_id", toStd(*groupId)}};
    backend.chat().send(senderId, message, QString());
}

} // namespace

// A diagonal blend from `from` to `to` (0xRRGGBB), as an RGB PNG.
QByteArray demoGradientPng(int width, int height, quint32 from, quint32 to)
{
    QByteArray rows;
    rows.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        rows.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const double t = double(x + y) / double(width + height - 2);
            for (const int shift : {16, 8, 0}) {
                const int a = int((from >> shift) & 0xFF);
                const int b = int((to >> shift) & 0xFF);
                rows.append(char(a + int((b - a) * t)));
            }
        }
    }
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 2; // truecolour
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    demoPngChunk(png, "IHDR", header);
    // qCompress puts a four-byte length before the zlib stream.
    demoPngChunk(png, "IDAT", qCompress(rows).mid(4));
    demoPngChunk(png, "IEND", {});
    return png;
}

void seedDemoPictures(DevBackend& backend, const QString& roomId, const QString& senderId)
{
    demoPicture(backend, roomId, senderId, QStringLiteral("icon-sheet.png"),
                demoGradientPng(640, 480, 0x2F6FEB, 0x9B5DE5), QStringLiteral("The new icon sheet"), std::nullopt);
    const QString album = QStringLiteral("album_demo_") + newUuid();
    const struct
    {
        const char* name;
        int width;
        int height;
        quint32 from;
        quint32 to;
    } shots[] = {{"mock-chat.png", 480, 640, 0x00A6A6, 0xF4D35E},
                 {"mock-tasks.png", 640, 480, 0xEE6352, 0xFFD5C2},
                 {"mock-calendar.png", 600, 600, 0x3BB273, 0xE1F2FE}};
    for (const auto& shot : shots) {
        demoPicture(backend, roomId, senderId, QString::fromLatin1(shot.name),
                    demoGradientPng(shot.width, shot.height, shot.from, shot.to), QStringLiteral("📷 Image"), album);
    }
}

} // namespace tolvik::devbackend
