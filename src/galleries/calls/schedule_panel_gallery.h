#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The schedule panel docked beside a room, with a week of fixture availability.
std::unique_ptr<QWidget> createSchedulePanelGallery();

} // namespace tolvik
