#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// The worded access preview in each of its states, for screenshots.
std::unique_ptr<QWidget> createAccessPreviewGallery();

} // namespace tolvik
