#pragma once

class QWidget;

namespace tolvik {

// The row badges, group headers, node marks, empty states and read-error line
// of the task lists, in their main looks, as one section of a gallery.
QWidget* taskBadgesGallerySection(QWidget* parent = nullptr);

} // namespace tolvik
