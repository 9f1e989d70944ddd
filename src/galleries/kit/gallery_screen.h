#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

// A screen built with fixture data, for screenshots and for looking at controls.
struct GalleryScreen
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> create;
};

} // namespace tolvik
