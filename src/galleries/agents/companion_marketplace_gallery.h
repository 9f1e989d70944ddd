#pragma once

#include "galleries/kit/gallery_screen.h"

#include <vector>

namespace tolvik {

// The companion's looks by stage and accessory ("gallery.companion_avatars") and
// the marketplace tool page installed, locked and not found ("marketplace.tool.*").
std::vector<GalleryScreen> companionMarketplaceGalleries();

} // namespace tolvik
