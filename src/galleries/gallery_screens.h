#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tolvik {

// A screen built with fixture data, for screenshots and for looking at controls.
struct GalleryScreen
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> create;
};

// The galleries and fixture screens the program registers for --screenshot and --list-screens.
std::vector<GalleryScreen> galleryScreens();

} // namespace tolvik
