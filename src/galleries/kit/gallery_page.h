#pragma once

#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace tolvik {

// A gallery screen's page: named, sized and filled with the theme's background.
std::unique_ptr<QWidget> makeGalleryPage(const QString& objectName, QSize size);

} // namespace tolvik
