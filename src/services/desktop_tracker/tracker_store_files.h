#pragma once

#include "services/desktop_tracker/tracker_local_details.h"
#include "services/desktop_tracker/tracker_never_notices.h"
#include "services/desktop_tracker/tracker_queue.h"

namespace tolvik {

// Opens the tracker's stores from its folder: a file that is not a JSON
// object is moved aside (".corrupt") and logged, and the tracker starts empty
// rather than not at all.
void openTrackerStores(const QString& folder, TrackerQueue& queue, TrackerLocalDetails& details, Instant now);
// The same for "never_notices.json"; a "keys" that is not a list goes aside too.
void openTrackerNeverNotices(const QString& folder, TrackerNeverNotices& notices);

} // namespace tolvik
