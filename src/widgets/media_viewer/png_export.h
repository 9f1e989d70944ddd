#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>

namespace tolvik {

// Encodes `image` as PNG and writes it, flushed, to `path`, on the CPU pool.
// Throws "encode failed" or the file's error.
[[nodiscard]] QCoro::Task<void> writePngOnPool(QImage image, QString path);

} // namespace tolvik
