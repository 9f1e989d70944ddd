#pragma once

#include "galleries/kit/gallery_screen.h"

#include <vector>

namespace tolvik {

// The Slack and Linear connector pages with their workspace connection (an
// admin's and a member's view) on fixture connections.
std::vector<GalleryScreen> vendorWorkspaceGalleries();

} // namespace tolvik
