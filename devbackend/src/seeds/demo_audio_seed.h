#pragma once

#include <QByteArray>
#include <QString>

namespace tolvik::devbackend {

class DevBackend;

// Silent audio files that real decoders read, made here so the stand-in
// needs no encoder: Ogg Opus (mono, 48 kHz) and M4A (AAC-LC, mono, 44.1 kHz).
QByteArray demoSilentOggOpus(int milliseconds);
// One MP4 box: its big-endian size, its four-letter type, then its body.
QByteArray demoMp4Box(const char* type, const QByteArray& body);
QByteArray demoSilentM4a(int milliseconds);

// Posts a voice message of `otherId` (Opus, played through its MP3 version)
// and one of `ownerId` (M4A, its transcription failed) into `roomId`.
void seedDemoVoiceMessages(DevBackend& backend, const QString& roomId, const QString& otherId, const QString& ownerId);

} // namespace tolvik::devbackend
