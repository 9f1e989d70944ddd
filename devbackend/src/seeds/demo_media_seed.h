#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tolvik::devbackend {

class DevBackend;

// A diagonal blend from `from` to `to` (0xRRGGBB), as an RGB PNG.
QByteArray demoGradientPng(int width, int height, quint32 from, quint32 to);

// Posts, as `senderId`, a picture with a caption and then an album of three
// pictures into `roomId`, their files stored in the "documents" bucket.
void seedDemoPictures(DevBackend& backend, const QString& roomId, const QString& senderId);

} // namespace tolvik::devbackend
