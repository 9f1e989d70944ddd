#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

// A short transcript with one follow-up row hovered: its time in the gutter
// and the hover bar; `menuOpen` also opens the bar's "More" menu.
std::unique_ptr<QWidget> createMessageHoverGallery(bool menuOpen);
// A picture row with the pointer on the picture: the round "More" button over it.
std::unique_ptr<QWidget> createMessageImageMoreGallery();

} // namespace tolvik
