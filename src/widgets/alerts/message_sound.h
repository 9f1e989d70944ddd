#pragma once

#include "models/calls/message_sound_sink.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace tolvik {

// The app's sounds through Qt Multimedia's QSoundEffect. The sounds are tones
// made here and kept as WAV files in the cache folder, since QSoundEffect
// plays WAV only: the message chime, the ringtone and the ring-back tone. The
// call sound assets are named as the call sounds ask for them (the message
// sound's ".mp3" name maps to the chime). Each message play lets its player
// go 2 s later.
class QtMessageSoundSink final : public MessageSoundSink
{
public:
    static constexpr int kReleaseMs = 2000;

    void playMessageSound(double volume) override;
    std::unique_ptr<SoundPlayer> createPlayer() override;
    bool assetUsable(const QString& asset) override;
    // The chime as a 16-bit mono WAV file's bytes.
    static QByteArray chimeWav();
    // Two rings of a phone, then a pause (one loop of the ringtone).
    static QByteArray ringtoneWav();
    // One ring-back burst and its pause.
    static QByteArray ringbackWav();
    // Whether this build plays sounds at all; without, a sink plays nothing.
    static bool available();
    // The local file of an asset, written on first use; empty when it has none.
    QString assetFile(const QString& asset);

private:
    QString chimeFile();
    QString _file;
    QHash<QString, QString> _assetFiles;
};

} // namespace tolvik
