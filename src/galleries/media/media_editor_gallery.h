#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The picture editor with a few strokes, a label and a sticker.
std::unique_ptr<QWidget> createMediaEditorGallery();
// The crop screen over a landscape picture, 4:5 chosen.
std::unique_ptr<QWidget> createImageCropGallery();
// The pre-send preview of a photo, a document, a voice note and a video,
// captioned, with the recipient; `empty`: every item removed.
std::unique_ptr<QWidget> createMediaPreviewGallery(bool empty = false);
// The same preview with the caption's emoji sheet open on the people.
std::unique_ptr<QWidget> createMediaPreviewEmojiGallery();
// The media info sheet of a captioned picture.
std::unique_ptr<QWidget> createGalleryInfoSheet();

} // namespace tolvik
