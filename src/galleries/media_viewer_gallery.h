#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The full-screen media viewer over four fixture pictures and a video, on
// the second item, with a caption and the thumbnail strip.
std::unique_ptr<QWidget> createMediaViewerGallery();

} // namespace tolvik
