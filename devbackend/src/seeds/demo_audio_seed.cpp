// Voice messages of the demo workspace, with their files in "documents" storage.
#include "demo_audio_seed.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QtEndian>

#include <algorithm>
#include <array>

namespace tolvik::devbackend {

namespace {

template<typename T>
void demoAudioLe(QByteArray& out, T value)
{
    QByteArray bytes(sizeof(T), '\0');
    qToLittleEndian(value, bytes.data());
    out += bytes;
}

template<typename T>
void demoAudioBe(QByteArray& out, T value)
{
    QByteArray bytes(sizeof(T), '\0');
    qToBigEndian(value, bytes.data());
    out += bytes;
}

// Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, no final xor.
quint32 demoOggCrc(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> out{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            out[n] = c;
        }
        return out;
    }();
    quint32 crc = 0;
    for (const char byte : bytes)
        crc = (crc << 8) ^ table[((crc >> 24) ^ quint8(byte)) & 0xFF];
    return crc;
}

// One Ogg page holding whole packets of under 255 bytes each.
QByteArray demoOggPage(const QList<QByteArray>& packets, quint8 flags, quint64 granule, quint32 sequence)
{
    QByteArray page("OggS", 4);
    page.append('\0'); // version
    page.append(char(flags));
    demoAudioLe<quint64>(page, granule);
    demoAudioLe<quint32>(page, 0x746F6C76); // stream serial
    demoAudioLe<quint32>(page, sequence);
    demoAudioLe<quint32>(page, 0); // CRC, filled below
    page.append(char(packets.size()));
    for (const QByteArray& packet : packets)
        page.append(char(packet.size()));
    for (const QByteArray& packet : packets)
        page += packet;
    qToLittleEndian(demoOggCrc(page), page.data() + 22);
    return page;
}

QByteArray demoMp4FullBox(const char* type, quint32 versionAndFlags, const QByteArray& body)
{
    QByteArray full;
    demoAudioBe<quint32>(full, versionAndFlags);
    return demoMp4Box(type, full + body);
}

QByteArray demoMp4Matrix()
{
    QByteArray matrix;
    for (const quint32 value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        demoAudioBe<quint32>(matrix, value);
    return matrix;
}

// An MPEG-4 descriptor with a one-byte length.
QByteArray demoMp4Descriptor(quint8 tag, const QByteArray& body)
{
    QByteArray out;
    out.append(char(tag));
    out.append(char(body.size()));
    return out + body;
}

void demoVoiceMessage(DevBackend& backend, const QString& roomId, const QString& senderId, const QString& name,
                      const QString& mime, const QByteArray& bytes, int seconds, const char* transcription)
{
    const QString path = QStringLiteral("chat_uploads/%1/%2").arg(roomId, name);
    backend.store().putObject(QStringLiteral("documents"), path, StoredObject{senderId, mime, bytes, nowMicros()});
    const Json message{{"id", toStd(newUuid())},
                       {"room_id", toStd(roomId)},
                       {"content", ""},
                       {"message_type", "audio"},
                       {"file_url", toStd(path)},
                       {"file_name", toStd(name)},
                       {"file_size", bytes.size()},
                       {"mime_type", toStd(mime)},
                       // Where a client's voice note carries its length.
                       {"ai_context", Json{{"audio_duration_seconds", seconds},
                                           {"input_audio", Json{{"transcription_status", transcription}}}}}};
    backend.chat().send(senderId, message, QString());
}

} // namespace

QByteArray demoSilentOggOpus(int milliseconds)
{
    constexpr quint16 preSkip = 312;
    QByteArray head("OpusHead", 8);
    head.append(char(1)); // version
    head.append(char(1)); // mono
    demoAudioLe<quint16>(head, preSkip);
    demoAudioLe<quint32>(head, 48000);
    demoAudioLe<quint16>(head, 0); // gain
    head.append('\0');             // mapping family
    QByteArray tags("OpusTags", 8);
    const QByteArray vendor("tolvik-devbackend");
    demoAudioLe<quint32>(tags, quint32(vendor.size()));
    tags += vendor;
    demoAudioLe<quint32>(tags, 0);

    QByteArray file = demoOggPage({head}, 0x02, 0, 0);
    file += demoOggPage({tags}, 0x00, 0, 1);
    // 20 ms CELT packets whose one frame is empty: decoded as silence.
    const int packets = std::max(1, milliseconds / 20);
    constexpr int perPage = 50;
    quint32 sequence = 2;
    for (int done = 0; done < packets; done += perPage) {
        const int count = std::min(perPage, packets - done);
        const QList<QByteArray> page(count, QByteArray(1, char(0xF8)));
        const bool last = done + count >= packets;
        file += demoOggPage(page, last ? 0x04 : 0x00, preSkip + quint64(done + count) * 960, sequence++);
    }
    return file;
}

QByteArray demoSilentM4a(int milliseconds)
{
    constexpr quint32 rate = 44100;
    const quint32 frames = std::max<quint32>(1, quint32(qint64(milliseconds) * rate / 1024 / 1000));
    // A raw AAC-LC frame: one channel element with no scale factor bands, then the end element.
    const QByteArray silentFrame("\x00\x00\x00\x07", 4);
    const quint32 sampleCount = frames * 1024;
    const quint32 durationMs = quint32(qint64(sampleCount) * 1000 / rate);

    QByteArray ftyp("M4A ", 4);
    demoAudioBe<quint32>(ftyp, 0);
    ftyp += QByteArray("M4A mp42isom", 12);

    QByteArray mvhd;
    demoAudioBe<quint32>(mvhd, 0);
    demoAudioBe<quint32>(mvhd, 0);
    demoAudioBe<quint32>(mvhd, 1000);
    demoAudioBe<quint32>(mvhd, durationMs);
    demoAudioBe<quint32>(mvhd, 0x00010000); // rate
    demoAudioBe<quint16>(mvhd, 0x0100);     // volume
    mvhd += QByteArray(10, '\0');
    mvhd += demoMp4Matrix();
    mvhd += QByteArray(24, '\0');
    demoAudioBe<quint32>(mvhd, 2); // next track

    QByteArray tkhd;
    demoAudioBe<quint32>(tkhd, 0);
    demoAudioBe<quint32>(tkhd, 0);
    demoAudioBe<quint32>(tkhd, 1); // track id
    demoAudioBe<quint32>(tkhd, 0);
    demoAudioBe<quint32>(tkhd, durationMs);
    tkhd += QByteArray(8, '\0');
    demoAudioBe<quint16>(tkhd, 0);      // layer
    demoAudioBe<quint16>(tkhd, 0);      // alternate group
    demoAudioBe<quint16>(tkhd, 0x0100); // volume
    demoAudioBe<quint16>(tkhd, 0);
    tkhd += demoMp4Matrix();
    demoAudioBe<quint32>(tkhd, 0);
    demoAudioBe<quint32>(tkhd, 0);

    QByteArray mdhd;
    demoAudioBe<quint32>(mdhd, 0);
    demoAudioBe<quint32>(mdhd, 0);
    demoAudioBe<quint32>(mdhd, rate);
    demoAudioBe<quint32>(mdhd, sampleCount);
    demoAudioBe<quint16>(mdhd, 0x55C4); // "und"
    demoAudioBe<quint16>(mdhd, 0);

    QByteArray hdlr;
    demoAudioBe<quint32>(hdlr, 0); // pre-defined
    hdlr += QByteArray("soun", 4);
    hdlr += QByteArray(12, '\0');
    hdlr += QByteArray("SoundHandler", 13); // with its terminating zero

    QByteArray decoderConfig;
    decoderConfig.append(char(0x40)); // MPEG-4 audio
    decoderConfig.append(char(0x15)); // audio stream
    decoderConfig += QByteArray(3, '\0');
    demoAudioBe<quint32>(decoderConfig, 0);
    demoAudioBe<quint32>(decoderConfig, 0);
    decoderConfig += demoMp4Descriptor(0x05, QByteArray("\x12\x08", 2)); // AAC-LC, 44.1 kHz, mono
    QByteArray es;
    demoAudioBe<quint16>(es, 0);
    es.append('\0');
    es += demoMp4Descriptor(0x04, decoderConfig);
    es += demoMp4Descriptor(0x06, QByteArray(1, char(0x02)));
    QByteArray mp4a(6, '\0');
    demoAudioBe<quint16>(mp4a, 1); // data reference
    mp4a += QByteArray(8, '\0');
    demoAudioBe<quint16>(mp4a, 1);  // channels
    demoAudioBe<quint16>(mp4a, 16); // bits per sample
    demoAudioBe<quint32>(mp4a, 0);
    demoAudioBe<quint32>(mp4a, rate << 16);
    mp4a += demoMp4FullBox("esds", 0, demoMp4Descriptor(0x03, es));

    QByteArray stsd;
    demoAudioBe<quint32>(stsd, 1);
    stsd += demoMp4Box("mp4a", mp4a);
    QByteArray stts;
    demoAudioBe<quint32>(stts, 1);
    demoAudioBe<quint32>(stts, frames);
    demoAudioBe<quint32>(stts, 1024);
    QByteArray stsc;
    demoAudioBe<quint32>(stsc, 1);
    demoAudioBe<quint32>(stsc, 1);
    demoAudioBe<quint32>(stsc, frames);
    demoAudioBe<quint32>(stsc, 1);
    QByteArray stsz;
    demoAudioBe<quint32>(stsz, quint32(silentFrame.size()));
    demoAudioBe<quint32>(stsz, frames);

    const auto moovWith = [&](quint32 dataOffset) {
        QByteArray stco;
        demoAudioBe<quint32>(stco, 1);
        demoAudioBe<quint32>(stco, dataOffset);
        const QByteArray stbl = demoMp4FullBox("stsd", 0, stsd) + demoMp4FullBox("stts", 0, stts)
            + demoMp4FullBox("stsc", 0, stsc) + demoMp4FullBox("stsz", 0, stsz) + demoMp4FullBox("stco", 0, stco);
        QByteArray dref;
        demoAudioBe<quint32>(dref, 1);
        dref += demoMp4FullBox("url ", 1, {});
        const QByteArray minf = demoMp4FullBox("smhd", 0, QByteArray(4, '\0'))
            + demoMp4Box("dinf", demoMp4FullBox("dref", 0, dref)) + demoMp4Box("stbl", stbl);
        const QByteArray mdia =
            demoMp4FullBox("mdhd", 0, mdhd) + demoMp4FullBox("hdlr", 0, hdlr) + demoMp4Box("minf", minf);
        const QByteArray trak = demoMp4FullBox("tkhd", 7, tkhd) + demoMp4Box("mdia", mdia);
        return demoMp4Box("moov", demoMp4FullBox("mvhd", 0, mvhd) + demoMp4Box("trak", trak));
    };
    const QByteArray head = demoMp4Box("ftyp", ftyp);
    // The offset does not change the moov's size, so one pass measures it.
    const quint32 dataOffset = quint32(head.size() + moovWith(0).size() + 8);
    QByteArray data;
    for (quint32 i = 0; i < frames; ++i)
        data += silentFrame;
    return head + moovWith(dataOffset) + demoMp4Box("mdat", data);
}

QByteArray demoMp4Box(const char* type, const QByteArray& body)
{
    QByteArray box;
    const quint32 size = quint32(8 + body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        box.append(char((size >> shift) & 0xFF));
    box += QByteArray(type, 4);
    box += body;
    return box;
}

void seedDemoVoiceMessages(DevBackend& backend, const QString& roomId, const QString& otherId, const QString& ownerId)
{
    demoVoiceMessage(backend, roomId, otherId, QStringLiteral("voice-note.opus"), QStringLiteral("audio/ogg"),
                     demoSilentOggOpus(6000), 6, "complete");
    demoVoiceMessage(backend, roomId, ownerId, QStringLiteral("reply.m4a"), QStringLiteral("audio/mp4"),
                     demoSilentM4a(4000), 4, "failed");
}

} // namespace tolvik::devbackend
