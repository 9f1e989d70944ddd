#pragma once

#include <QSize>
#include <QString>

class QImage;

namespace tolvik {

class ScreenRegistry;

// Builds a registered screen, lays it out at `size` (an empty side keeps the
// screen's own) and renders it to an image. The theme brightness must be set
// beforehand. Returns a null image and says why in `error` on failure.
QImage renderScreen(const ScreenRegistry& registry, const QString& name, QSize size, QString* error);

// renderScreen() and then write a PNG to `path`.
bool saveScreenshot(const ScreenRegistry& registry, const QString& name, QSize size, const QString& path, QString* error);

} // namespace tolvik
