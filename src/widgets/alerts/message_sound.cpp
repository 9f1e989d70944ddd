#include "widgets/alerts/message_sound.h"

#include "utils/files/atomic_file.h"
#include "utils/files/private_folder.h"
#include "utils/logging/logging.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtMath>

#ifdef TOLVIK_HAS_CAMERA
#include <QSoundEffect>
#endif

namespace tolvik {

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
