#pragma once

#include "galleries/kit/gallery_screen.h"

#include <vector>

namespace tolvik {

// The connectors section (both tabs), the add-server panel and the connector
// pages (a provider with an account elsewhere, an MCP server, a tool) on
// fixture connections.
std::vector<GalleryScreen> connectorsSettingsGalleries();

} // namespace tolvik
