#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The call dock at 400 (compact, with More), 800 and 1200 points, and the meeting frame's dense
// dock with its views.
std::unique_ptr<QWidget> createCallDockGallery();

} // namespace tolvik
