#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The screen share picker: screens and windows with previews (one window without
// one) and the empty list; `narrow` shows it in a phone-width window, as a sheet.
std::unique_ptr<QWidget> createScreenSharePickerGallery(bool narrow);

} // namespace tolvik
