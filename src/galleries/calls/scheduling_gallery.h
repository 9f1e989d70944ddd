#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The scheduling controls with fixture data: duration pills (regular, compact, a custom length),
// the availability card as a week grid with best times and as day tabs, and a guest links list.
std::unique_ptr<QWidget> createSchedulingGallery();

} // namespace tolvik
