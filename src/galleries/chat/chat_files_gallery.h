#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// File cards with fixture data: a PDF's first page, the kinds' coloured
// headers, a card in an own bubble's ink and one with a trailing control.
std::unique_ptr<QWidget> createChatFilesGallery();

} // namespace tolvik
