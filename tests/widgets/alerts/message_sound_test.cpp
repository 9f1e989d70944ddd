#include "widgets/alerts/message_sound.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <stdexcept>

namespace tolvik {
namespace {

// The header of a 16-bit mono WAV and the length its data chunk claims.
struct WavShape
{
    bool riff = false;
    quint32 rate = 0;
    quint32 dataBytes = 0;
};

WavShape wavShapeOf(const QByteArray& wav)
{
    WavShape shape;
    if (wav.size() < 44)
        return shape;
    shape.riff = wav.startsWith("RIFF") && wav.mid(8, 8) == "WAVEfmt " && wav.mid(36, 4) == "data"
                 && qFromLittleEndian<quint32>(wav.constData() + 4) == quint32(wav.size() - 8);
    shape.rate = qFromLittleEndian<quint32>(wav.constData() + 24);
    shape.dataBytes = qFromLittleEndian<quint32>(wav.constData() + 40);
    return shape;
}

TEST(QtCallSounds, TheGeneratedTonesAreWholeWavFilesOfTheirLength)
{
    struct Case
    {
        QByteArray wav;
        double seconds;
    };
    const Case cases[] = {
        {QtMessageSoundSink::chimeWav(), 0.18},
        {QtMessageSoundSink::ringtoneWav(), 0.4 + 0.2 + 0.4 + 2.0},
        {QtMessageSoundSink::ringbackWav(), 1.0 + 3.0},
    };
    for (const Case& c : cases) {
        const WavShape shape = wavShapeOf(c.wav);
        EXPECT_TRUE(shape.riff);
        EXPECT_EQ(shape.rate, 22050u);
        EXPECT_EQ(shape.dataBytes, quint32(c.wav.size() - 44));
        EXPECT_NEAR(shape.dataBytes / 2.0 / shape.rate, c.seconds, 0.01);
    }
}

TEST(QtCallSounds, CallAssetsAreWrittenOnceAndUnknownOnesAreRefused)
{
    QtMessageSoundSink sink;
    const QString ringtone = sink.assetFile(QStringLiteral("call_ringtone.wav"));
    ASSERT_FALSE(ringtone.isEmpty());
    EXPECT_EQ(QFileInfo(ringtone).size(), QtMessageSoundSink::ringtoneWav().size());
    EXPECT_EQ(sink.assetFile(QStringLiteral("call_ringtone.wav")), ringtone);
    EXPECT_TRUE(sink.assetUsable(QStringLiteral("call_ringback.wav")));
    EXPECT_TRUE(sink.assetUsable(QStringLiteral("message_notification.mp3")));
    EXPECT_FALSE(sink.assetUsable(QStringLiteral("../elsewhere.wav")));
    if (!QtMessageSoundSink::available())
        GTEST_SKIP() << "this build plays no sounds";
    const std::unique_ptr<SoundPlayer> player = sink.createPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_THROW(player->setSource(QStringLiteral("nothing.wav")), std::runtime_error);
    EXPECT_NO_THROW(player->setSource(QStringLiteral("call_ringtone.wav")));
}

} // namespace
} // namespace tolvik
