#pragma once

#include <memory>

class QWidget;

namespace tolvik {

// A conversation's call cards, one in each state, and a meeting's row summary.
std::unique_ptr<QWidget> createCallCardGallery();

} // namespace tolvik
