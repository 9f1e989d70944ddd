#pragma once

#include "galleries/kit/gallery_screen.h"

#include <vector>

namespace tolvik {

// The meeting details (docked and as a page's body), the upcoming rows in each state and the
// schedule-meeting dialog, over fixture meetings and rooms.
std::vector<GalleryScreen> meetingViewsGalleries();

} // namespace tolvik
