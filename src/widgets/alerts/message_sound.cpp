#include "widgets/alerts/message_sound.h"

#include "utils/files/atomic_file.h"
#include "utils/files/private_folder.h"
#include "utils/logging/logging.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <memory>
#include <stdexcept>

#ifdef TOLVIK_HAS_CAMERA
#include <QSoundEffect>
#endif

namespace tolvik {

namespace {

// 16-bit mono PCM at `rate` wrapped as a WAV file.
QByteArray soundWavOf(const QByteArray& pcm, int rate)
{
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
    return wav;
}

// Bursts of two mixed tones, each `onMs` long and `offMs` apart, then `tailMs` of silence.
QByteArray soundBursts(double toneA, double toneB, int bursts, int onMs, int offMs, int tailMs, double level)
{
    constexpr int rate = 22050;
    QByteArray pcm;
    auto append = [&pcm](qint16 value) {
        pcm.append(char(value & 0xFF));
        pcm.append(char((value >> 8) & 0xFF));
    };
    for (int burst = 0; burst < bursts; ++burst) {
        const int on = rate * onMs / 1000;
        for (int i = 0; i < on; ++i) {
            const double t = double(i) / rate;
            // Short fades keep the bursts from clicking.
            const double fade = std::min({1.0, t / 0.01, (double(on - i) / rate) / 0.01});
            const double sample = (std::sin(2 * M_PI * toneA * t) + std::sin(2 * M_PI * toneB * t)) / 2.0;
            append(qint16(sample * fade * level * 32767));
        }
        const int off = rate * (burst + 1 < bursts ? offMs : tailMs) / 1000;
        for (int i = 0; i < off; ++i)
            append(0);
    }
    return soundWavOf(pcm, rate);
}

#ifdef TOLVIK_HAS_CAMERA
class QtCallSoundPlayer final : public SoundPlayer
{
public:
    explicit QtCallSoundPlayer(QtMessageSoundSink& sink) : _sink(sink) {}
    void setSource(const QString& asset) override
    {
        const QString path = _sink.assetFile(asset);
        if (path.isEmpty())
            throw std::runtime_error("no such sound");
        _effect.setSource(QUrl::fromLocalFile(path));
    }
    void setLooping(bool looping) override { _effect.setLoopCount(looping ? QSoundEffect::Infinite : 1); }
    void setVolume(double volume) override { _effect.setVolume(float(volume)); }
    void play() override { _effect.play(); }
    void stop() override { _effect.stop(); }

private:
    QtMessageSoundSink& _sink;
    QSoundEffect _effect;
};
#endif

} // namespace

QByteArray QtMessageSoundSink::ringtoneWav() { return soundBursts(440.0, 480.0, 2, 400, 200, 2000, 0.5); }

QByteArray QtMessageSoundSink::ringbackWav() { return soundBursts(440.0, 480.0, 1, 1000, 0, 3000, 0.35); }

QString QtMessageSoundSink::assetFile(const QString& asset)
{
    if (asset == QLatin1String("message_notification.mp3"))
        return chimeFile();
    const auto known = _assetFiles.constFind(asset);
    if (known != _assetFiles.constEnd() && QFile::exists(*known))
        return *known;
    QByteArray bytes;
    if (asset == QLatin1String("call_ringtone.wav"))
        bytes = ringtoneWav();
    else if (asset == QLatin1String("call_ringback.wav"))
        bytes = ringbackWav();
    else
        return {};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!makePrivateFolder(folder))
        return {};
    const QString path = QDir(folder).filePath(asset);
    if (!AtomicFile::write(path, bytes, kPrivateFileMode))
        return {};
    _assetFiles.insert(asset, path);
    return path;
}

bool QtMessageSoundSink::assetUsable(const QString& asset)
{
    const QString path = assetFile(asset);
    return !path.isEmpty() && QFileInfo(path).size() > 0;
}

std::unique_ptr<SoundPlayer> QtMessageSoundSink::createPlayer()
{
#ifdef TOLVIK_HAS_CAMERA
    return std::make_unique<QtCallSoundPlayer>(*this);
#else
    return nullptr;
#endif
}

QByteArray QtMessageSoundSink::chimeWav()
{
    constexpr int rate = 22050;
    constexpr int samples = rate * 18 / 100; // 180 ms
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double tone = i < samples / 2 ? 880.0 : 1318.5; // two notes, a fifth apart
        const double envelope = std::exp(-t * 14.0);
        const qint16 value = qint16(std::sin(2 * M_PI * tone * t) * envelope * 0.6 * 32767);
        pcm.append(char(value & 0xFF));
        pcm.append(char((value >> 8) & 0xFF));
    }
    return soundWavOf(pcm, rate);
}

QString QtMessageSoundSink::chimeFile()
{
    if (!_file.isEmpty() && QFile::exists(_file))
        return _file;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!makePrivateFolder(folder))
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("message_notification.wav"));
    if (!AtomicFile::write(path, chimeWav(), kPrivateFileMode))
        return {};
    _file = path;
    return _file;
}

void QtMessageSoundSink::playMessageSound(double volume)
{
#ifdef TOLVIK_HAS_CAMERA
    const QString path = chimeFile();
    if (path.isEmpty())
        return;
    auto* effect = new QSoundEffect();
    effect->setSource(QUrl::fromLocalFile(path));
    effect->setVolume(float(volume));
    effect->setLoopCount(1);
    effect->play();
    QTimer::singleShot(kReleaseMs, effect, [effect] { effect->deleteLater(); });
#else
    static_cast<void>(volume);
#endif
}

bool QtMessageSoundSink::available()
{
#ifdef TOLVIK_HAS_CAMERA
    return true;
#else
    return false;
#endif
}

} // namespace tolvik
