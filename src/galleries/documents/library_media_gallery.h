#pragma once

#include "galleries/kit/gallery_screen.h"

#include <vector>

namespace tolvik {

// The Library's photos view in each access state (pictures made on the fly in a folder of the
// gallery's own) and its recordings view with rows and empty.
std::vector<GalleryScreen> libraryMediaGalleries();

} // namespace tolvik
