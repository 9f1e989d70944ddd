#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>

namespace tolvik {

// A picture from the web: a GET with no token, http and https only, to the backend's own hosts or
// public ones (checked on every redirect), decoded at `decodeWidth` (0: its own size). Throws when
// the address is not a web one, the answer is no success or the bytes are no picture.
[[nodiscard]] QCoro::Task<QImage> fetchPublicImage(QString url, int decodeWidth);

} // namespace tolvik
