#pragma once

#include "models/calls/message_sound_sink.h"

#include <QByteArray>
#include <QString>

namespace tolvik {

// The in-app message sound through Qt Multimedia's QSoundEffect. The chime is
// a short tone made here and kept as a WAV file in the cache folder, since
// QSoundEffect plays WAV only. Each play lets its player go 2 s later.
class QtMessageSoundSink final : public MessageSoundSink
{
public:
    static constexpr int kReleaseMs = 2000;

    void playMessageSound(double volume) override;
    // The chime as a 16-bit mono WAV file's bytes.
    static QByteArray chimeWav();
    // Whether this build plays sounds at all; without, a sink plays nothing.
    static bool available();

private:
    QString chimeFile();
    QString _file;
};

} // namespace tolvik
