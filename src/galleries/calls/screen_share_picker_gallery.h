#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The screen share picker opened over a call: screens and windows with previews (one
// window without one), or the empty list; `narrow` shows it in a phone-width window, as a sheet.
std::unique_ptr<QWidget> createScreenSharePickerGallery(bool narrow, bool empty = false);

} // namespace tolvik
