#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The minimised call's bar resting in a movable pill at the bottom right of a wide window.
std::unique_ptr<QWidget> createCallPillGallery();

} // namespace tolvik
