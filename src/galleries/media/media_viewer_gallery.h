#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The full-screen media viewer over four fixture pictures and a video, on
// the second item, with a caption and the thumbnail strip.
std::unique_ptr<QWidget> createMediaViewerGallery();

// The album dialog over five fixture pictures on the third, or selecting two
// of them; one has no file.
std::unique_ptr<QWidget> createAlbumViewerGallery(bool selecting);

} // namespace tolvik
