#pragma once

#include <QByteArray>
#include <QString>

namespace tolvik::devbackend {

class DevBackend;

// A one-page PDF (a title band and a few grey text lines) of a few hundred bytes.
QByteArray demoSamplePdf(const QString& title);

// Posts, as `senderId`, a PDF file message into `roomId`, its file stored in
// the "documents" bucket.
void seedDemoFiles(DevBackend& backend, const QString& roomId, const QString& senderId);

} // namespace tolvik::devbackend
