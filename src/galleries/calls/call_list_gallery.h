#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// The controls of every call list: rows in each tone, with and without a menu and a join button,
// the leading marks and the section headings.
std::unique_ptr<QWidget> createCallListGallery();

} // namespace tolvik
