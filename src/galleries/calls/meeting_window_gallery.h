#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The app as the small meeting window (390 x 700): the recorded room's header with the way back to
// the full app, over the live transcript's lines.
std::unique_ptr<QWidget> createMeetingWindowGallery();

} // namespace tolvik
