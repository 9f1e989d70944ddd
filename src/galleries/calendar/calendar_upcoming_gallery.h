#pragma once

#include "galleries/kit/gallery_screen.h"

#include <QList>

namespace tolvik {

// The upcoming sidebar over a fixture week, the event panel of a meeting with a join link and the
// busy switch, and the calendar connection page with two connected accounts.
QList<GalleryScreen> calendarUpcomingGalleries();

} // namespace tolvik
