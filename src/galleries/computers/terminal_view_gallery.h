#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// A terminal showing coloured output, wide characters, an inline picture, a find highlight
// and a selection, over fixture output.
std::unique_ptr<QWidget> makeTerminalViewGallery();

} // namespace tolvik
