#pragma once

#include "services/desktop_tracker/tracker_local_details.h"
#include "services/desktop_tracker/tracker_queue.h"

namespace tolvik {

// Opens the tracker's stores from its folder: a file that is not a JSON
// object is moved aside (".corrupt") and logged, and the tracker starts empty
// rather than not at all.
void openTrackerStores(const QString& folder, TrackerQueue& queue, TrackerLocalDetails& details, Instant now);

} // namespace tolvik
