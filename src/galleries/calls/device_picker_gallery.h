#pragma once

#include <memory>

class QWidget;

namespace tolvik {

enum class DevicePickerGalleryLook { microphone, camera, switching };

// A call dock's device picker opened above its control: the microphone's devices, slider and
// noise switch; the camera's list with blur beside the camera row of "More"; a switch under way.
std::unique_ptr<QWidget> createDevicePickerGallery(DevicePickerGalleryLook look);

} // namespace tolvik
