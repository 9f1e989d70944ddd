#pragma once

#include "galleries/kit/gallery_screen.h"

#include <vector>

namespace tolvik {

// The galleries and fixture screens the program registers for --screenshot and --list-screens.
std::vector<GalleryScreen> galleryScreens();

} // namespace tolvik
