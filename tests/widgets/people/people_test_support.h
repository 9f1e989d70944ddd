#pragma once

#include "services/media/profile_image_cache.h"
#include "widgets/people/person_directory.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>

namespace tolvik::test {

// An in-memory person directory, the one of the widgets placed under `host`; their photos load
// through a profile image cache of its own (an empty folder per directory).
struct ScopedPersonDirectory
{
    ScopedPersonDirectory()
    {
        PersonDirectory::attach(host, directory);
        directory.setPhotoLoader([this](QString url) { return photos.load(std::move(url)); });
    }
    QTemporaryDir photoFolder;
    ProfileImageCache photos{photoFolder.filePath(QStringLiteral("profileImageCache"))};
    InMemoryPersonDirectory directory;
    QWidget host;
};

inline QByteArray solidPng(QRgb colour, int side = 8)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QColor pixelAt(QWidget& widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x * widget.devicePixelRatio(), y * widget.devicePixelRatio());
}

inline bool closeColour(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace tolvik::test
