#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// An incoming ring in each of its forms: the in-app card ringing and connecting, the ring
// window, the full screen of a group ring and the connecting view.
std::unique_ptr<QWidget> createIncomingCallGallery();

} // namespace tolvik
