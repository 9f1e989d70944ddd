#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// A few transcript lines with the options sheet of someone else's picture open.
std::unique_ptr<QWidget> createMessageOptionsGallery();

} // namespace tolvik
