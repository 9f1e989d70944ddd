#pragma once

#include "models/library/library_records.h"

#include <QWidget>

#include <memory>

namespace tolvik {

// The Library sidebar over a seeded tree (functions, collections, pages, sections, a room with
// its items), in one lens; `selecting` shows two pages picked and the bulk bar.
// `filtering` opens the inline filters panel with a status and a label chosen; `narrow` draws it
// in a window under the desktop width, where one New menu replaces the plus and more buttons.
std::unique_ptr<QWidget> createLibrarySidebarGallery(LibraryLens lens, bool selecting = false, bool filtering = false,
                                                     bool narrow = false);

// The template picker's list under its title at dialog width.
std::unique_ptr<QWidget> createLibraryTemplatesGallery();

} // namespace tolvik
