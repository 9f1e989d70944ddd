#include "seeds/demo_audio_seed.h"

#include "support/fixtures/demo_seed_rooms.h"
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"
#include "store.h"

#include <QtEndian>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

// Ogg's CRC bit by bit, apart from the stand-in's table.
quint32 demoAudioTestOggCrc(QByteArray page)
{
    page.replace(22, 4, QByteArray(4, '\0'));
    quint32 crc = 0;
    for (const char byte : page) {
        crc ^= quint32(quint8(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

TEST(DemoAudioSeedTest, TheOpusFileIsOggPagesWithHeadTagsAndTheWholeLength)
{
    const QByteArray file = devbackend::demoSilentOggOpus(6000);
    QList<QByteArray> pages;
    qsizetype at = 0;
    while (at < file.size()) {
        ASSERT_EQ(file.mid(at, 4), "OggS") << at;
        const int segments = quint8(file[at + 26]);
        int body = 0;
        for (int i = 0; i < segments; ++i)
            body += quint8(file[at + 27 + i]);
        const qsizetype size = 27 + segments + body;
        pages.append(file.mid(at, size));
        at += size;
    }
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(qFromLittleEndian<quint32>(pages[i].constData() + 22), demoAudioTestOggCrc(pages[i])) << i;
        EXPECT_EQ(qFromLittleEndian<quint32>(pages[i].constData() + 18), quint32(i)) << i;
    }
    EXPECT_EQ(quint8(pages.first()[5]), 0x02); // begins the stream
    EXPECT_EQ(pages.first().mid(28, 8), "OpusHead");
    EXPECT_EQ(pages[1].mid(28, 8), "OpusTags");
    EXPECT_EQ(quint8(pages.last()[5]), 0x04); // ends it
    // 300 packets of 20 ms at 48 kHz after the pre-skip of 312.
    EXPECT_EQ(qFromLittleEndian<quint64>(pages.last().constData() + 6), 312u + 300u * 960u);
}

TEST(DemoAudioSeedTest, TheM4aBoxesFillTheFileAndTheChunkOffsetPointsIntoTheData)
{
    const QByteArray file = devbackend::demoSilentM4a(4000);
    QStringList types;
    qsizetype at = 0;
    qsizetype mdatData = -1;
    while (at + 8 <= file.size()) {
        const quint32 size = qFromBigEndian<quint32>(file.constData() + at);
        ASSERT_GE(size, 8u);
        types.append(QString::fromLatin1(file.mid(at + 4, 4)));
        if (types.last() == QLatin1String("mdat"))
            mdatData = at + 8;
        at += size;
    }
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(types, (QStringList{QStringLiteral("ftyp"), QStringLiteral("moov"), QStringLiteral("mdat")}));
    const qsizetype stco = file.indexOf("stco");
    ASSERT_GT(stco, 0);
    EXPECT_EQ(qFromBigEndian<quint32>(file.constData() + stco + 12), quint32(mdatData));
    // 172 frames of 1024 samples at 44.1 kHz, 4 bytes each.
    EXPECT_EQ(file.size() - mdatData, 172 * 4);
    EXPECT_TRUE(file.contains("mp4a"));
    EXPECT_TRUE(file.contains("esds"));
}

TEST(DemoAudioSeedTest, TheDesignRoomHasAnOpusAndAnM4aVoiceMessageServedFromStorage)
{
    DevBackendFixture server;
    const auto seeded = server->seedDemo(QStringLiteral("demo-pass-3"));
    HttpProbe http(server.baseUrl());
    const QString token = server->signIn(seeded.demoUserId);
    const QList<Json> voices =
        demoRoomMessagesOfType(server.backend(), seeded.demoUserId, QStringLiteral("Design"), "audio");
    ASSERT_EQ(voices.size(), 2);
    EXPECT_EQ(voices[0]["file_name"], "voice-note.opus");
    EXPECT_EQ(voices[1]["file_name"], "reply.m4a");
    EXPECT_EQ(voices[1]["sender_id"], seeded.demoUserId.toStdString());
    EXPECT_EQ(voices[1]["ai_context"]["input_audio"]["transcription_status"], "failed");
    for (const Json& voice : voices) {
        const HttpResult file = http.getSignedMedia(QString::fromStdString(voice["id"].get<std::string>()), token);
        ASSERT_EQ(file.status, 200);
        EXPECT_EQ(qint64(voice["file_size"].get<qint64>()), file.body.size());
    }
    // The Opus message plays through its MP3 version.
    const QString opus = QString::fromStdString(voices[0]["id"].get<std::string>());
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/chat/media/%1/audio.mp3").arg(opus), token).status, 200);
}

} // namespace
} // namespace tolvik::test
