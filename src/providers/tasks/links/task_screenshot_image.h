#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>

#include <functional>

namespace tolvik {

// Fetches a task's reported screenshot: a tokenless GET to a public web host (checked on every
// redirect), decoded at most `decodeWidth` wide. Throws when it cannot be fetched or decoded.
using TaskScreenshotImages = std::function<QCoro::Task<QImage>(QString url, int decodeWidth)>;
TaskScreenshotImages taskScreenshotWebImages();

} // namespace tolvik
