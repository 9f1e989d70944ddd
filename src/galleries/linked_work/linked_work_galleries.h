#pragma once

#include "galleries/kit/gallery_screen.h"

#include <vector>

namespace tolvik {

// The linked-work list in each section state, the room computer section in each state and the
// room tasks panel, over fixture data.
std::vector<GalleryScreen> linkedWorkGalleries();

} // namespace tolvik
