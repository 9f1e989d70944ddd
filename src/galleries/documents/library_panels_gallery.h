#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

enum class LibraryMoveToLook { list, filtered, empty };

// The move panel's body under its title at dialog width: every place with paths, filtered in
// also-add mode, and nothing left to offer.
std::unique_ptr<QWidget> createLibraryMoveToGallery(LibraryMoveToLook look);

// Sidebar rows in their states: sections, folders open and closed, locked, busy, selected,
// labelled and pinned pages, selection boxes, room items and a drop target.
std::unique_ptr<QWidget> createLibraryRowsGallery();

enum class LibraryKindLabelLook { page, busyWithError, madeElsewhere };
// The kind and label panel's body at dialog width.
std::unique_ptr<QWidget> createLibraryKindLabelGallery(LibraryKindLabelLook look);

// The banner of a page that could not be created, over a plain window.
std::unique_ptr<QWidget> createLibraryCreateBannerGallery();

} // namespace tolvik
