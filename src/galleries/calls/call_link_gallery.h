#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The page of a call link while its ring card asks: the connecting view with the card over it.
std::unique_ptr<QWidget> createCallLinkGallery();
// The captions strip and the listening chips: listening with captions, paused, unavailable and failed.
std::unique_ptr<QWidget> createCallLiveViewsGallery();

} // namespace tolvik
