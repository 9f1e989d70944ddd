#pragma once

#include <QString>

namespace tolvik::devbackend {

class DevBackend;

// Posts, as `senderId`, a picture with a caption and then an album of three
// pictures into `roomId`, their files stored in the "documents" bucket.
void seedDemoPictures(DevBackend& backend, const QString& roomId, const QString& senderId);

} // namespace tolvik::devbackend
