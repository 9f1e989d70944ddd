#pragma once

#include <QByteArray>
#include <QString>

namespace tolvik::devbackend {

class DevBackend;

// A minimal MP4 file: the "ftyp" and "moov" boxes of an empty movie of
// `durationMs`, enough for anything that reads the container's header.
QByteArray demoMp4Fixture(quint32 durationMs);

// Posts, as `senderId`, a video message into `roomId` with the assistant's
// finished analysis, its file stored in the "documents" bucket.
void seedDemoVideo(DevBackend& backend, const QString& roomId, const QString& senderId);

} // namespace tolvik::devbackend
