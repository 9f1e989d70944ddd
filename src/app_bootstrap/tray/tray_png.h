#pragma once

#include <QByteArray>
#include <QImage>

namespace tolvik {

// The tray's pictures as PNG bytes (8-bit RGBA, not premultiplied), written here rather than
// through QImageWriter: Qt's writer first offers the picture to every image format plugin, so one
// tray icon loaded all of them and their codecs (TIFF, WebP, MNG...) into a window that shows no
// picture. Empty for a null image.
[[nodiscard]] QByteArray trayPngBytes(const QImage& image);

// A PNG read with Qt's own decoder only, for the same reason; null when `png` is not one.
[[nodiscard]] QImage trayImageFromPng(const QByteArray& png);

} // namespace tolvik
