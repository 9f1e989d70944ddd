#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class LibraryMoveToLook { list, filtered, empty };

// The move panel's body under its title at dialog width: every place with paths, filtered in
// also-add mode, and nothing left to offer.
std::unique_ptr<QWidget> createLibraryMoveToGallery(LibraryMoveToLook look);

} // namespace tolvik
