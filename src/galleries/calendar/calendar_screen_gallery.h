#pragma once

#include "galleries/kit/gallery_screen.h"

#include <QList>

namespace tolvik {

// The calendar screen over a fixture week: wide, medium and narrow, the pane's kinds, the views
// sheet and the Scheduling settings section.
QList<GalleryScreen> calendarScreenGalleries();

} // namespace tolvik
