#pragma once

#include "galleries/kit/gallery_screen.h"

#include <QList>

namespace tolvik {

// The calendar's controls over a fixture week: the time grid with busy time and a draft, the
// month grid, the agenda, the new-entry form, and the side controls (mini month, layer rows,
// live strip, view picker, week strip).
QList<GalleryScreen> calendarViewsGalleries();

} // namespace tolvik
